// The tests' reader of event log lines, against lines the log itself writes and lines it
// never writes.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "diag/event_log.h"
#include "support/log_line.h"

namespace lanspotter::test {
namespace {

std::tm At(int hour, int minute, int second) {
  std::tm t{};
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(ParseLogLine, TakesApartWhatTheLogWrites) {
  const ParsedLogLine cases[] = {
      {"093015", 'i', "platform", "win64"},
      {"000005", 'e', "ping", ""},
      {"235959", 'w', "UDPServer", "3 datagrams lost: the receive queue was full"},
      {"120000", 'b', "Dump", "1, a\r\nb: c"},
      {"010203", 'i', "Update", "Update: No new version found"},
      {"010203", 'g', "", "no tag"},
      {"010203", 'i', "RX", "10.0.0.1: \"] x: [e] y\""},
  };
  for (const ParsedLogLine& c : cases) {
    const int hour = std::stoi(c.time.substr(0, 2));
    const int minute = std::stoi(c.time.substr(2, 2));
    const int second = std::stoi(c.time.substr(4, 2));
    const std::string line = FormatLogLine(At(hour, minute, second), c.level, c.tag, c.text);
    SCOPED_TRACE(line);
    EXPECT_EQ(ParseLogLine(line), c);
    EXPECT_EQ(WithoutTime(line), line.substr(line.find(' ') + 1));
    EXPECT_EQ(c.Untimed(), WithoutTime(line));
  }
}

TEST(ParseLogLine, RefusesWhatIsNoLogLine) {
  const std::string cases[] = {
      "",
      "093015",
      "093015 [i] ",
      "093015 [i] platform",          // no ": " after the tag
      "093015 [i] platform:win64",    // no space after the colon
      "93015 [i] platform: win64",    // five digits
      "0930150 [i] platform: win64",  // seven digits
      "09x015 [i] platform: win64",
      "243015 [i] platform: win64",  // no such hour
      "096015 [i] platform: win64",  // no such minute
      "093061 [i] platform: win64",  // no such second
      "093015 (i) platform: win64",
      "093015 [ii] platform: win64",
      "093015 [] platform: win64",
      "093015 [i]platform: win64",
      "093015  [i] platform: win64",
      " 093015 [i] platform: win64",
      "[i] platform: win64",  // already without its time
      "lanspotter-scan: update check failed: cannot connect",
  };
  for (const std::string& line : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(ParseLogLine(line), std::nullopt);
    EXPECT_EQ(WithoutTime(line), line);
  }
}

TEST(ParseLogLine, ReadsTheLogLinesOfAnOutputAndCountsThem) {
  const std::string output =
      "093015 [i] ping: 255.255.255.255r \n"
      "note: not a log line\n"
      "093016 [i] RX: 10.0.0.1: \"A\"\n"
      "093016 [i] RX: 10.0.0.2: \"B\"\n"
      "093017 [e] RX: 10.0.0.1: odd\n"
      "093017 [i] RXX: 10.0.0.1: \"C\"\n"
      "093018 [i] RX: 10.0.0.1: \"D\"";  // the last line without its line end
  const std::vector<ParsedLogLine> lines = ParseLogLines(output);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], (ParsedLogLine{"093015", 'i', "ping", "255.255.255.255r "}));
  EXPECT_EQ(lines[5], (ParsedLogLine{"093018", 'i', "RX", "10.0.0.1: \"D\""}));
  const struct {
    char level;
    std::string tag, start;
    std::size_t count;
  } counts[] = {
      {'i', "RX", "", 3},  {'i', "RX", "10.0.0.1: ", 2}, {'e', "RX", "10.0.0.1: ", 1},
      {'i', "RXX", "", 1}, {'i', "ping", "255.", 1},     {'w', "RX", "", 0},
      {'i', "R", "", 0},   {'i', "RX", "10.0.0.3", 0},
  };
  for (const auto& c : counts) {
    SCOPED_TRACE(std::string(1, c.level) + " " + c.tag + " " + c.start);
    EXPECT_EQ(CountLogLines(output, c.level, c.tag, c.start), c.count);
  }
  EXPECT_TRUE(ParseLogLines("").empty());
}

}  // namespace
}  // namespace lanspotter::test
