#pragma once
// The names of the controls that the handlers address, and the panel's preset sites: one row
// each gives the button's name, its caption and the address it opens.

#include <array>
#include <string>
#include <string_view>

namespace tembrix {

// MainWindow
inline constexpr std::string_view kBrowserBox = "超文本浏览框_视频";

// NoticeWindow
inline constexpr std::string_view kPanelCheckBox = "选择框1";
inline constexpr std::string_view kAcceptCheckBox = "选择框_同意";
inline constexpr std::string_view kNoticeText = "透明标签_内容";
inline constexpr std::string_view kNoticeTitle = "透明标签_注意事项";

// ToolWindow
inline constexpr std::string_view kStatusLabel = "透明标签_初始化";
inline constexpr std::string_view kDeleteButton = "按钮2";
inline constexpr std::string_view kAddButton = "按钮1";
inline constexpr std::string_view kAddressBox = "编辑框_地址";
inline constexpr std::string_view kCloseButton = "按钮_关闭";
inline constexpr std::string_view kTipButton = "按钮_提示";
inline constexpr std::string_view kRefreshButton = "按钮_刷新";

struct PresetSite {
  std::string_view button;
  std::string_view caption;
  std::string_view address;
  int top;  // the button's place in the panel's column
};

inline constexpr std::array<PresetSite, 5> kPresetSites{{
    {"按钮_院线一", "哔哩哔哩", "https://www.bilibili.com/", 32},
    {"按钮_院线二", "B站备用", "https://m.bilibili.com/", 62},
    {"按钮_广告院线", "爱奇艺", "https://www.iqiyi.com/", 92},
    {"按钮_F2院线", "优酷", "https://www.youku.com/", 122},
    {"按钮_s4院线", "腾讯视频", "https://v.qq.com/", 152},
}};

// The preset whose address the panel's edit box starts with.
inline constexpr const PresetSite& kEditBoxPreset = kPresetSites[4];

// The name under which a preset button's Clicked handler is bound.
inline std::string PresetHandlerName(const PresetSite& site) {
  return "OnPresetButtonClicked(" + std::string(site.button) + ")";
}

}  // namespace tembrix
