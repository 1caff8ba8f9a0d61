#include "gui/start_options.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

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

// The environment a case of MissingDisplayMessage sees.
std::map<std::string, std::string> gEnvironment;

const char* CaseEnvironment(const char* name) {
  const auto found = gEnvironment.find(name);
  return found == gEnvironment.end() ? nullptr : found->second.c_str();
}

TEST(StartOptionsParsing, WithoutAnyDisplayTheWindowSaysSoUnlessAPlatformIsChosen) {
  const struct {
    std::map<std::string, std::string> environment;
    std::vector<std::string> arguments;
    bool missing;
  } cases[] = {
      {{}, {}, true},
      {{{"HOME", "/root"}, {"PATH", "/usr/bin"}}, {"-DebugMode"}, true},
      {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, {}, true},
      {{{"DISPLAY", ":0"}}, {}, false},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, {}, false},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, {}, false},
      {{{"QT_QPA_PLATFORM", "xcb"}}, {}, false},
      {{}, {"-platform", "offscreen"}, false},
      {{}, {"--platform", "offscreen"}, false},
      {{}, {"-platformx"}, true},
  };
  for (const auto& c : cases) {
    gEnvironment = c.environment;
    const std::string message = MissingDisplayMessage(c.arguments, &CaseEnvironment);
    if (c.missing) {
      EXPECT_EQ(message.rfind("LanSpotter needs a display: ", 0), 0u) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << "one line";
    } else {
      EXPECT_EQ(message, "");
    }
  }
  gEnvironment.clear();
}

}  // namespace
}  // namespace lanspotter
