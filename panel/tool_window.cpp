/*
 * Works the site panel through window properties, keeping no state of its own between calls. An
 * address reaches the browser box in MainWindow from a preset's handler or from the panel's edit
 * box; the edit box's address also goes to the settings store, where the delete handler removes
 * it.
 */
#include "panel/tool_window.h"

#include "host/conversions.h"
#include "settings/settings.h"
#include "settings/settings_files.h"
#include "ui/controls.h"
#include "ui/platform.h"

namespace tembrix {
namespace {

using enum Window;
using enum Property;

const Target kBrowser{MainWindow, kBrowserBox};
const Target kStatus{ToolWindow, kStatusLabel};

constexpr std::string_view kTipTitle = "温馨提示";
constexpr std::string_view kTip =
    "打开软件后会有个别广告弹出，这个不用担心，关闭即可。\r\n"
    "每个院线里面都会弹出广告网页，这个院线里面的广告，关闭即可。\r\n"
    "有的时候点开院线后没法看，等广告过去就能看了，或者刷新一下。\r\n"
    "此软件是调用的网页地址，Zentari编写，没有病毒，如果认为有病毒可以卸载此软件，"
    "或者把你反汇编的病毒证据截图给我。谢谢合作。\r\n";

constexpr std::string_view kResetting = "正在重置配置，请稍后！";
constexpr std::string_view kDeleted = "配置已经删除！重新打开软件后无视频地址！";
constexpr int kPasses = 3;
constexpr int kStepsPerPass = 6;
constexpr int kStepMilliseconds = 100;
constexpr int kClosingMilliseconds = 200;

}  // namespace

void DockToolWindow(Window dockTo) {
  // The sum is taken in double, so two large integers cannot overflow while being added: Left 100
  // and Width 800 put the panel at 900.
  WriteProperty(ToolWindow, Left,
                TruncateToInteger(static_cast<double>(ReadInteger(dockTo, Left)) +
                                  ReadInteger(dockTo, Width)));
  WriteProperty(ToolWindow, Top, ReadInteger(dockTo, Top));
}

void OnRefreshButtonClicked() {
  RefreshBrowser(kBrowser);
}

Handler OnPresetButtonClicked(const PresetSite& site) {
  // The handler may run long after this call, so it holds a view of the address, not a reference
  // to site; the characters must outlive it, as the literals in kPresetSites do.
  return [address = site.address] { WriteProperty(kBrowser, Url, std::string(address)); };
}

void OnTipButtonClicked() {
  ShowMessageBox(kTip, MessageBoxStyle::IconInformation, kTipTitle);
}

void OnCloseButtonClicked() {
  DisposeWindow(ToolWindow);
}

void OnAddButtonClicked() {
  WriteProperty(kBrowser, Url, ReadText({ToolWindow, kAddressBox}, Text));
  WriteIniValue(kAddressFile, kAddressSection, kAddressKey,
                ReadText({ToolWindow, kAddressBox}, Text));
}

// A blocking progress animation: the dots grow while the stored address is deleted.
void OnDeleteButtonClicked() {
  for (int pass = 0; pass < kPasses; ++pass) {
    WriteProperty(kStatus, Caption, std::string(kResetting));
    for (int step = 0; step < kStepsPerPass; ++step) {
      WriteProperty(kStatus, Caption, ReadText(kStatus, Caption) + ".");
      SleepMilliseconds(kStepMilliseconds);
      // Passing no value deletes the key. Once one of the 18 calls (3 passes of 6 steps) has
      // succeeded, the later ones find nothing to change and write nothing.
      WriteIniValue(kAddressFile, kAddressSection, kAddressKey);
    }
  }
  WriteProperty(kStatus, Caption, std::string(kDeleted));
  SleepMilliseconds(kClosingMilliseconds);
  WriteProperty(kStatus, Caption, std::string());
}

}  // namespace tembrix
