#pragma once
// Where the program keeps its settings between runs: MainWindow's size and the added address.

#include <string_view>

namespace tembrix {

inline constexpr std::string_view kWidthFile = "c:\\Quorvel宽度.ini";
inline constexpr std::string_view kHeightFile = "c:\\Quorvel高度.ini";
inline constexpr std::string_view kSizeSection = "配置";
inline constexpr std::string_view kWidthKey = "宽度";
inline constexpr std::string_view kHeightKey = "高度";
inline constexpr std::string_view kAddressFile = "C:\\Test.txt";
inline constexpr std::string_view kAddressSection = "y";
inline constexpr std::string_view kAddressKey = "x";

}  // namespace tembrix
