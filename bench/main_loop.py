"""How long a program's main loop leaves the user waiting, read from outside the program.

Every toplevel that GTK maps takes part in the window manager's ping (_NET_WM_PING): a
client message sent to the window is answered by the main loop, which sends it back to the root
window. Pinging every managed window every few milliseconds from a thread of its own and timing
the answers shows each stretch in which a loop was busy, as a press, a drag or a key arriving
then would have waited.
"""

import ctypes
import select
import threading
import time

from harness import XEvent

_CLIENT_MESSAGE = 33
_SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
_NO_EVENT_MASK = 0
_XA_WINDOW = 33


# A window can go between reading the client list and pinging it; Xlib's default handler would
# end the process for the BadWindow that follows.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_ignore_errors = _ERROR_HANDLER(lambda display, error: 0)


class Pinger:
    """Pings the managed windows of one X display and keeps the longest wait for an answer."""

    INTERVAL = 0.005

    def __init__(self, display_name):
        x = self._x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
        x.XSetErrorHandler.restype = ctypes.c_void_p
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
            ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.POINTER(XEvent)]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XSetErrorHandler(_ignore_errors)
        self._display = x.XOpenDisplay(display_name.encode())
        if not self._display:
            raise RuntimeError(f"cannot open display {display_name}")
        self._root = x.XDefaultRootWindow(self._display)
        self._client_list = x.XInternAtom(self._display, b"_NET_CLIENT_LIST", 0)
        self._protocols = x.XInternAtom(self._display, b"WM_PROTOCOLS", 0)
        self._ping = x.XInternAtom(self._display, b"_NET_WM_PING", 0)
        x.XSelectInput(self._display, self._root, _SUBSTRUCTURE_NOTIFY_MASK)
        self._serial = 0
        self._asked = {}  # window -> (serial, when asked) of the question in flight
        self.longest = 0.0  # the longest wait for an answer, in seconds
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exception):
        self._stop.set()
        self._thread.join()
        self._x.XCloseDisplay(self._display)

    def _run(self):
        connection = self._x.XConnectionNumber(self._display)
        while not self._stop.is_set():
            now = time.monotonic()
            windows = self._managed_windows()
            for window in list(self._asked):
                if window not in windows:
                    del self._asked[window]  # gone: its question is never answered
            for window in windows:
                if window in self._asked:
                    self._note(now - self._asked[window][1])
                else:
                    self._ask(window, now)
            self._x.XFlush(self._display)
            deadline = now + self.INTERVAL
            while (left := deadline - time.monotonic()) > 0:
                select.select([connection], [], [], left)
                self._read_answers()

    def _managed_windows(self):
        kind, form = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if self._x.XGetWindowProperty(self._display, self._root, self._client_list, 0, 1024, 0,
                                      _XA_WINDOW, ctypes.byref(kind), ctypes.byref(form),
                                      ctypes.byref(count), ctypes.byref(after),
                                      ctypes.byref(data)) != 0 or not data.value:
            return set()
        windows = set(ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[:count.value])
        self._x.XFree(data)
        return windows

    def _ask(self, window, now):
        self._serial += 1
        event = XEvent()
        event.xclient.type = _CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = self._protocols
        event.xclient.format = 32
        event.xclient.data[0] = self._ping
        event.xclient.data[1] = self._serial  # the time stamp, which the answer carries back
        event.xclient.data[2] = window
        self._x.XSendEvent(self._display, window, 0, _NO_EVENT_MASK, ctypes.byref(event))
        self._asked[window] = (self._serial, now)

    def _read_answers(self):
        event = XEvent()
        while self._x.XPending(self._display):
            self._x.XNextEvent(self._display, ctypes.byref(event))
            if event.type != _CLIENT_MESSAGE or event.xclient.data[0] != self._ping:
                continue
            window, serial = event.xclient.data[2], event.xclient.data[1]
            asked = self._asked.get(window)
            if asked and asked[0] == serial:
                self._note(time.monotonic() - asked[1])
                del self._asked[window]

    def _note(self, waited):
        self.longest = max(self.longest, waited)
