/*
 * Starts one window platform for the whole process and gives each test an empty event log. The
 * environment is registered during static initialization, so it points the XDG directories at a
 * temporary place and prepares the platform before the first test runs. After a test, windows
 * still loaded are disposed of and waited for, since disposal finishes later in the loop. The
 * static helpers turn a window and a control name into the real widget that a click is aimed at.
 */
#include "platform_test.h"

#include <X11/Xlib.h>
#include <glib/gstdio.h>

#include <filesystem>

#include "support.h"

namespace tembrix::testing {
namespace {

class PlatformEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = MakeTemporaryDirectory("tembrix-platform-XXXXXX");
    ASSERT_FALSE(home_.empty());
    // GLib keeps the user directories it first computes, so the variables have to be set before
    // PreparePlatform runs.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
      const std::string path = home_ + "/" + name;
      g_mkdir(path.c_str(), 0700);
      g_setenv(name, path.c_str(), TRUE);
    }
    XInitThreads();  // the screen is read from another thread during a sleep
    ASSERT_TRUE(PreparePlatform(RecordingWindows(), RecordingHandlers())) << "no display";
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

 private:
  std::string home_;
};

// GoogleTest takes ownership of the environment and deletes it; the pointer exists only so that
// its initializer registers it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PlatformEnvironment);

}  // namespace

void PlatformTest::SetUp() {
  Events().lines.clear();
  Events().reactions.clear();
}

void PlatformTest::TearDown() {
  // Reactions often capture the finished test's locals by reference, so they go before the
  // disposals below raise WillBeDestroyed.
  Events().reactions.clear();
  for (Window window : kAllWindows) {
    if (IsLoaded(window)) DisposeWindow(window);
  }
  EXPECT_TRUE(PumpUntil([] { return Events().loaded.empty(); })) << "a window stays loaded";
  Pump(50ms);  // destroyed windows are freed once the loop is idle
}

void PlatformTest::LoadShown(Window window, std::optional<Window> owner) {
  ASSERT_TRUE(LoadWindow(window, owner));
  ASSERT_TRUE(WaitViewable(window)) << NameOf(window) << " not on the screen";
}

void PlatformTest::Dispose(Window window) {
  DisposeWindow(window);
  ASSERT_TRUE(PumpUntil([&] { return !IsLoaded(window); })) << NameOf(window) << " stays";
}

ScreenRect PlatformTest::Geometry(Window window) {
  return {ReadInteger(window, Property::Left), ReadInteger(window, Property::Top),
          ReadInteger(window, Property::Width), ReadInteger(window, Property::Height)};
}

GtkWidget* PlatformTest::ControlWidget(Window window, std::string_view control) {
  GtkWindow* toplevel = ToplevelOf(window);
  if (!toplevel) return nullptr;
  const Target target(window, control);
  const GtkAllocation wanted{
      ReadInteger(target, Property::Left), ReadInteger(target, Property::Top),
      ReadInteger(target, Property::Width), ReadInteger(target, Property::Height)};
  GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(toplevel))));
  GtkWidget* found = nullptr;
  for (GList* item = children; item; item = item->next) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(GTK_WIDGET(item->data), &allocation);
    // Only an exact match of all four numbers counts, so a control whose layout is still pending
    // gives null. Of two children with the same rectangle, the later one wins.
    if (allocation.x == wanted.x && allocation.y == wanted.y && allocation.width == wanted.width &&
        allocation.height == wanted.height) {
      found = GTK_WIDGET(item->data);
    }
  }
  g_list_free(children);
  return found;
}

void PlatformTest::ClickControl(Window window, std::string_view control) {
  GtkWidget* widget = ControlWidget(window, control);
  ASSERT_NE(widget, nullptr) << control;
  ClickWidget(widget);
}

}  // namespace tembrix::testing
