#pragma once
// The steps of a page's zoom, as browsers offer them, in percent of the box's own text size (its
// definition's FontSize): every run starts at 100, and Ctrl+0 goes back there.

#include <array>

namespace tembrix::browser {

inline constexpr std::array<int, 13> kZoomSteps{30,  50,  67,  80,  90,  100, 110,
                                                125, 150, 175, 200, 250, 300};
inline constexpr int kUnzoomed = 100;

// The next step above or below `percent`; the largest or smallest step stays where it is.
int ZoomedIn(int percent);
int ZoomedOut(int percent);

}  // namespace tembrix::browser
