#pragma once
// The preset sites of the panel's buttons: caption and address, top to bottom.

#include <array>
#include <string_view>

namespace tembrix {

struct PresetSite {
  std::string_view button;
  std::string_view caption;
  std::string_view address;
};

inline constexpr std::array<PresetSite, 5> kPresetSites{{
    {"按钮_院线一", "哔哩哔哩", "https://www.bilibili.com/"},
    {"按钮_院线二", "B站备用", "https://m.bilibili.com/"},
    {"按钮_广告院线", "爱奇艺", "https://www.iqiyi.com/"},
    {"按钮_F2院线", "优酷", "https://www.youku.com/"},
    {"按钮_s4院线", "腾讯视频", "https://v.qq.com/"},
}};

// The preset whose address the panel's edit box starts with.
inline constexpr const PresetSite& kEditBoxPreset = kPresetSites[4];

constexpr const PresetSite& PresetOf(std::string_view button) {
  for (const PresetSite& site : kPresetSites) {
    if (site.button == button) return site;
  }
  return kPresetSites[0];
}

}  // namespace tembrix
