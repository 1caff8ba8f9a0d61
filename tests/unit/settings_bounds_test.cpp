// Stored placements at the ends of the int range: a settings file may hold any number.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "config/settings_file.h"
#include "support/files.h"

namespace lanspotter::test {
namespace {

constexpr DesktopRect kDesktop{0, 0, 1920, 1080};

TEST(SettingsBounds, ExtremePlacementsEndOnTheDesktopWithoutOverflow) {
  struct Case {
    WindowPlacement in, expected;
  };
  const Case cases[] = {
      // Wider than any desktop: pushed left past it, then back to left + 10.
      {{100, 100, INT_MAX, 480, 0}, {10, 100, INT_MAX, 480, 0}},
      {{100, 100, 640, INT_MAX, 0}, {100, 10, 640, INT_MAX, 0}},
      {{INT_MAX, INT_MAX, 600, 400, 2}, {1300, 580, 600, 400, 2}},
      {{INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0}, {10, 10, INT_MAX, INT_MAX, 0}},
      // Negative sizes: the right and bottom edges lie left of and above the position.
      {{0, 0, INT_MIN, INT_MIN, 0}, {0, 0, INT_MIN, INT_MIN, 0}},
      {{INT_MAX, INT_MAX, -10, -10, 0}, {1910, 990, -10, -10, 0}},
  };
  for (const Case& c : cases) {
    const WindowPlacement out = KeepOnDesktop(c.in, kDesktop);
    EXPECT_EQ(out, c.expected) << "from " << c.in.Left << "," << c.in.Top << " " << c.in.Width
                               << "x" << c.in.Height << " got " << out.Left << "," << out.Top;
  }
}

TEST(SettingsBounds, AFileWithTheLargestWidthReadsOntoTheDesktop) {
  const TempDir dir("bounds");
  const std::filesystem::path path = dir / "lanspotter.ini";
  WriteAll(path, "[gui]\npos=1\nmove=1\nleft=100\ntop=50\nwidth=2147483647\nheight=400\n");
  const WindowPlacement placement =
      ReadSettings(path.string(), WindowPlacement{}, kDesktop).placement;
  EXPECT_EQ(placement, (WindowPlacement{10, 50, INT_MAX, 400, 0}));
}

}  // namespace
}  // namespace lanspotter::test
