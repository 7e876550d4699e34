/*
 * Finds the neighbouring zoom step by binary search, so kZoomSteps must stay in ascending order.
 */
#include "browser/zoom_steps.h"

#include <algorithm>

namespace tembrix::browser {

int ZoomedIn(int percent) {
  const auto above = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), percent);
  return above == kZoomSteps.end() ? kZoomSteps.back() : *above;
}

int ZoomedOut(int percent) {
  // An equal step is found itself, so 100 gives 90, while 105 gives 100.
  const auto atOrAbove = std::lower_bound(kZoomSteps.begin(), kZoomSteps.end(), percent);
  return atOrAbove == kZoomSteps.begin() ? kZoomSteps.front() : *(atOrAbove - 1);
}

}  // namespace tembrix::browser
