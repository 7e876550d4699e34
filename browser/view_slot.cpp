#include "browser/view_slot.h"

#include <dlfcn.h>

#include <vector>

#include "browser/module.h"
#include "browser/module_place.h"
#include "host/report.h"

namespace tembrix::browser {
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

// The WebKit module, loaded once; null when it cannot be loaded. It is taken from where the
// program found it before its first thread (module_place.h), so that the media plugin which the
// environment names beside it is its own. It is loaded on the main thread: the engine's
// libraries, loaded from another thread while the main thread talks to the X server, left the
// program deaf to the mouse.
const BrowserViewModule* LoadModule() {
  static const BrowserViewModule* module = []() -> const BrowserViewModule* {
    void* library = dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      ReportLine("%s", dlerror());
      return nullptr;
    }
    auto entry = reinterpret_cast<const BrowserViewModule* (*)()>(
        dlsym(library, TEMBRIX_BROWSER_MODULE_ENTRY));
    return entry ? entry() : nullptr;
  }();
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

// The slots that wait for their views, oldest first, and how far the preparation has got.
struct Preparation {
  std::vector<ViewSlot*> waiting;
  gulong mapHook = 0;
  guint idle = 0;
  size_t engineStepsDone = 0;
};

Preparation& ThePreparation() {
  static Preparation preparation;
  return preparation;
}

// What follows the module's libraries, in order. A module that cannot be loaded is told to the
// user by the first slot whose view cannot be made.
constexpr void (*kEngineSteps[])() = {
    [] { LoadModule(); },
    [] { Engine(); },
    [] {
      if (const BrowserViewModule* module = LoadModule()) {
        module->makeContext(WebProcessMemoryLimit(g_getenv("TEMBRIX_MEMORY_LIMIT")));
      }
    },
};

// The web engine gets ready in steps, each in an idle callback of its own, so that a press, a
// drag or a key arriving meanwhile waits for one step at most: the module's libraries one by
// one, the engine steps above, then one waiting slot's view per step. False once nothing is left.
bool PrepareNextStep() {
  Preparation& preparation = ThePreparation();
  if (preparation.waiting.empty()) return false;
  if (LoadNextModuleLibrary()) return true;
  if (preparation.engineStepsDone < std::size(kEngineSteps)) {
    kEngineSteps[preparation.engineStepsDone++]();
    return true;
  }
  preparation.waiting.front()->makeView();  // takes the slot off the list
  return !preparation.waiting.empty();
}

// From an idle source below the drawing's priority, so a window being shown is painted first.
void PrepareViews() {
  if (ThePreparation().idle) return;
  ThePreparation().idle = g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer) -> gboolean {
        if (PrepareNextStep()) return G_SOURCE_CONTINUE;
        ThePreparation().idle = 0;
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

// The first window mapped after a slot was made starts the preparation.
gboolean OnWindowMapped(GSignalInvocationHint*, guint, const GValue* parameters, gpointer) {
  if (!GTK_IS_WINDOW(g_value_get_object(&parameters[0]))) return TRUE;
  ThePreparation().mapHook = 0;
  PrepareViews();
  return FALSE;  // once
}

void WaitForAWindowOnScreen() {
  if (ThePreparation().mapHook) return;
  ThePreparation().mapHook = g_signal_add_emission_hook(
      g_signal_lookup("map-event", GTK_TYPE_WIDGET), 0, OnWindowMapped, nullptr, nullptr);
}

}  // namespace

ViewSlot::ViewSlot(ViewHost& host, BrowserSettings settings)
    : host_(host), settings_(std::move(settings)) {
  ThePreparation().waiting.push_back(this);
  WaitForAWindowOnScreen();
}

ViewSlot::~ViewSlot() {
  std::erase(ThePreparation().waiting, this);
}

void ViewSlot::makeView() {
  if (view_) return;
  std::erase(ThePreparation().waiting, this);
  const BrowserViewModule* module = LoadModule();
  if (!module) return host_.cannotMakeView("无法载入浏览器组件 " TEMBRIX_BROWSER_MODULE_FILE "。");
  view_ = module->makeView(settings_, Engine());
  host_.placeView(view_);
  if (!firstAddress_) module->warmUp(view_);
  module->whenReady(view_, Ready, this);
}

void ViewSlot::Ready(void* self) {
  auto* slot = static_cast<ViewSlot*>(self);
  slot->ready_ = true;
  if (slot->firstAddress_) {
    LoadModule()->load(slot->view_, slot->firstAddress_->c_str());
    slot->firstAddress_.reset();
  }
}

void ViewSlot::load(std::string address) {
  if (ready_) {
    LoadModule()->load(view_, address.c_str());
    return;
  }
  firstAddress_ = std::move(address);
  if (!view_) PrepareViews();
}

void ViewSlot::reload() {
  if (view_) LoadModule()->reload(view_);
}

}  // namespace tembrix::browser
