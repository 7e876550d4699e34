#include "ui/gtk/browser_box.h"

#include <dlfcn.h>
#include <glib.h>
#include <stdlib.h>

#include <vector>

#include "ui/browser/module.h"
#include "ui/platform.h"

namespace tembrix::gtk {
namespace {

// The libraries that the WebKit module needs, deepest first, as the build found them.
constexpr const char* kModuleLibraries[] = {
#include "browser_module_libraries.inc"
};

// Loads the next of the module's libraries that is not loaded yet; false when none is left. One
// at a time, so no step keeps the main loop long: on a 2-core machine the largest takes about
// 20 ms, the module with all its libraries at once 70 to 130. A library that fails to load alone
// (one that relies on a sibling for a symbol) is left to the module's own load, which reports
// real failures.
bool LoadNextModuleLibrary() {
  static size_t next = 0;
  while (next < std::size(kModuleLibraries)) {
    const char* name = kModuleLibraries[next++];
    if (dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) continue;
    dlopen(name, RTLD_NOW | RTLD_LOCAL);
    return true;
  }
  return false;
}

// The WebKit module, loaded once; null when it cannot be loaded. It is found by its bare name
// along the program's library path (beside the skin engine when installed, in the build tree
// when built). It is loaded on the main thread: the engine's libraries, loaded from another
// thread while the main thread talks to the X server, left the program deaf to the mouse.
const BrowserViewModule* LoadModule() {
  static const BrowserViewModule* module = []() -> const BrowserViewModule* {
    void* library = dlopen(TEMBRIX_BROWSER_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      g_warning("%s", dlerror());
      return nullptr;
    }
    auto entry = reinterpret_cast<const BrowserViewModule* (*)()>(
        dlsym(library, TEMBRIX_BROWSER_MODULE_ENTRY));
    return entry ? entry() : nullptr;
  }();
  if (!module) FatalError("无法载入浏览器组件 " TEMBRIX_BROWSER_MODULE_FILE "。");
  return module;
}

// Decided once for the run.
const EngineChoices& Engine() {
  static const EngineChoices choices{
      .acceleratedCompositing = UseAcceleratedCompositing(g_getenv("TEMBRIX_COMPOSITING")),
      .mediaRequiringHardware = MediaRequiringHardware(g_getenv("TEMBRIX_HARDWARE_ONLY_MEDIA")),
  };
  return choices;
}

// Whether the machine has a GPU that OpenGL can draw with: a render node of the kernel's. Without
// one, Mesa's software renderer is all there is.
bool HasGpuRenderNode() {
  g_autoptr(GDir) devices = g_dir_open("/dev/dri", 0, nullptr);
  while (const char* name = devices ? g_dir_read_name(devices) : nullptr) {
    if (g_str_has_prefix(name, "renderD")) return true;
  }
  return false;
}

// The boxes that wait for their views, oldest first, and how far the preparation has got.
struct Preparation {
  std::vector<BrowserBox*> waiting;
  gulong mapHook = 0;
  guint idle = 0;
  size_t engineStepsDone = 0;
};

Preparation& P() {
  static Preparation preparation;
  return preparation;
}

// What follows the module's libraries, in order.
constexpr void (*kEngineSteps[])() = {
    [] { LoadModule(); },
    [] { Engine(); },
    [] { LoadModule()->makeContext(WebProcessMemoryLimit(g_getenv("TEMBRIX_MEMORY_LIMIT"))); },
};

// The web engine gets ready in steps, each in an idle callback of its own, so that a press, a
// drag or a key arriving meanwhile waits for one step at most: the module's libraries one by
// one, the engine steps above, then one waiting box's view per step. False once nothing is left.
bool PrepareNextStep() {
  if (P().waiting.empty()) return false;
  if (LoadNextModuleLibrary()) return true;
  if (P().engineStepsDone < std::size(kEngineSteps)) {
    kEngineSteps[P().engineStepsDone++]();
    return true;
  }
  P().waiting.front()->makeView();  // takes the box off the list
  return !P().waiting.empty();
}

// From an idle source below the drawing's priority, so a window being shown is painted first.
void PrepareViews() {
  if (P().idle) return;
  P().idle = g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer) -> gboolean {
        if (PrepareNextStep()) return G_SOURCE_CONTINUE;
        P().idle = 0;
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

// The first window mapped after a box was made starts the preparation.
gboolean OnWindowMapped(GSignalInvocationHint*, guint, const GValue* parameters, gpointer) {
  if (!GTK_IS_WINDOW(g_value_get_object(&parameters[0]))) return TRUE;
  P().mapHook = 0;
  PrepareViews();
  return FALSE;  // once
}

void WaitForAWindowOnScreen() {
  if (P().mapHook) return;
  P().mapHook = g_signal_add_emission_hook(g_signal_lookup("map-event", GTK_TYPE_WIDGET), 0,
                                           OnWindowMapped, nullptr, nullptr);
}

}  // namespace

// Where OpenGL is software, pages are painted on the CPU and only composited with OpenGL, which
// the page's process reads from WEBKIT_SKIA_ENABLE_CPU_RENDERING (a setting of the user's own
// stays). Painted through the software renderer, by threads with OpenGL contexts of their own
// beside the compositor's, a page's process took about 80 MiB more over a session of videos, and
// now and then crashed in the renderer (ARCHITECTURE.md).
//
// Allocations of 128 KiB and more are mapped of their own and given back when freed. glibc's
// default raises that threshold to the largest block freed so far, after which a page's video
// buffers and tiles came from the heaps of its dozens of threads and stayed there freed: the page's
// process held several times the memory it used (ARCHITECTURE.md).
void PrepareEngineEnvironment() {
  if (!HasGpuRenderNode()) setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
  setenv("MALLOC_MMAP_THRESHOLD_", "131072", 0);
}

BrowserBox::BrowserBox(const ControlDefinition& control) : settings_(BrowserSettingsFor(control)) {
  P().waiting.push_back(this);
  WaitForAWindowOnScreen();
}

BrowserBox::~BrowserBox() {
  std::erase(P().waiting, this);
}

void BrowserBox::makeView() {
  if (view()) return;
  std::erase(P().waiting, this);
  const BrowserViewModule* module = LoadModule();
  GtkWidget* made = module->makeView(settings_, Engine());
  add(*Gtk::manage(Glib::wrap(made)));
  view()->show();
  if (pending_) {
    module->load(made, pending_->c_str());
    pending_.reset();
  } else {
    module->warmUp(made);
  }
}

void BrowserBox::navigate(std::string_view text) {
  if (Gtk::Widget* shown = view()) {
    LoadModule()->load(shown->gobj(), BrowserAddress(text).c_str());
    return;
  }
  pending_ = BrowserAddress(text);
  PrepareViews();
}

// Before the view is made there is nothing to reload: the address given is loaded when it is.
void BrowserBox::refresh() {
  if (Gtk::Widget* shown = view()) LoadModule()->reload(shown->gobj());
}

// The view fills the box.
void BrowserBox::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  if (Gtk::Widget* shown = view(); shown && shown->get_visible()) {
    shown->size_allocate(allocation);
  }
}

// The focus that the window's focus order gives the box goes to the page.
void BrowserBox::on_grab_focus() {
  if (Gtk::Widget* shown = view()) {
    shown->grab_focus();
  } else {
    Gtk::Bin::on_grab_focus();
  }
}

}  // namespace tembrix::gtk
