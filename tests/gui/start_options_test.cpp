#include "gui/start_options.h"

#include <gtest/gtest.h>

namespace lanspotter {
namespace {

TEST(StartOptionsParsing, OneDashExactTwoDashesWithValueCaseSensitive) {
  const struct {
    std::vector<std::string> arguments;
    bool fr24;
    bool debug;
  } cases[] = {
      {{}, false, false},
      {{"-EnableFr24"}, true, false},
      {{"--EnableFr24"}, true, false},
      {{"--EnableFr24=yes"}, true, false},
      {{"--EnableFr24="}, true, false},
      {{"-EnableFr24=yes"}, false, false},
      {{"--enablefr24"}, false, false},
      {{"-enablefr24"}, false, false},
      {{"EnableFr24"}, false, false},
      {{"---EnableFr24"}, false, false},
      {{"--EnableFr24x"}, false, false},
      {{"-DebugMode"}, false, true},
      {{"--DebugMode=1"}, false, true},
      {{"--debugmode"}, false, false},
      {{"file.txt", "--DebugMode", "-x", "-EnableFr24"}, true, true},
      {{"--EnableFr24=--DebugMode"}, true, false},
  };
  for (const auto& c : cases) {
    const StartOptions options = ParseStartOptions(c.arguments);
    std::string shown;
    for (const std::string& argument : c.arguments) {
      shown += argument + " ";
    }
    EXPECT_EQ(options.EnableFr24, c.fr24) << shown;
    EXPECT_EQ(options.DebugMode, c.debug) << shown;
  }
}

}  // namespace
}  // namespace lanspotter
