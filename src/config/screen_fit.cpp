#include "config/screen_fit.h"

#include <algorithm>
#include <cstdint>

namespace lanspotter {

namespace {

// One axis: the start and length inside [areaStart, areaStart + areaLength). The stored
// numbers may be anything an int holds, so the sums are taken in 64 bits.
void FitAxis(int& start, int& length, int areaStart, int areaLength) {
  using Wide = std::int64_t;
  const Wide span = std::max(Wide{areaLength}, Wide{1});
  const Wide fitted = std::clamp(Wide{length}, Wide{1}, span);
  const Wide lowest = areaStart;
  const Wide highest = lowest + span - fitted;
  start = static_cast<int>(std::clamp(Wide{start}, lowest, highest));
  length = static_cast<int>(fitted);
}

}  // namespace

WindowPlacement FitInside(WindowPlacement placement, const DesktopRect& area) {
  FitAxis(placement.Left, placement.Width, area.Left, area.Width);
  FitAxis(placement.Top, placement.Height, area.Top, area.Height);
  return placement;
}

}  // namespace lanspotter
