"""What the end-to-end tests and the benchmark need to meet the program as a user does.

A virtual screen with a window manager of its own, the program started from a run directory of
its own with a private drive C, temporary and cache directories, real X input at the controls'
places, what the X server shows (titles, geometry, pixels), a local web server that answers
Range requests and hears what the pages report, and the processes the program leaves behind.
"""

import contextlib
import ctypes
import os
import shutil
import signal
import socketserver
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse
from dataclasses import dataclass
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

SCREEN = (1920, 1080)
# Titled windows draw their own frame and title bar; a control's place is relative to the
# client area below them.
FRAME = 3
TITLE_BAR = 22

NOTICE_TITLE = "注意事项！"
MAIN_TITLE = "Tembrix！"
TIP_TITLE = "温馨提示"
FATAL_TITLE = "运行时错误"

# Control rectangles (left, top, width, height) in their window's client area.
NOTICE_ACCEPT = (24, 232, 176, 24)
NOTICE_PANEL = (203, 232, 120, 24)
TOOL_REFRESH = (0, 2, 72, 24)
TOOL_ADDRESS = (80, 8, 136, 20)
TOOL_ADD = (226, 5, 64, 24)
TOOL_DELETE = (80, 40, 208, 192)
TOOL_STATUS = (96, 184, 168, 24)
TOOL_CLOSE = (2, 216, 72, 24)
TOOL_TIP = (0, 183, 72, 24)
# The preset sites' buttons, top to bottom, in the order of the program's preset table
# (ui/controls.h).
TOOL_PRESETS = [(0, top, 72, 24) for top in (32, 62, 92, 122, 152)]

# The web engine's helpers, by their process names as /proc shows them.
WEB_PROCESS, NETWORK_PROCESS = "WebKitWebProces", "WebKitNetworkPr"
# The web engine's processes, and the program's ad filter compiler (names as the kernel keeps them,
# cut to 15 bytes): none may outlive the program.
FILTER_COMPILER = "tembrix-filter-"
WEBKIT_HELPERS = (WEB_PROCESS, NETWORK_PROCESS, "WebKitGPUProces", FILTER_COMPILER)


_libc = ctypes.CDLL(None, use_errno=True)


def _become_subreaper():
    """Orphans of the program (its web engine helpers) stay our descendants, so we see them."""
    PR_SET_CHILD_SUBREAPER = 36
    _libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def _end_with_parent():
    """Run in a child before exec: it gets SIGTERM when we end, also when we are killed."""
    PR_SET_PDEATHSIG = 1
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)


_become_subreaper()


def wait_until(condition, timeout, interval=0.05, what="condition"):
    """Polls until condition() gives a true value and returns it; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


# ---------------------------------------------------------------------------------------------
# Processes


def _process_table():
    """pid -> (parent pid, command name, state) for every process we may see."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                stat = f.read().decode("utf-8", "replace")
        except OSError:
            continue
        name = stat[stat.index("(") + 1 : stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2 :].split()
        table[int(entry)] = (int(fields[1]), name, fields[0])
    return table


def descendants(root):
    """The live processes below root: [(pid, name)]."""
    table = _process_table()
    children = {}
    for pid, (ppid, _, _) in table.items():
        children.setdefault(ppid, []).append(pid)
    found, todo = [], list(children.get(root, []))
    while todo:
        pid = todo.pop()
        _, name, state = table[pid]
        if state != "Z":
            found.append((pid, name))
        todo.extend(children.get(pid, []))
    return found


def reap_orphans(keep):
    """Collects the exit of adopted orphans, never of the children that keep names."""
    for pid, (ppid, _, state) in _process_table().items():
        if ppid == os.getpid() and state == "Z" and pid not in keep:
            try:
                os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                pass


def webkit_helpers_of(root):
    return [(pid, name) for pid, name in descendants(root) if name in WEBKIT_HELPERS]


def memory_mib(pids, field="Pss:"):
    """The sum of one smaps_rollup field (proportional set size by default) over the processes,
    in MiB; a process that has ended counts nothing."""
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                total += sum(int(line.split()[1]) for line in f if line.startswith(field))
        except OSError:
            pass
    return total / 1024


def cpu_seconds(root_pid):
    """User plus system CPU time of a process and its live descendants."""
    tick = os.sysconf("SC_CLK_TCK")
    total = 0
    for pid in [root_pid] + [pid for pid, _ in descendants(root_pid)]:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total / tick


# ---------------------------------------------------------------------------------------------
# The screen


# Xlib's event layout, for client messages sent and read through ctypes.
class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", XClientMessageEvent),
                ("pad", ctypes.c_long * 24)]


class _XWindowEvent(ctypes.Structure):
    """The head that Xlib's CreateNotify, MapNotify and ConfigureNotify events share, and the
    geometry that CreateNotify and ConfigureNotify carry after it."""
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong),
                ("window", ctypes.c_ulong), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int)]


class StructureLog:
    """The X server's own order of the top-level windows' maps and size changes, read from its
    event stream as they happen: ("map", wid, None) and ("size", wid, (width, height)), for
    every window made at the top level after the log started and every window given to
    watch()."""

    CREATE_NOTIFY, MAP_NOTIFY, CONFIGURE_NOTIFY = 16, 19, 22
    STRUCTURE_NOTIFY, SUBSTRUCTURE_NOTIFY = 1 << 17, 1 << 19

    def __init__(self, display_name):
        x = self._x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XPending.argtypes = x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        # A window that goes before it is watched is no fault of the log's: Xlib's default
        # handler would end the whole process on that error.
        handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self._ignore = handler(lambda display, error: 0)
        x.XSetErrorHandler(self._ignore)
        self._display = x.XOpenDisplay(display_name.encode())
        x.XSelectInput(self._display, x.XDefaultRootWindow(self._display),
                       self.SUBSTRUCTURE_NOTIFY)
        x.XFlush(self._display)
        self.events = []
        self._to_watch = []  # for the reading thread: Xlib is not to be used from two threads
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        event = XEvent()
        head = ctypes.cast(ctypes.byref(event), ctypes.POINTER(_XWindowEvent)).contents
        while not self._stop.is_set():
            while self._to_watch:
                self._x.XSelectInput(self._display, self._to_watch.pop(), self.STRUCTURE_NOTIFY)
                self._x.XFlush(self._display)
            if not self._x.XPending(self._display):
                time.sleep(0.002)
                continue
            self._x.XNextEvent(self._display, ctypes.byref(event))
            if event.type == self.CREATE_NOTIFY:
                # CreateNotify names the new window where the others have `event`.
                self._x.XSelectInput(self._display, head.window, self.STRUCTURE_NOTIFY)
                self._x.XFlush(self._display)
            elif event.type == self.MAP_NOTIFY and head.event == head.window:
                self.events.append(("map", head.window, None))
            elif event.type == self.CONFIGURE_NOTIFY and head.event == head.window:
                self.events.append(("size", head.window, (head.width, head.height)))

    def watch(self, wid):
        """Logs an existing window too, from a moment after this returns."""
        self._to_watch.append(wid)
        time.sleep(0.1)

    def of(self, wid):
        """This window's maps and distinct sizes, in the server's order."""
        found = []
        for kind, window, size in list(self.events):
            if window == wid and (kind == "map" or not found or found[-1] != ("size", size)):
                found.append((kind, size) if kind == "size" else ("map",))
        return found

    def close(self):
        self._stop.set()
        self._thread.join()
        self._x.XCloseDisplay(self._display)


class _XDamageNotifyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("drawable", ctypes.c_ulong),
                ("damage", ctypes.c_ulong), ("level", ctypes.c_int), ("more", ctypes.c_int),
                ("timestamp", ctypes.c_ulong)]


class ScreenUpdates:
    """The moments at which the screen's contents change, from the X server's damage reports
    on the root window and everything drawn inside it: what a user sees move. Reports closer
    together than FRAME_GAP seconds belong to one frame (a program may draw a frame in several
    requests)."""

    FRAME_GAP = 0.004
    REPORT_NON_EMPTY = 3  # XDamageReportNonEmpty: one report until the damage is taken off

    def __init__(self, display_name):
        x = self._x = ctypes.CDLL("libX11.so.6")
        damage = self._damage_lib = ctypes.CDLL("libXdamage.so.1")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XPending.argtypes = x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                 ctypes.POINTER(ctypes.c_int)]
        damage.XDamageCreate.restype = ctypes.c_ulong
        damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        damage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                           ctypes.c_ulong]
        self._display = x.XOpenDisplay(display_name.encode())
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not damage.XDamageQueryExtension(self._display, ctypes.byref(event_base),
                                            ctypes.byref(error_base)):
            raise RuntimeError("the X server has no DAMAGE extension")
        self._notify = event_base.value  # XDamageNotify is the extension's first event
        self._damage = damage.XDamageCreate(self._display, x.XDefaultRootWindow(self._display),
                                            self.REPORT_NON_EMPTY)
        x.XFlush(self._display)
        self._moments = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        event = XEvent()
        while not self._stop.is_set():
            if not self._x.XPending(self._display):
                time.sleep(0.001)
                continue
            self._x.XNextEvent(self._display, ctypes.byref(event))
            if event.type == self._notify:
                self._moments.append(time.monotonic())
                self._damage_lib.XDamageSubtract(self._display, self._damage, 0, 0)
                self._x.XFlush(self._display)

    def frames(self, start, end):
        """How many frames the screen showed between two moments (time.monotonic())."""
        moments = [m for m in list(self._moments) if start <= m < end]
        return sum(1 for before, now in zip([float("-inf")] + moments, moments)
                   if now - before >= self.FRAME_GAP)

    def close(self):
        self._stop.set()
        self._thread.join()
        self._x.XCloseDisplay(self._display)


class Display:
    """A 1920x1080 Xvfb on a free display number, with openbox managing its windows."""

    def __init__(self, workdir):
        self._log = open(os.path.join(workdir, "display.log"), "wb")
        read_end, write_end = os.pipe()
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             f"{SCREEN[0]}x{SCREEN[1]}x24", "-noreset", "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=self._log, stderr=self._log,
            preexec_fn=_end_with_parent)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number}"
        self._wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(),
                                    stdout=self._log, stderr=self._log,
                                    preexec_fn=_end_with_parent)
        wait_until(self._wm_running, 10, what="openbox to manage the screen")
        self._screen = None

    @property
    def server_pid(self):
        return self._xvfb.pid

    def env(self, base=None):
        env = dict(os.environ if base is None else base)
        env["DISPLAY"] = self.name
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("XAUTHORITY", None)
        return env

    def run(self, *args, check=True):
        result = subprocess.run(list(args), env=self.env(), capture_output=True, timeout=30)
        if check and result.returncode != 0:
            raise RuntimeError(f"{args[0]} failed: {result.stderr.decode(errors='replace')}")
        return result.stdout.decode("utf-8", "replace")

    def _wm_running(self):
        out = self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False)
        return "window id" in out

    def kill_server(self):
        """Ends the X server at once, as when a display goes away under its clients; the test's
        own connection goes first, since Xlib ends a process whose connection breaks."""
        self._close_screen()
        self._xvfb.kill()

    def _close_screen(self):
        if self._screen is not None:
            self._screen.close()
            self._screen = None

    @contextlib.contextmanager
    def one_busy_core(self, pid):
        """The X server, the window manager and the process `pid` with all its threads share one
        core with two busy loops, as on a small machine under load: each of them then runs late,
        in slices, and reads what the others sent in batches."""
        core = max(os.sched_getaffinity(0))
        pids = [self._xvfb.pid, self._wm.pid] + [int(t) for t in os.listdir(f"/proc/{pid}/task")]
        before = {p: os.sched_getaffinity(p) for p in pids}
        for p in pids:
            os.sched_setaffinity(p, {core})
        hog = subprocess.Popen(["stress-ng", "--quiet", "--cpu", "2", "--taskset", str(core)])
        try:
            yield
        finally:
            hog.terminate()
            hog.wait()
            for p, cores in before.items():
                try:
                    os.sched_setaffinity(p, cores)
                except ProcessLookupError:
                    pass

    def stop(self):
        self._close_screen()
        for process in (self._wm, self._xvfb):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self._log.close()

    # Real input, through the XTEST extension: what the user does with mouse and keyboard.

    def click(self, x, y):
        self.run("xdotool", "mousemove", str(x), str(y), "click", "1")

    def key(self, *names):
        self.run("xdotool", "key", "--delay", "30", *names)

    def type(self, text):
        self.run("xdotool", "type", "--delay", "20", text)

    def drag_by_title_bar(self, window, to, steps=10):
        """Drags a window by a point of its title bar to `to`, as a user who watches it follow:
        past GTK's drag threshold the pointer goes on only once the window manager has the window
        in hand. A busy program hands it over late, and a pointer that has stopped by then leaves
        the window where it was. Returns the (left, top) where the window ends, which a test
        waits for: a window seen elsewhere is still on its way."""
        grabbed = window.title_bar_point()
        self.run("xdotool", "mousemove", str(grabbed[0]), str(grabbed[1]), "mousedown", "1")
        # The top window there, which need not be `window` where windows lie on each other.
        under = self.run("xdotool", "getmouselocation", "--shell")
        held = int(dict(line.split("=", 1) for line in under.split())["WINDOW"])
        place = self._place_of(held)
        points = [(grabbed[0] + (to[0] - grabbed[0]) * i // steps,
                   grabbed[1] + (to[1] - grabbed[1]) * i // steps) for i in range(1, steps + 1)]
        nudge = 0

        def taken_up():
            nonlocal nudge
            nudge ^= 1
            self.run("xdotool", "mousemove", str(points[0][0] + nudge), str(points[0][1]))
            return self._place_of(held) != place
        wait_until(taken_up, 10, interval=0.05, what="the window manager to take the window up")
        for x, y in points[1:]:
            self.run("xdotool", "mousemove", str(x), str(y))
            time.sleep(0.02)
        self.run("xdotool", "mouseup", "1")
        return (window.left + to[0] - grabbed[0], window.top + to[1] - grabbed[1])

    def _place_of(self, wid):
        geometry = _parse_xwininfo(self.run("xwininfo", "-id", str(wid), check=False))
        return geometry[:2] if geometry else None

    # What the X server shows.

    def windows_of(self, pid):
        """The mapped top-level windows of a process, as the X server has them."""
        # xdotool ends at an X error, which a window that goes away while it looks raises (the
        # program's own short-lived windows do, while a page plays): they are listed again then.
        for _ in range(10):
            listed = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                                    env=self.env(), capture_output=True, timeout=30)
            if b"X Error" not in listed.stderr:
                break
        out = listed.stdout.decode("utf-8", "replace")
        found = []
        for wid in out.split():
            info = self.run("xwininfo", "-id", wid, check=False)
            title = self.run("xdotool", "getwindowname", wid, check=False).rstrip("\n")
            geometry = _parse_xwininfo(info)
            if geometry and geometry[4]:
                found.append(XWindow(int(wid), title, *geometry[:4]))
        return found

    def drawn(self, window):
        """Whether the window shows more than one colour: drawn, not just mapped. A user acts on
        what a window shows; until GTK has laid it out and drawn it, a click on a control that is
        not there yet goes to the window itself and is lost."""
        pixels = self.screenshot(window.rect).pixels
        return len({pixels[i:i + 3] for i in range(0, len(pixels), 3 * 97)}) > 1

    def screenshot(self, rect):
        """The pixels of a screen rectangle (left, top, width, height) as the X server has them."""
        if self._screen is None:
            self._screen = _ScreenReader(self.name)
        return self._screen.grab(rect)


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class _ScreenReader:
    """Reads screen pixels with XGetImage: fast enough to watch a 100 ms animation step."""

    ZPIXMAP = 2
    ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)

    def __init__(self, display_name):
        self._x = ctypes.CDLL("libX11.so.6")
        self._x.XOpenDisplay.restype = ctypes.c_void_p
        self._x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x.XDefaultRootWindow.restype = ctypes.c_ulong
        self._x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self._x.XGetImage.restype = ctypes.POINTER(_XImage)
        self._x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self._x.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        self._display = self._x.XOpenDisplay(display_name.encode())
        if not self._display:
            raise RuntimeError(f"cannot open display {display_name}")
        self._root = self._x.XDefaultRootWindow(self._display)

    def grab(self, rect):
        left, top, width, height = rect
        image = self._x.XGetImage(self._display, self._root, left, top, width, height,
                                  self.ALL_PLANES, self.ZPIXMAP)
        if not image:
            raise RuntimeError(f"XGetImage failed for {rect}")
        try:
            header = image.contents
            if header.bits_per_pixel != 32 or header.byte_order != 0:
                raise RuntimeError("expected a 32-bit little-endian screen")
            if (header.width, header.height) != (width, height):
                raise RuntimeError(f"asked for {rect}, got {header.width}x{header.height}")
            raw = ctypes.string_at(header.data, header.bytes_per_line * height)
        finally:
            self._x.XDestroyImage(image)
        # Each pixel is blue, green, red, unused; keep red, green, blue.
        pixels = bytearray()
        for y in range(height):
            row = raw[y * header.bytes_per_line : y * header.bytes_per_line + width * 4]
            rgb = bytearray(width * 3)
            rgb[0::3], rgb[1::3], rgb[2::3] = row[2::4], row[1::4], row[0::4]
            pixels += rgb
        return Image(width, height, bytes(pixels))

    def close(self):
        self._x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._x.XCloseDisplay(self._display)


def _parse_xwininfo(text):
    values = {}
    for line in text.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    try:
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]),
                values.get("Map State") == "IsViewable")
    except (KeyError, ValueError):
        return None


@dataclass
class XWindow:
    wid: int
    title: str
    left: int
    top: int
    width: int
    height: int

    @property
    def rect(self):
        return (self.left, self.top, self.width, self.height)

    def client_point(self, control, titled=True):
        """The screen point at the middle of a control given in client coordinates."""
        left, top, width, height = control
        dx, dy = (FRAME, FRAME + TITLE_BAR) if titled else (0, 0)
        return (self.left + dx + left + width // 2, self.top + dy + top + height // 2)

    def client_rect(self, control, titled=True):
        left, top, width, height = control
        dx, dy = (FRAME, FRAME + TITLE_BAR) if titled else (0, 0)
        return (self.left + dx + left, self.top + dy + top, width, height)

    def title_bar_point(self, from_left=100):
        return (self.left + from_left, self.top + FRAME + TITLE_BAR // 2)

    def close_box_point(self):
        """The close box sits at the right end of the title bar, a square as high as the bar."""
        return (self.left + self.width - FRAME - TITLE_BAR // 2 - 1,
                self.top + FRAME + TITLE_BAR // 2)


class Image:
    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i : i + 3])

    def columns_where(self, wanted):
        """The x of every column that holds at least one pixel for which wanted(rgb) holds."""
        return sorted({x for y in range(self.height) for x in range(self.width)
                       if wanted(self.pixel(x, y))})


# The program's red text: its pure red, and the edges of anti-aliased glyphs that are still
# mostly red. The C++ tests' screen support (tests/support/screen.cpp) holds the same bounds.
RED_TEXT_RED_ABOVE = 180
RED_TEXT_GREEN_BLUE_BELOW = 90


def is_red(rgb):
    r, g, b = rgb
    return r > RED_TEXT_RED_ABOVE and max(g, b) < RED_TEXT_GREEN_BLUE_BELOW


# ---------------------------------------------------------------------------------------------
# The program


class Session:
    """A user's private directories: drive C, cache, runtime, config and home, in a temp dir."""

    def __init__(self, display, program_file, root=None):
        self.display = display
        self.root = root or tempfile.mkdtemp(prefix="tembrix-e2e-")
        self.home = self._dir("home")
        self.data = self._dir("home/.local/share")
        self.config = self._dir("home/.config")
        self.cache = self._dir("home/.cache")
        self.runtime = self._dir("runtime")
        os.chmod(self.runtime, 0o700)
        # The compiled ad filters, shared by the sessions of a test run when it names a store:
        # each session would otherwise spend seconds of CPU compiling the same lists anew.
        shared_filters = os.environ.get("TEMBRIX_E2E_FILTER_STORE")
        if shared_filters:
            os.makedirs(shared_filters, exist_ok=True)
            os.symlink(shared_filters, os.path.join(self._dir("home/.cache/tembrix"),
                                                    "content-filters"))
        self.run_dir = self._dir("app")
        self.program = os.path.join(self.run_dir, "tembrix")
        shutil.copy2(program_file, self.program)
        # A session bus of the session's own, in its runtime folder as a desktop session has it,
        # ended with the session: never one that GLib would start for the display and share.
        self._bus_log = open(os.path.join(self.root, "bus.log"), "wb")
        self._bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
             f"--address=unix:path={self.runtime}/bus"],
            env=self._base_env(), stdout=subprocess.PIPE, stderr=self._bus_log,
            preexec_fn=_end_with_parent)
        self.bus_address = self._bus.stdout.readline().decode().strip()
        if not self.bus_address:
            raise RuntimeError("the session's dbus-daemon did not start")

    def _dir(self, relative):
        path = os.path.join(self.root, relative)
        os.makedirs(path, exist_ok=True)
        return path

    @property
    def drive_c(self):
        return os.path.join(self.data, "tembrix", "drive_c")

    def env(self):
        base = self._base_env()
        base["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return base

    def _base_env(self):
        base = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "HOME": self.home,
            "LANG": "C.UTF-8",
            "XDG_DATA_HOME": self.data,
            "XDG_CONFIG_HOME": self.config,
            "XDG_CACHE_HOME": self.cache,
            "XDG_RUNTIME_DIR": self.runtime,
        }
        # A sanitizer build's settings reach the program, as they reach every other test.
        for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "LD_LIBRARY_PATH"):
            if name in os.environ:
                base[name] = os.environ[name]
        return self.display.env(base)

    def start(self, program=None, command=None, env=None):
        """Starts the program (or a command) in the session, with env's variables added."""
        return Program(self, command or [program or self.program], env or {})

    def settings_file(self, name):
        """The bytes of a file on drive C, or None when it does not exist."""
        try:
            with open(os.path.join(self.drive_c, name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def settings_files(self):
        return sorted(os.listdir(self.drive_c)) if os.path.isdir(self.drive_c) else []

    def remove(self):
        self._bus.terminate()
        self._bus.wait()
        self._bus.stdout.close()
        self._bus_log.close()
        shutil.rmtree(self.root, ignore_errors=True)


def ini_value(data, section, key):
    """A key's value in INI text of code page 936 (read as GB18030), or None when absent."""
    if data is None:
        return None
    current = None
    for line in data.decode("gb18030").splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            current = line[1:-1].strip()
        elif current == section and "=" in line:
            name, _, value = line.partition("=")
            if name.strip() == key:
                return value.strip()
    return None


def store_ini_value(session, name, section, key, value):
    """Puts a setting on drive C as the program would have written it (code page 936, CRLF)."""
    os.makedirs(session.drive_c, exist_ok=True)
    with open(os.path.join(session.drive_c, name), "wb") as f:
        f.write(f"[{section}]\r\n{key}={value}\r\n".encode("gb18030"))


WIDTH_FILE, HEIGHT_FILE, ADDRESS_FILE = "Quorvel宽度.ini", "Quorvel高度.ini", "Test.txt"


class Program:
    """One run of the program: its process, its windows and its end."""

    def __init__(self, session, command, env):
        self.session = session
        self.display = session.display
        self.started = time.monotonic()
        self.log_path = os.path.join(session.root, f"program-{len(os.listdir(session.root))}.log")
        self._log = open(self.log_path, "wb")
        self.process = subprocess.Popen(command, env=session.env() | env, cwd=session.home,
                                        stdout=self._log, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        self.pid = self.process.pid

    def windows(self):
        return self.display.windows_of(self.pid)

    def window(self, title):
        """The mapped window of this title, or None."""
        matches = [w for w in self.windows() if w.title == title]
        return matches[0] if matches else None

    def wait_window(self, title, timeout=30, size=None):
        """Waits for a mapped window of this title (and size, when given) and returns it."""
        def shown():
            if self.process.poll() is not None:
                raise AssertionError(f"program ended ({self.process.returncode}) while waiting "
                                     f"for window {title!r}: {self.output()}")
            w = self.window(title)
            fits = w and (size is None or (w.width, w.height) == size)
            return w if fits and self.display.drawn(w) else None
        return wait_until(shown, timeout, what=f"window {title!r}")

    def wait_gone(self, title, timeout=10):
        wait_until(lambda: self.window(title) is None, timeout, what=f"window {title!r} to go")

    def wait_exit(self, timeout=20):
        try:
            return self.process.wait(timeout)
        finally:
            self._log.close()

    def output(self):
        if not self._log.closed:
            self._log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")[-2000:]

    def kill(self):
        if self.process.poll() is None:
            os.killpg(self.pid, signal.SIGKILL)
            self.process.wait()
        self._log.close()

    # The steps every test takes with the consent notice.

    def notice(self, timeout=30):
        return self.wait_window(NOTICE_TITLE, timeout)

    def open_panel(self):
        notice = self.notice()
        self.display.click(*notice.client_point(NOTICE_PANEL))
        return self.wait_panel()

    def panel(self):
        """The site panel: the program's untitled window of the panel's size."""
        matches = [w for w in self.windows() if w.title == "" and (w.width, w.height) == (298, 245)]
        return matches[0] if matches else None

    def wait_panel(self, where=None, timeout=10):
        def placed():
            panel = self.panel()
            there = panel and (where is None or (panel.left, panel.top) == where)
            return panel if there and self.display.drawn(panel) else None
        try:
            return wait_until(placed, timeout, what=f"the site panel at {where}")
        except TimeoutError as error:
            raise AssertionError(f"{error}; the program's windows: {self.windows()}") from None

    def accept(self):
        notice = self.notice()
        self.display.click(*notice.client_point(NOTICE_ACCEPT))
        self.wait_gone(NOTICE_TITLE)
        return self.wait_window(MAIN_TITLE)

    def add_address(self, address):
        """Types an address into the panel's edit box and clicks 添加地址."""
        panel = self.panel()
        self.display.click(*panel.client_point(TOOL_ADDRESS, titled=False))
        self.display.key("ctrl+a")
        self.display.type(address)
        self.display.click(*panel.client_point(TOOL_ADD, titled=False))

    def close_main(self):
        main = self.wait_window(MAIN_TITLE)
        self.display.click(*main.close_box_point())


def wait_no_webkit_left(timeout=5):
    """Waits for the web engine's helpers to end; returns those still alive after timeout."""
    try:
        wait_until(lambda: not webkit_helpers_of(os.getpid()), timeout, what="web helpers to end")
    except TimeoutError:
        pass
    return webkit_helpers_of(os.getpid())


# ---------------------------------------------------------------------------------------------
# Local servers


class RefusingProxy(socketserver.ThreadingTCPServer):
    """A stand-in HTTPS proxy on 127.0.0.1: notes each tunnel asked for and refuses it."""

    daemon_threads = True

    def __init__(self):
        self.tunnels = []  # (when, host:port) of every CONNECT
        proxy = self

        class Handler(socketserver.StreamRequestHandler):
            def handle(self):
                request_line = self.rfile.readline().decode("latin-1").split()
                if len(request_line) >= 2 and request_line[0] == "CONNECT":
                    proxy.tunnels.append((time.monotonic(), request_line[1]))
                self.wfile.write(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n"
                                 b"Connection: close\r\n\r\n")

        super().__init__(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server_address[1]}"
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def tunnels_since(self, moment):
        return [host for at, host in self.tunnels if at >= moment]


class WebServer:
    """Serves in-memory files on 127.0.0.1 with Range support; keeps the requests and reports.
    A file is its (bytes, content type), optionally with a dict of headers of its own (a
    Content-Length of its own, with "Connection: close", sends a file cut short), or a function
    that gives them at each request.

    A page reports by fetching /report?name=value&...; each report is kept as a dict. The answer
    to a report of page=NAME carries the next command told to NAME, if any (tell()).
    """

    def __init__(self, files):
        self.files = dict(files)
        self.requests = []
        self.request_headers = []
        self.reports = []
        self._commands = {}
        self._changed = threading.Condition()
        server = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                server._serve(self)

            def log_message(self, *args):
                pass

        self._httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._httpd.daemon_threads = True
        self.port = self._httpd.server_address[1]
        self._thread = threading.Thread(target=self._httpd.serve_forever, daemon=True)
        self._thread.start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def stop(self):
        self._httpd.shutdown()
        self._httpd.server_close()

    def requested_since(self, path, moment):
        """When path was requested at or after moment (time.monotonic)."""
        with self._changed:
            return [t for t, p in self.requests if p == path and t >= moment]

    def headers_since(self, path, moment):
        """The headers of each request for path at or after moment, in order."""
        with self._changed:
            return [h for t, p, h in self.request_headers if p == path and t >= moment]

    def tell(self, page_name, command):
        """Queues a command for the page; its next report's answer carries it."""
        with self._changed:
            self._commands.setdefault(page_name, []).append(command)

    def wait_report(self, matches, timeout=30):
        def found():
            with self._changed:
                return [r for r in self.reports if matches(r)]
        return wait_until(found, timeout, interval=0.1, what="a page's report")[0]

    def _serve(self, handler):
        url = urllib.parse.urlsplit(handler.path)
        now = time.monotonic()
        command = None
        with self._changed:
            self.requests.append((now, url.path))
            self.request_headers.append((now, url.path, dict(handler.headers)))
            if url.path == "/report":
                report = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
                report["_at"] = now
                self.reports.append(report)
                waiting = self._commands.get(report.get("page"))
                command = waiting.pop(0) if waiting else None
            self._changed.notify_all()
        if url.path == "/report":
            if command is None:
                return self._reply(handler, 204, b"", "text/plain")
            return self._reply(handler, 200, command.encode(), "text/plain")
        if url.path not in self.files:
            return self._reply(handler, 404, b"not here", "text/plain")
        entry = self.files[url.path]
        body, content_type, *own = entry() if callable(entry) else entry
        ranged = _byte_range(handler.headers.get("Range"), len(body))
        if ranged is None:
            return self._reply(handler, 200, body, content_type, own[0] if own else None)
        if ranged == "unsatisfiable":
            return self._reply(handler, 416, b"", content_type,
                               {"Content-Range": f"bytes */{len(body)}"})
        first, last = ranged
        return self._reply(handler, 206, body[first : last + 1], content_type,
                           {"Content-Range": f"bytes {first}-{last}/{len(body)}"})

    @staticmethod
    def _reply(handler, status, body, content_type, headers=None):
        handler.send_response(status)
        handler.send_header("Content-Type", content_type)
        if "Content-Length" not in (headers or {}):
            handler.send_header("Content-Length", str(len(body)))
        handler.send_header("Accept-Ranges", "bytes")
        handler.send_header("Cache-Control", "no-store")
        for name, value in (headers or {}).items():
            handler.send_header(name, value)
        handler.end_headers()
        try:
            handler.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass


def _byte_range(header, size):
    """(first, last) for a single "bytes=" range, "unsatisfiable", or None for the whole body."""
    if not header or not header.startswith("bytes=") or "," in header:
        return None
    first, _, last = header[len("bytes="):].strip().partition("-")
    try:
        if first == "":
            length = int(last)
            if length == 0:
                return "unsatisfiable"
            return (max(0, size - length), size - 1)
        first = int(first)
        last = min(int(last), size - 1) if last else size - 1
    except ValueError:
        return None
    if first >= size or first > last:
        return "unsatisfiable"
    return (first, last)


def page(title, body):
    html = f"<!DOCTYPE html><html><head><meta charset='utf-8'><title>{title}</title></head>" \
           f"<body>{body}</body></html>"
    return (html.encode(), "text/html; charset=utf-8")


def load_reporting_page(name):
    """A page that tells the server when its load event has fired."""
    return page(name, f"<h1>{name}</h1><script>addEventListener('load', () => "
                      f"fetch('/report?page={name}&event=load&at=' + Date.now()));</script>")


# ---------------------------------------------------------------------------------------------
# Test cases


class ProgramTestCase(unittest.TestCase):
    """One screen with a window manager per test class; a fresh user session per test.

    After every test no web engine helper of the program may be left.
    """

    program_file = os.environ.get("TEMBRIX_PROGRAM", "")

    @classmethod
    def setUpClass(cls):
        if not os.access(cls.program_file, os.X_OK):
            raise RuntimeError(f"TEMBRIX_PROGRAM={cls.program_file!r} is not the built program")
        workdir = tempfile.mkdtemp(prefix="tembrix-e2e-screen-")
        cls.addClassCleanup(shutil.rmtree, workdir, ignore_errors=True)
        cls.display = Display(workdir)
        cls.addClassCleanup(cls.display.stop)

    def setUp(self):
        self.session = Session(self.display, self.program_file)
        self.programs = []
        self.addCleanup(self._end_session)

    def start(self, **how):
        program = self.session.start(**how)
        self.programs.append(program)
        return program

    def assertEnds(self, program, exit_code, timeout=20):
        """The program ends with this exit status and leaves no web engine helper behind."""
        try:
            status = program.wait_exit(timeout)
        except subprocess.TimeoutExpired:
            self.fail(f"the program did not end within {timeout} s")
        self.assertEqual(status, exit_code, program.output())
        # A failed check of GLib's in the program's own process (a wrong call into GLib, GTK or
        # the web engine) is a fault even where the program goes on.
        self.assertNotRegex(program.output(), r"\(tembrix:\d+\): ([\w-]+-)?CRITICAL \*\*")
        self.assertEqual(wait_no_webkit_left(), [], "web engine helpers outlived the program")

    def _end_session(self):
        for program in self.programs:
            program.kill()
        left = wait_no_webkit_left()
        for pid, _ in left:
            os.kill(pid, signal.SIGKILL)
        reap_orphans(keep={p.pid for p in self.programs})
        self.session.remove()
        self.assertEqual(left, [], "web engine helpers were left after the test")
