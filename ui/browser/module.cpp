// The module's one entry: the only name it exports, and the only way into it.

#include "ui/browser/module.h"

#include "ui/browser/web_context.h"
#include "ui/browser/web_view.h"

namespace tembrix::gtk {
namespace {

constexpr BrowserViewModule kModule{MakeContext, MakeView, WarmUp, Load, Reload};

}  // namespace
}  // namespace tembrix::gtk

extern "C" __attribute__((visibility("default"))) const tembrix::gtk::BrowserViewModule*
tembrix_browser_view_module() {
  return &tembrix::gtk::kModule;
}
