/*
 * Builds the script steps that drive the program from inside its own process and note what it
 * shows. Making a step just captures its arguments; widgets and X windows are looked up when it
 * runs, since they may not exist before. Keys, pointer, moves and resizes go through xdotool and
 * the X server, while other actions call GTK directly. Geometry is read from the X server, the
 * rest mostly from the widgets. Results and failed lookups leave as notes, and the script goes on.
 * Starting and stopping the label watcher are two steps that share one static object.
 */
#include "steps.h"

#include <link.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "screen.h"
#include "toplevels.h"
#include "ui/controls.h"
#include "widgets.h"

namespace tembrix::testing {
namespace {

void Xdotool(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "xdotool");
  // The pointers lead into the strings of arguments, so that vector must not change once they are
  // collected. The list ends with a null, as g_spawn_sync expects.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  gint status = 0;
  GError* error = nullptr;
  // Blocks the program's thread until xdotool has ended. The events it caused are handled after
  // the step returns to the event loop, so their effect can be seen from a later step on.
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                    nullptr, &status, &error)) {
    WriteNote("script.error", std::string("xdotool: ") + error->message);
    g_error_free(error);
  } else if (!g_spawn_check_wait_status(status, nullptr)) {
    WriteNote("script.error", "xdotool failed: " + arguments[1]);
  }
}

std::string XidText(Window window) {
  return std::to_string(XidOf(window));
}

// Asks the X server, not GTK, so it gives what is really on the screen. The waits for shown and
// hidden windows compare with the word "hidden", and the tests parse the four numbers in this
// order.
std::string XGeometry(Window window) {
  const unsigned long xid = XidOf(window);
  if (!Viewable(xid)) return "hidden";
  const ScreenRect rect = ServerRect(xid);
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
         std::to_string(rect.width) + "," + std::to_string(rect.height);
}

}  // namespace

// --- What the user does ---

Step Click(Target control) {
  // The name is copied because the step runs long after this call. Check boxes pass the test below
  // too, as GTK derives them from its button.
  const std::string name(control.control);
  return Do("click " + name, [control, name] {
    GtkWidget* widget = ControlWidget({control.window, name});
    if (!widget || !GTK_IS_BUTTON(widget)) {
      WriteNote("script.error", "no button " + name);
      return;
    }
    // Returns when the click handlers have returned, which may be after a whole message box. Later
    // steps can run meanwhile, so the note below marks the end of the handler, and it uses the
    // copied name, not the widget.
    gtk_button_clicked(GTK_BUTTON(widget));
    WriteNote("click.returned", name);
  });
}

Step ClickWithMouse(Target control) {
  const std::string name(control.control);
  return Do("mouse click " + name, [control, name] {
    GtkWidget* widget = ControlWidget({control.window, name});
    if (!widget) {
      WriteNote("script.error", "no control on the screen: " + name);
      return;
    }
    // Aims at the middle of the control: left 100 and width 21 give 100 + 10 = 110. Unlike Click,
    // this needs the control to be uncovered on the screen.
    const ScreenRect rect = OnScreen(widget);
    Xdotool({"mousemove", std::to_string(rect.left + rect.width / 2),
             std::to_string(rect.top + rect.height / 2), "click", "1"});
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
    // Replaces the whole text at once, without key events, so an empty text clears the box.
    gtk_entry_set_text(GTK_ENTRY(widget), text.c_str());
  });
}

Step Close(Window window) {
  return Do("close request", [window] {
    // Asks for closing as the title bar's button does, so the program's own handling of the
    // request runs.
    if (GtkWindow* toplevel = ToplevelOf(window)) gtk_window_close(toplevel);
  });
}

Step PressKeys(Window window, std::string keys) {
  return Do("press " + keys, [window, keys] {
    // Two calls: chained after a window, xdotool would send the keys to it as synthetic events
    // instead of typing them into the focus as the user does.
    Xdotool({"windowfocus", "--sync", XidText(window)});
    Xdotool({"key", keys});
  });
}

Step MoveByUser(Window window, int left, int top) {
  return Do("move by user", [=] {
    Xdotool({"windowmove", XidText(window), std::to_string(left), std::to_string(top)});
  });
}

Step ResizeByUser(Window window, int width, int height) {
  return Do("resize by user", [=] {
    Xdotool({"windowsize", XidText(window), std::to_string(width), std::to_string(height)});
  });
}

// --- Waits ---

Step WaitForShown(Window window) {
  return WaitFor("window shown", [window] { return XGeometry(window) != "hidden"; });
}

Step WaitForHidden(Window window) {
  return WaitFor("window hidden", [window] { return XGeometry(window) == "hidden"; });
}

Step WaitForMainWindow() {
  return WaitFor("MainWindow shown, the notice gone", [] {
    // The notice may be destroyed or merely hidden; both count as gone.
    GtkWindow* notice = ToplevelOf(Window::NoticeWindow);
    const bool noticeGone = !notice || !gtk_widget_get_visible(GTK_WIDGET(notice));
    return noticeGone && XGeometry(Window::MainWindow) != "hidden";
  });
}

Step WaitForPageLoaded() {
  return WaitFor("page loaded", [] {
    // Both conditions are needed: a view that has not begun to load isn't loading either, but its
    // progress is not yet 1.0.
    WebKitWebView* view = BrowserView();
    return view && !webkit_web_view_is_loading(view) &&
           webkit_web_view_get_estimated_load_progress(view) == 1.0;
  });
}

Step WaitForBrowserAt(std::string_view at) {
  // Compares the whole URI and doesn't wait for the page to finish, so it holds as soon as the
  // view has taken on the address.
  return WaitFor("browser box at " + std::string(at), [address = std::string(at)] {
    WebKitWebView* view = BrowserView();
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return uri && address == uri;
  });
}

// --- Observations ---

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
    // The size GTK has allocated and the size the program's properties report are noted apart,
    // because they can differ: a width of 0 is still one pixel on the screen.
    WriteNote(key + ".size", std::to_string(gtk_widget_get_allocated_width(widget)) + "x" +
                                 std::to_string(gtk_widget_get_allocated_height(widget)));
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
      WriteNote(key + ".title", "(no message box)");
      return;
    }
    gchar* text = nullptr;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    // g_object_get hands out a copy of the text, which is freed below.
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
      if (!buttons.empty()) buttons += "|";
      buttons += gtk_button_get_label(GTK_BUTTON(item->data));
    }
    g_list_free(children);
    WriteNote(key + ".buttons", buttons);
    WriteNote(key + ".modal", gtk_window_get_modal(GTK_WINDOW(box)) ? "yes" : "no");
    GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(box));
    WriteNote(key + ".owner", owner ? "a window" : "none");
    // Return presses the focused or default button. The key is handled after this step returns, so
    // everything about the box is noted before it closes.
    Xdotool({"windowfocus", "--sync", std::to_string(XidOf(GTK_WIDGET(box)))});
    Xdotool({"key", "Return"});
  });
}

namespace {

// Samples the screen on a thread of its own with its own X connection, so that it sees what the
// X server shows while the program's thread is blocked.
class LabelWatcher {
 public:
  // Each start needs a stop before the next one, since assigning to a std::thread that is still
  // joinable terminates the process.
  void start(ScreenRect rect) {
    stop_ = false;
    thread_ = std::thread([rect, this] {
      const ScreenReader screen;
      // One last look after the stop, at what the screen shows in the end.
      for (bool last = false; !last;) {
        last = stop_;
        const std::optional<ScreenImage> image = screen.read(rect);
        // A failed reading counts as -2, apart from the -1 that the tests take as an empty label.
        const int extent = image ? RedTextExtent(*image) : -2;
        {
          std::lock_guard lock(mutex_);
          // Samples of -1, -1, 50, 50, 50 become the pairs (-1, 2) and (50, 3).
          if (extents_.empty() || extents_.back().first != extent) extents_.emplace_back(extent, 0);
          ++extents_.back().second;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }

  // Each extent seen, with the number of samples in a row that saw it.
  std::vector<std::pair<int, int>> stop() {
    // The flag comes first, or the join would wait forever. After the join the list is complete,
    // and taking it leaves an empty one for the next start.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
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
    if (!label) {
      WriteNote("script.error", "no status label on the screen");
      return;
    }
    // The rectangle is measured once, here, so the panel must not move while the label is watched.
    TheLabelWatcher().start(OnScreen(label));
  });
}

Step StopWatchingStatusLabel(std::string key) {
  return Do("stop watching the status label", [key] {
    std::string extents;
    for (auto [extent, samples] : TheLabelWatcher().stop()) {
      extents +=
          (extents.empty() ? "" : ",") + std::to_string(extent) + "x" + std::to_string(samples);
    }
    WriteNote(key, extents);
  });
}

Step Screenshot(std::string name) {
  return Do("screenshot " + name, [name] {
    // Without this environment variable no picture is taken and the step does nothing.
    const char* folder = g_getenv("TEMBRIX_TEST_SCREENSHOTS");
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
    // Goes through the shared objects loaded in this process. The callback can't capture, so the
    // result travels through the data pointer; returning 0 continues the walk.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
          if (std::string_view(info->dlpi_name).ends_with("/hrttp.dll")) {
            *static_cast<bool*>(data) = true;
          }
          return 0;
        },
        &loaded);
    return std::string(loaded ? "yes" : "no");
  });
}

Step Note(std::string key, std::function<std::string()> value) {
  // The value is computed when the step runs, not when the script is put together.
  return Do("note " + key, [key, value] { WriteNote(key, value()); });
}

}  // namespace tembrix::testing
