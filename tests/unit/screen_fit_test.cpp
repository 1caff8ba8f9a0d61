// A window placement fitted into a screen's available geometry.
#include <gtest/gtest.h>

#include <climits>

#include "config/screen_fit.h"

namespace lanspotter::test {
namespace {

TEST(ScreenFit, PlacementsEndInsideTheAvailableArea) {
  // A 1920x1080 screen whose bottom 40 pixels hold a panel.
  constexpr DesktopRect kArea{0, 0, 1920, 1040};
  // The left screen of two: negative positions belong to it.
  constexpr DesktopRect kLeftArea{-1024, 200, 1024, 768};
  struct Case {
    const char* what;
    WindowPlacement in;
    DesktopRect area;
    WindowPlacement expected;
  };
  const Case cases[] = {
      {"inside: unchanged", {100, 100, 800, 600, 0}, kArea, {100, 100, 800, 600, 0}},
      {"exactly the area", {0, 0, 1920, 1040, 0}, kArea, {0, 0, 1920, 1040, 0}},
      {"eight pixels too wide", {0, 50, 1928, 600, 0}, kArea, {0, 50, 1920, 600, 0}},
      {"too wide further right", {300, 50, 2146, 600, 0}, kArea, {0, 50, 1920, 600, 0}},
      {"right edge out: moved left", {1500, 50, 800, 600, 0}, kArea, {1120, 50, 800, 600, 0}},
      {"left edge out: moved right", {-50, 50, 800, 600, 0}, kArea, {0, 50, 800, 600, 0}},
      {"under the panel: moved up", {100, 900, 800, 600, 0}, kArea, {100, 440, 800, 600, 0}},
      {"taller than the area", {100, -20, 800, 1200, 0}, kArea, {100, 0, 800, 1040, 0}},
      {"state is kept", {100, 100, 3000, 600, 2}, kArea, {0, 100, 1920, 600, 2}},
      {"left screen, inside", {-900, 300, 400, 300, 0}, kLeftArea, {-900, 300, 400, 300, 0}},
      {"left screen, too wide", {-900, 300, 2000, 300, 0}, kLeftArea, {-1024, 300, 1024, 300, 0}},
      {"left screen, above", {-900, 0, 400, 300, 0}, kLeftArea, {-900, 200, 400, 300, 0}},
      {"largest numbers", {INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0}, kArea, {0, 0, 1920, 1040, 0}},
      {"smallest numbers", {INT_MIN, INT_MIN, INT_MIN, INT_MIN, 0}, kArea, {0, 0, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    const WindowPlacement out = FitInside(c.in, c.area);
    EXPECT_EQ(out, c.expected) << c.what << ": got " << out.Left << "," << out.Top << " "
                               << out.Width << "x" << out.Height;
  }
}

}  // namespace
}  // namespace lanspotter::test
