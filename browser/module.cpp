// The module's one entry: the only name it exports, and the only way into it.

#include "browser/module.h"

#include "browser/web_context.h"
#include "browser/web_view.h"

namespace tembrix::browser {
namespace {

constexpr BrowserViewModule kModule{MakeContext, MakeView, WarmUp, WhenReady, Load, Reload};

}  // namespace
}  // namespace tembrix::browser

extern "C" __attribute__((visibility("default"))) const tembrix::browser::BrowserViewModule*
tembrix_browser_view_module() {
  return &tembrix::browser::kModule;
}
