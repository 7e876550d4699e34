#pragma once
// The program's three windows: their definitions and the names of their controls.

#include <string_view>
#include <vector>

#include "ui/definitions.h"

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

// The definitions of MainWindow, NoticeWindow and ToolWindow, in that order, with their
// handlers bound.
std::vector<WindowDefinition> ProgramWindows();

}  // namespace tembrix
