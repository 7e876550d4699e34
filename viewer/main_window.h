#pragma once
// MainWindow's handlers: the consent gate before anything else, then the stored size and
// address; the browser box kept fitted and the site panel kept docked; the size saved at the end.

#include <string_view>

namespace tembrix {

// Where the size and the added address are kept between runs.
inline constexpr std::string_view kWidthFile = "c:\\Quorvel宽度.ini";
inline constexpr std::string_view kHeightFile = "c:\\Quorvel高度.ini";
inline constexpr std::string_view kSizeSection = "配置";
inline constexpr std::string_view kWidthKey = "宽度";
inline constexpr std::string_view kHeightKey = "高度";
inline constexpr std::string_view kAddressFile = "C:\\Test.txt";
inline constexpr std::string_view kAddressSection = "y";
inline constexpr std::string_view kAddressKey = "x";

void OnMainWindowCreated();
void OnMainWindowSizeChanged();
void OnMainWindowPositionChanged();
void OnMainWindowWillBeDestroyed();

}  // namespace tembrix
