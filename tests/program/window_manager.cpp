/*
 * Makes sure a window manager serves the display while a WindowManager object lives. The
 * constructor asks the root window whether one is running, and only if not starts openbox and
 * polls until it has announced itself. pid_ stays -1 unless a child was started, so the destructor
 * ends only a manager that this object brought up.
 */
#include "window_manager.h"

// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>

namespace tembrix::testing {
namespace {

// The window that a running window manager names on the root window, checked to be alive (a
// manager that was killed leaves the name of a window that is gone).
bool WindowManagerRuns(Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  auto checkWindowOf = [&](::Window window) -> ::Window {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ::Window named = None;
    if (XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        data && count == 1) {
      named = *reinterpret_cast<::Window*>(data);
    }
    if (data) XFree(data);
    return named;
  };
  // Asking a window that is gone raises an X error, and Xlib's default handler would end the
  // process. The XSync below brings in late errors before the old handler returns.
  const auto ignoreErrors = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const ::Window named = checkWindowOf(DefaultRootWindow(display));
  // A live check window carries the same property naming itself, so an id that is stale or reused
  // does not pass.
  const bool alive = named != None && checkWindowOf(named) == named;
  XSync(display, False);
  XSetErrorHandler(ignoreErrors);
  return alive;
}

}  // namespace

WindowManager::WindowManager() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    ADD_FAILURE() << "no X display";
    return;
  }
  if (!WindowManagerRuns(display)) {
    gchar* argv[] = {const_cast<gchar*>("openbox"), nullptr};
    GPid pid = 0;
    GError* error = nullptr;
    if (g_spawn_async(nullptr, argv, nullptr,
                      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                  G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, &pid, &error)) {
      pid_ = pid;
    } else {
      ADD_FAILURE() << "openbox: " << error->message;
      g_error_free(error);
    }
    // 250 tries of 20 ms give it about five seconds.
    for (int tries = 0; pid_ > 0 && tries < 250 && !WindowManagerRuns(display); ++tries) {
      g_usleep(20'000);
    }
    EXPECT_TRUE(WindowManagerRuns(display)) << "the window manager did not start";
  }
  XCloseDisplay(display);
}

WindowManager::~WindowManager() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // The child was spawned with DO_NOT_REAP_CHILD, so it must be collected here or stay a zombie.
  waitpid(pid_, nullptr, 0);
}

}  // namespace tembrix::testing
