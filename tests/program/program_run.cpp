/*
 * Plays a list of steps inside the running program and brings back what they saw. Run forks; the
 * child points the XDG directories at the test's own root, stores the steps in TheScript and
 * enters TembrixMain, whose main loop then fires the timers that run one step after another. Steps
 * find widgets through GTK, act on them directly or through xdotool, and write notes to a pipe.
 * The parent reads that pipe until it closes or the deadline passes, then turns the text into a
 * RunResult and fails the test on any script trouble.
 */
#include "program_run.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <gdk/gdkx.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <thread>

#include "support.h"
#include "ui/controls.h"
#include "ui/windows.h"

// The program's own entry, built for these tests under this name (see CMakeLists.txt).
int TembrixMain();

namespace tembrix::testing {
namespace {

namespace fs = std::filesystem;

// A user's pace: long enough for the X server and GTK's frame clock to settle between steps.
constexpr guint kStepPauseMs = 150;
constexpr guint kPollMs = 20;
// Limit for one waiting step, in microseconds: 15 seconds, counted from the first time its
// condition is looked at.
constexpr gint64 kLongestWaitUs = 15'000'000;
// A whole run, from start to exit, may take this long before the child is ended.
constexpr auto kRunDeadline = std::chrono::seconds(60);

// --- In the child: the script and the notes ---

struct Script {
  std::vector<Step> steps;
  std::size_t next = 0;
  gint64 started = 0;
  // Zero means that no wait is under way; RunNextStep resets it after each waiting step so that
  // the next one gets its full time.
  gint64 waitingSince = 0;
  int notesFd = -1;
};

// Filled by StartScript after the fork, so the parent's copy stays empty and each run begins at
// step 0.
Script& TheScript() {
  static Script script;
  return script;
}

std::string Escaped(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\t') {
      escaped += "\\t";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string Unescaped(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      plain += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

// Goes on after a partial write and gives up silently on an error. The key is not escaped, so it
// must hold no tab or newline, while a value may: the value "a", newline, "b" travels as a\nb on
// one line.
void WriteNote(std::string_view key, std::string_view value) {
  const std::string line = std::string(key) + "\t" + Escaped(value) + "\n";
  for (std::size_t written = 0; written < line.size();) {
    const ssize_t n = write(TheScript().notesFd, line.data() + written, line.size() - written);
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

gboolean RunNextStep(gpointer);

void ScheduleNextStep(guint delayMs) {
  g_timeout_add(delayMs, RunNextStep, nullptr);
}

// Runs from one-shot timers: each call removes its own source and sets a new timer, which lets the
// delay differ between looking again at a condition (20 ms) and going on to the next step (150
// ms). When the steps run out, no timer is set and the script rests.
gboolean RunNextStep(gpointer) {
  Script& script = TheScript();
  if (script.next >= script.steps.size()) return G_SOURCE_REMOVE;
  // The reference stays good while act() runs, even if a nested loop plays further steps, because
  // steps is not changed after StartScript.
  const Step& step = script.steps[script.next];
  if (step.until) {
    if (script.waitingSince == 0) script.waitingSince = g_get_monotonic_time();
    const bool timedOut = g_get_monotonic_time() - script.waitingSince > kLongestWaitUs;
    if (!step.until() && !timedOut) {
      ScheduleNextStep(kPollMs);
      return G_SOURCE_REMOVE;
    }
    // A wait that ran out is noted and the script goes on, so the later steps can still end the
    // program; Run fails the test because of the note.
    if (timedOut) WriteNote("script.timeout", step.what);
    script.waitingSince = 0;
    ++script.next;
    ScheduleNextStep(kStepPauseMs);
    return G_SOURCE_REMOVE;
  }
  // Moved on before act() so that a call from a nested loop takes the following step. If step 3
  // opens a modal box and blocks, the timer set below runs step 4 inside the box's loop while step
  // 3 is still on the stack.
  ++script.next;
  // Due before the action runs: an action that blocks in a nested loop is answered by the next.
  ScheduleNextStep(kStepPauseMs);
  // Written before the action, so the notes name the step that was running if the program hangs or
  // crashes in it. 2,450,000 microseconds since the start read as "2450 ms: ".
  WriteNote("step",
            std::to_string((g_get_monotonic_time() - script.started) / 1000) + " ms: " + step.what);
  step.act();
  return G_SOURCE_REMOVE;
}

// The window's toplevel: the one on the screen, else a hidden one (MainWindow behind the
// notice, or a panel just closed), else none.
GtkWindow* Toplevel(Window window) {
  GtkWindow* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    GtkWidget* widget = GTK_WIDGET(item->data);
    if (!gtk_style_context_has_class(gtk_widget_get_style_context(widget), StyleClass(window))) {
      continue;
    }
    // The first match is taken even when hidden, and a visible one replaces it; among several
    // visible ones the last in the list wins.
    if (!found || gtk_widget_get_visible(widget)) found = GTK_WINDOW(widget);
  }
  // Frees the list alone; the windows in it belong to GTK.
  g_list_free(toplevels);
  return found;
}

const ControlDefinition* DefinitionOf(Target target) {
  // Kept for the life of the process, so the pointers returned into it stay valid.
  static const std::vector<WindowDefinition> definitions = ProgramWindows();
  for (const WindowDefinition& window : definitions) {
    if (window.window != target.window) continue;
    for (const ControlDefinition& control : window.controls) {
      if (control.name == target.control) return &control;
    }
  }
  return nullptr;
}

bool IsOfKind(GtkWidget* widget, ControlKind kind) {
  switch (kind) {
    case ControlKind::BrowserBox:
      return WEBKIT_IS_WEB_VIEW(widget);
    case ControlKind::Button:
      // GtkCheckButton derives from GtkButton, so without the second test a check box would also
      // count as a button.
      return GTK_IS_BUTTON(widget) && !GTK_IS_CHECK_BUTTON(widget);
    case ControlKind::CheckBox:
      return GTK_IS_CHECK_BUTTON(widget);
    case ControlKind::EditBox:
      return GTK_IS_ENTRY(widget);
    case ControlKind::TransparentLabel:
      return GTK_IS_LABEL(widget);
  }
  return false;
}

// The text a user reads on a button or check box.
std::string CaptionOf(GtkWidget* widget) {
  // An entry, for one, is no GtkBin and gives an empty caption, as does a button whose child is
  // not a label.
  if (!GTK_IS_BIN(widget)) return {};
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  return child && GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : "";
}

// The control's widget, found as a user finds it: the one control of its kind in the window, or
// among several the one with its caption.
GtkWidget* ControlWidget(Target target) {
  GtkWindow* toplevel = Toplevel(target.window);
  const ControlDefinition* definition = DefinitionOf(target);
  if (!toplevel || !definition) return nullptr;
  GtkWidget* client = gtk_bin_get_child(GTK_BIN(toplevel));
  // Also catches a toplevel without a child, since the type check is false for null. Only direct
  // children of this container are searched below.
  if (!GTK_IS_CONTAINER(client)) return nullptr;
  std::vector<GtkWidget*> ofKind;
  GList* children = gtk_container_get_children(GTK_CONTAINER(client));
  for (GList* item = children; item; item = item->next) {
    if (IsOfKind(GTK_WIDGET(item->data), definition->kind))
      ofKind.push_back(GTK_WIDGET(item->data));
  }
  g_list_free(children);
  // A lone control of its kind is taken without a look at its text, so it is still found after the
  // program has changed that text. With two or more, the current text must equal the one in the
  // definition, or the result is null.
  if (ofKind.size() == 1) return ofKind.front();
  for (GtkWidget* widget : ofKind) {
    const std::string caption =
        GTK_IS_LABEL(widget) ? gtk_label_get_text(GTK_LABEL(widget)) : CaptionOf(widget);
    if (caption == definition->text) return widget;
  }
  return nullptr;
}

WebKitWebView* BrowserView() {
  GtkWidget* box = ControlWidget({Window::MainWindow, kBrowserBox});
  return box && WEBKIT_IS_WEB_VIEW(box) ? WEBKIT_WEB_VIEW(box) : nullptr;
}

Display* XDisplay() {
  return gdk_x11_display_get_xdisplay(gdk_display_get_default());
}

std::optional<XID> XWindowOf(Window window) {
  GtkWindow* toplevel = Toplevel(window);
  // A widget has no X window before it is realized. A window that was shown and then hidden can
  // still have one, so an id here does not mean that it is on the screen; XGeometry checks that.
  if (!toplevel || !gtk_widget_get_realized(GTK_WIDGET(toplevel))) return std::nullopt;
  return gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(toplevel)));
}

void Xdotool(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "xdotool");
  // These pointers lead into the strings of arguments, which must not be changed or resized from
  // here until the spawn has returned.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  gint status = 0;
  GError* error = nullptr;
  // Blocks this thread, and with it the program's main loop, until xdotool exits. The events it
  // causes are handled after the step has returned.
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                    nullptr, &status, &error)) {
    WriteNote("script.error", std::string("xdotool: ") + error->message);
    g_error_free(error);
  } else if (!g_spawn_check_wait_status(status, nullptr)) {
    WriteNote("script.error", "xdotool failed: " + arguments[1]);
  }
}

std::string XidText(Window window) {
  const std::optional<XID> xid = XWindowOf(window);
  return xid ? std::to_string(*xid) : "0";
}

// Called before the program's entry: the timer only waits in the default main context and fires
// once the program runs its loop.
void StartScript(std::vector<Step> steps, int notesFd) {
  TheScript().steps = std::move(steps);
  TheScript().notesFd = notesFd;
  TheScript().started = g_get_monotonic_time();
  ScheduleNextStep(kStepPauseMs);
}

// --- In the parent ---

std::vector<std::pair<std::string, std::string>> ParseNotes(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> notes;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    const std::size_t tab = line.find('\t');
    if (tab != std::string_view::npos) {
      notes.emplace_back(std::string(line.substr(0, tab)), Unescaped(line.substr(tab + 1)));
    }
    start = end + 1;
  }
  return notes;
}

}  // namespace

// The empty third member leaves until unset, by which RunNextStep tells an action from a wait.
Step Do(std::string what, std::function<void()> act) {
  return {std::move(what), std::move(act), {}};
}

Step WaitFor(std::string what, std::function<bool()> condition) {
  return {std::move(what), {}, std::move(condition)};
}

Step Click(Target control) {
  const std::string name(control.control);
  // Steps are built before the program starts, so the closure keeps its own copy of the name and
  // looks for the widget when the step runs.
  return Do("click " + name, [control, name] {
    GtkWidget* widget = ControlWidget({control.window, name});
    if (!widget || !GTK_IS_BUTTON(widget)) {
      WriteNote("script.error", "no button " + name);
      return;
    }
    // Emits the signal directly and returns when the handlers have returned. If a handler shows a
    // modal box, the notes of the steps that answer it come before "click.returned".
    gtk_button_clicked(GTK_BUTTON(widget));
    WriteNote("click.returned", name);
  });
}

Step ClickWithMouse(Target control) {
  const std::string name(control.control);
  return Do("mouse click " + name, [control, name] {
    GtkWidget* widget = ControlWidget({control.window, name});
    const std::optional<XID> xid = XWindowOf(control.window);
    if (!widget || !xid) {
      WriteNote("script.error", "no control on the screen: " + name);
      return;
    }
    int x = 0, y = 0, left = 0, top = 0;
    // The middle of the widget, in the toplevel's coordinates. A button 80 by 30 at 20,100 gives
    // 60,115; with the window's origin at 300,200 the mouse goes to 360,315.
    gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget),
                                     gtk_widget_get_allocated_width(widget) / 2,
                                     gtk_widget_get_allocated_height(widget) / 2, &x, &y);
    ::Window child;
    // Asks the X server where the window's own origin lies on the root window, which also holds
    // when a window manager has put it in a frame.
    XTranslateCoordinates(XDisplay(), *xid, DefaultRootWindow(XDisplay()), 0, 0, &left, &top,
                          &child);
    Xdotool({"mousemove", std::to_string(left + x), std::to_string(top + y), "click", "1"});
  });
}

Step TypeInto(Target editBox, std::string text) {
  const std::string name(editBox.control);
  return Do("type into " + name, [editBox, name, text] {
    GtkWidget* widget = ControlWidget({editBox.window, name});
    if (!widget || !GTK_IS_ENTRY(widget)) {
      WriteNote("script.error", "no edit box " + name);
      return;
    }
    // Replaces the whole text at once, without key events.
    gtk_entry_set_text(GTK_ENTRY(widget), text.c_str());
  });
}

Step Close(Window window) {
  return Do("close request", [window] {
    // Asks as the title bar's close button does, so the program's delete-event handler still
    // decides. Without such a window the step does nothing and notes no error.
    if (GtkWindow* toplevel = Toplevel(window)) gtk_window_close(toplevel);
  });
}

Step PressKeys(Window window, std::string keys) {
  return Do("press " + keys, [window, keys] {
    // The keys go to whichever window has the focus, so the focus is set first and --sync waits
    // until it has arrived.
    Xdotool({"windowfocus", "--sync", XidText(window), "key", keys});
  });
}

Step MoveByUser(Window window, int left, int top) {
  return Do("move by user", [=] {
    // Goes through the X server instead of GTK's own call, so the program learns of the move as a
    // change from outside.
    Xdotool({"windowmove", XidText(window), std::to_string(left), std::to_string(top)});
  });
}

Step ResizeByUser(Window window, int width, int height) {
  return Do("resize by user", [=] {
    Xdotool({"windowsize", XidText(window), std::to_string(width), std::to_string(height)});
  });
}

Step WaitForShown(Window window) {
  return WaitFor("window shown", [window] { return XGeometry(window) != "hidden"; });
}

Step WaitForHidden(Window window) {
  return WaitFor("window hidden", [window] { return XGeometry(window) == "hidden"; });
}

Step WaitForMainWindow() {
  return WaitFor("MainWindow shown, the notice gone", [] {
    GtkWindow* notice = Toplevel(Window::NoticeWindow);
    // A notice that does not exist counts as gone, so before any window is up only the check of
    // MainWindow keeps the wait going.
    const bool noticeGone = !notice || !gtk_widget_get_visible(GTK_WIDGET(notice));
    return noticeGone && XGeometry(Window::MainWindow) != "hidden";
  });
}

Step WaitForPageLoaded() {
  return WaitFor("page loaded", [] {
    WebKitWebView* view = BrowserView();
    // A view that has not begun to load is not loading either; the progress, which reaches 1.0
    // only when a load completes, tells the two apart.
    return view && !webkit_web_view_is_loading(view) &&
           webkit_web_view_get_estimated_load_progress(view) == 1.0;
  });
}

// Belongs right after the step that opens the box, since it runs inside the box's own loop. It
// notes the box's properties under the key and then presses Return, which picks the default
// button.
Step AnswerMessageBox(std::string key) {
  return Do("answer message box", [key] {
    GtkMessageDialog* box = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
      if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
        box = GTK_MESSAGE_DIALOG(item->data);
      }
    }
    g_list_free(toplevels);
    if (!box) {
      // Noted under the title and not as script.error, so a test can expect that no box appears
      // without failing the run.
      WriteNote(key + ".title", "(no message box)");
      return;
    }
    gchar* text = nullptr;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    // g_object_get hands out a copy of the text, which is freed below once noted.
    g_object_get(box, "text", &text, "message-type", &type, nullptr);
    WriteNote(key + ".title", gtk_window_get_title(GTK_WINDOW(box)));
    WriteNote(key + ".text", text ? text : "");
    g_free(text);
    WriteNote(key + ".type", type == GTK_MESSAGE_INFO ? "information" : std::to_string(type));
    std::string buttons;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // the one way to the buttons of a dialog without header bar
        GtkWidget* actions = gtk_dialog_get_action_area(GTK_DIALOG(box));
    G_GNUC_END_IGNORE_DEPRECATIONS
    GList* children = gtk_container_get_children(GTK_CONTAINER(actions));
    for (GList* item = children; item; item = item->next) {
      if (!GTK_IS_BUTTON(item->data)) continue;
      // Joined in the container's order: buttons labelled Yes and No give "Yes|No".
      if (!buttons.empty()) buttons += "|";
      buttons += gtk_button_get_label(GTK_BUTTON(item->data));
    }
    g_list_free(children);
    WriteNote(key + ".buttons", buttons);
    WriteNote(key + ".modal", gtk_window_get_modal(GTK_WINDOW(box)) ? "yes" : "no");
    GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(box));
    WriteNote(key + ".owner", owner ? "a window" : "none");
    // Taken from the dialog itself, because XWindowOf finds only windows that carry one of the
    // program's style classes.
    const XID xid = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(box)));
    Xdotool({"windowfocus", "--sync", std::to_string(xid), "key", "Return"});
  });
}

namespace {

// How far to the right red text reaches in a screen rectangle, or -1 when there is none.
int RedTextExtent(Display* display, int left, int top, int width, int height) {
  XImage* image =
      XGetImage(display, DefaultRootWindow(display), left, top, width, height, AllPlanes, ZPixmap);
  // A failed capture gives -2, which keeps it apart from -1 in the samples.
  if (!image) return -2;
  int extent = -1;
  // Goes column by column from the right edge and stops at the first red pixel. In a rectangle 200
  // wide whose last red pixel lies in column 120, the result is 120, counted from the left edge.
  for (int x = width - 1; x >= 0 && extent < 0; --x) {
    for (int y = 0; y < height; ++y) {
      const unsigned long pixel = XGetPixel(image, x, y);
      // Takes the pixel as eight bits per colour with red on top. 0xff0000 counts as red; white
      // does not, nor does a pale edge pixel such as 0xff8080, whose green is 128.
      const int red = (pixel >> 16) & 0xff, green = (pixel >> 8) & 0xff, blue = pixel & 0xff;
      if (red > 150 && green < 100 && blue < 100) {
        extent = x;
        break;
      }
    }
  }
  XDestroyImage(image);
  return extent;
}

// Samples the screen on a thread of its own with its own X connection, so that it sees what the
// X server shows while the program's thread is blocked.
class LabelWatcher {
 public:
  // Needs a stop() before the next start(): assigning to a std::thread that is still joinable ends
  // the process. The rectangle is copied into the thread.
  void start(int left, int top, int width, int height) {
    stop_ = false;
    thread_ = std::thread([=, this] {
      Display* display = XOpenDisplay(nullptr);
      // Without a connection the thread ends with no samples, and stop() gives an empty list.
      if (!display) return;
      // One last look after the stop, at what the screen shows in the end.
      for (bool last = false; !last;) {
        last = stop_;
        const int extent = RedTextExtent(display, left, top, width, height);
        {
          std::lock_guard lock(mutex_);
          // Counts equal samples in a row: 40, 40, 40, 75, 75 become (40,3) and (75,2). An extent
          // that comes back later gets a new entry, so the order of changes is kept.
          if (extents_.empty() || extents_.back().first != extent) extents_.emplace_back(extent, 0);
          ++extents_.back().second;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      XCloseDisplay(display);
    });
  }

  // Each extent seen, with the number of samples in a row that saw it.
  std::vector<std::pair<int, int>> stop() {
    stop_ = true;
    // The samples are taken after the join, so the last look is among them. Without a start before
    // it there is nothing to join and the list is empty.
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    // Leaves the list empty for the next start().
    return std::exchange(extents_, {});
  }

 private:
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::pair<int, int>> extents_;
};

LabelWatcher& TheLabelWatcher() {
  static LabelWatcher watcher;
  return watcher;
}

}  // namespace

Step StartWatchingStatusLabel() {
  return Do("watch the status label", [] {
    GtkWidget* label = ControlWidget({Window::ToolWindow, kStatusLabel});
    const std::optional<XID> xid = XWindowOf(Window::ToolWindow);
    if (!label || !xid) {
      WriteNote("script.error", "no status label on the screen");
      return;
    }
    int x = 0, y = 0, left = 0, top = 0;
    gtk_widget_translate_coordinates(label, gtk_widget_get_toplevel(label), 0, 0, &x, &y);
    ::Window child;
    XTranslateCoordinates(XDisplay(), *xid, DefaultRootWindow(XDisplay()), 0, 0, &left, &top,
                          &child);
    // The rectangle is fixed here; a label that moves or grows later is not followed.
    TheLabelWatcher().start(left + x, top + y, gtk_widget_get_allocated_width(label),
                            gtk_widget_get_allocated_height(label));
  });
}

Step StopWatchingStatusLabel(std::string key) {
  return Do("stop watching the status label", [key] {
    std::string extents;
    for (auto [extent, samples] : TheLabelWatcher().stop()) {
      // A text that appears in two stages could read "-1x12,40x3,75x20": 12 samples without red, 3
      // reaching column 40, then 20 reaching column 75.
      extents +=
          (extents.empty() ? "" : ",") + std::to_string(extent) + "x" + std::to_string(samples);
    }
    WriteNote(key, extents);
  });
}

Step Screenshot(std::string name) {
  return Do("screenshot " + name, [name] {
    const char* folder = g_getenv("TEMBRIX_TEST_SCREENSHOTS");
    // Screenshots are optional: without the folder in the environment the step does nothing, and a
    // failed capture or save is not noted.
    if (!folder) return;
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* screen = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                   gdk_window_get_height(root));
    if (!screen) return;
    const std::string path = std::string(folder) + "/" + name + ".png";
    gdk_pixbuf_save(screen, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(screen);
  });
}

Step NoteSkinEngineLoaded(std::string key) {
  return Note(std::move(key), [] {
    bool loaded = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
          // The slash makes the whole file name count, so a library whose name merely ends in the
          // same letters does not match. Returning 0 below lets the walk go on to the next loaded
          // object.
          if (std::string_view(info->dlpi_name).ends_with("/hrttp.dll")) {
            *static_cast<bool*>(data) = true;
          }
          return 0;
        },
        &loaded);
    return std::string(loaded ? "yes" : "no");
  });
}

Step NoteGeometry(std::string key, Window window) {
  return Note(std::move(key), [window] { return XGeometry(window); });
}

Step NoteBrowser(std::string key) {
  return Do("note browser box", [key] {
    WebKitWebView* view = BrowserView();
    if (!view) {
      WriteNote(key + ".uri", "(no browser box)");
      return;
    }
    const char* uri = webkit_web_view_get_uri(view);
    const char* title = webkit_web_view_get_title(view);
    WriteNote(key + ".uri", uri ? uri : "");
    WriteNote(key + ".title", title ? title : "");
    GtkWidget* widget = GTK_WIDGET(view);
    WriteNote(key + ".size", std::to_string(gtk_widget_get_allocated_width(widget)) + "x" +
                                 std::to_string(gtk_widget_get_allocated_height(widget)));
    // The size the program reports through its own properties, beside the one GTK has allocated,
    // so a test can compare them.
    const Target box{Window::MainWindow, kBrowserBox};
    WriteNote(key + ".property", std::to_string(ReadInteger(box, Property::Width)) + "x" +
                                     std::to_string(ReadInteger(box, Property::Height)));
  });
}

Step NoteStatusLabel(std::string key) {
  return Note(std::move(key), [] {
    GtkWidget* label = ControlWidget({Window::ToolWindow, kStatusLabel});
    return label && GTK_IS_LABEL(label) ? std::string(gtk_label_get_text(GTK_LABEL(label)))
                                        : std::string("(no label)");
  });
}

Step Note(std::string key, std::function<std::string()> value) {
  // The value is worked out when the step runs, not when the script is built.
  return Do("note " + key, [key, value] { WriteNote(key, value()); });
}

std::string XGeometry(Window window) {
  const std::optional<XID> xid = XWindowOf(window);
  if (!xid) return "hidden";
  Display* display = XDisplay();
  // Waits until the X server has handled the requests sent so far, so the answer includes the
  // program's latest moves and maps.
  XSync(display, False);
  XWindowAttributes attributes;
  // IsViewable also demands that every ancestor is mapped, so a window inside an unmapped frame
  // counts as hidden.
  if (!XGetWindowAttributes(display, *xid, &attributes) || attributes.map_state != IsViewable) {
    return "hidden";
  }
  int left = 0, top = 0;
  ::Window child;
  XTranslateCoordinates(display, *xid, attributes.root, 0, 0, &left, &top, &child);
  // Left, top, width and height of the window without its frame: "100,80,640,480".
  return std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(attributes.width) +
         "," + std::to_string(attributes.height);
}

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
      // Xlib hands out 32-bit items as longs, the type behind ::Window, so the data can be read as
      // one directly.
      named = *reinterpret_cast<::Window*>(data);
    }
    if (data) XFree(data);
    return named;
  };
  // Asking a window that is gone raises an X error, and Xlib's default handler would end the
  // process.
  const auto ignoreErrors = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const ::Window named = checkWindowOf(DefaultRootWindow(display));
  // A live check window carries the same property naming itself; an id left behind fails here.
  const bool alive = named != None && checkWindowOf(named) == named;
  // Brings in errors still on their way while they are being ignored; line order matters, since
  // the previous handler comes back next.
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
  // A manager that already runs is used as it is, and pid_ is then not set here, so the destructor
  // leaves it alone.
  if (!WindowManagerRuns(display)) {
    gchar* argv[] = {const_cast<gchar*>("openbox"), nullptr};
    GPid pid = 0;
    GError* error = nullptr;
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the process to the waitpid in the destructor.
    if (g_spawn_async(nullptr, argv, nullptr,
                      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                  G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, &pid, &error)) {
      pid_ = pid;
    } else {
      ADD_FAILURE() << "openbox: " << error->message;
      g_error_free(error);
    }
    // Up to 250 looks, 20 ms apart, give the manager about five seconds to announce itself.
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
  // Reaps the manager and makes sure it has ended before a later test looks for one.
  waitpid(pid_, nullptr, 0);
}

std::string RunResult::operator[](std::string_view key) const {
  for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
    if (it->first == key) return it->second;
  }
  return "(not noted)";
}

std::vector<std::string> RunResult::All(std::string_view key) const {
  std::vector<std::string> values;
  for (const auto& [noted, value] : notes) {
    if (noted == key) values.push_back(value);
  }
  return values;
}

std::vector<std::string> RunResult::Order() const {
  std::vector<std::string> keys;
  for (const auto& note : notes) keys.push_back(note.first);
  return keys;
}

std::ostream& operator<<(std::ostream& out, const RunResult& run) {
  out << "exit code " << run.exitCode << (run.timedOut ? " (ended after the deadline)" : "")
      << "\n";
  for (const auto& [key, value] : run.notes) out << "  " << key << ": " << value << "\n";
  return out;
}

void ProgramTest::SetUp() {
  root_ = MakeTemporaryDirectory("tembrix-program-XXXXXX");
  ASSERT_FALSE(root_.empty());
  // The mode 0700 matters most for "run": a runtime directory must be open to its owner alone.
  for (const char* directory : {"data", "cache", "run"}) {
    ASSERT_EQ(g_mkdir((root_ + "/" + directory).c_str(), 0700), 0) << directory;
  }
}

void ProgramTest::TearDown() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

RunResult ProgramTest::Run(std::vector<Step> steps) {
  RunResult result;
  int notes[2];
  // Close-on-exec keeps the write end out of programs the child starts; one that outlived the
  // child would hold the pipe open and put off its end.
  if (pipe2(notes, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return result;
  }
  // Output still in the stdio buffers would be copied into the child and could appear twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(notes[0]);
    // Set after the fork, so the parent's environment stays as it was and runs of other tests are
    // not affected.
    g_setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), TRUE);
    g_setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), TRUE);
    g_setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), TRUE);
    StartScript(std::move(steps), notes[1]);
    // Leaves without the exit handlers and static destructors that the child inherited from the
    // test process.
    _exit(TembrixMain());
  }
  // The parent must give up its copy of the write end, or read would not report the end after the
  // child has gone.
  close(notes[1]);
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + kRunDeadline;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The cast drops fractions, so less than one millisecond left counts as the deadline.
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(child, SIGKILL);
      break;
    }
    pollfd waiting{notes[0], POLLIN, 0};
    // On a timeout or an interrupting signal the time left is worked out again at the top.
    if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(notes[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(notes[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // An exit with 3 gives 3; an end by SIGSEGV, signal 11, gives 139.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.notes = ParseNotes(text);
  EXPECT_FALSE(result.timedOut) << result;
  // The steps run in another process, where a failed expectation would not reach this test, so
  // they report trouble as notes and it is turned into failures here.
  for (const char* trouble : {"script.timeout", "script.error"}) {
    EXPECT_TRUE(result.All(trouble).empty()) << result;
  }
  return result;
}

std::string ProgramTest::OnDriveC(std::string_view name) const {
  // Must agree with the XDG_DATA_HOME that Run sets for the child.
  return root_ + "/data/tembrix/drive_c/" + std::string(name);
}

std::optional<std::string> ProgramTest::DriveCFile(std::string_view name) const {
  gchar* contents = nullptr;
  gsize length = 0;
  // A missing or unreadable file gives nullopt, an empty one an empty string. The length is used
  // below so that zero bytes inside the file are kept.
  if (!g_file_get_contents(OnDriveC(name).c_str(), &contents, &length, nullptr)) {
    return std::nullopt;
  }
  std::string bytes(contents, length);
  g_free(contents);
  return bytes;
}

void ProgramTest::PutOnDriveC(std::string_view name, std::string_view bytes) const {
  const std::string path = OnDriveC(name);
  // Makes the folders on the way, so a file can be put in place before the program has run for the
  // first time.
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(
      g_file_set_contents(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()), nullptr))
      << path;
}

}  // namespace tembrix::testing
