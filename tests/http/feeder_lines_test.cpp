// The field rules of the feeder probe, without HTTP: index-page lines into a record, and the
// first-match helper behind them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/feeder_probe.h"

namespace lanspotter::test {
namespace {

struct IndexCase {
  const char* name;
  std::vector<std::string> lines;
  std::string uptime;
  std::string temperature;
  std::string version;  // the status page gave "1.2.3"
};

void PrintTo(const IndexCase& c, std::ostream* os) {
  *os << c.name;
}

class IndexLines : public ::testing::TestWithParam<IndexCase> {};

TEST_P(IndexLines, GiveTheFields) {
  const IndexCase& c = GetParam();
  DeviceRecord receiver;
  receiver.SoftwareVersion = "1.2.3";
  for (const std::string& line : c.lines) {
    ScanIndexLine(line, receiver);
  }
  EXPECT_EQ(receiver.Uptime, c.uptime);
  EXPECT_EQ(receiver.Temperature, c.temperature);
  EXPECT_EQ(receiver.SoftwareVersion, c.version);
  EXPECT_EQ(receiver.MACAddress, "");
  EXPECT_EQ(receiver.Hostname, "");
}

const std::string kLongDigits(300000, '7');
// A megabyte of markup without a digit.
std::string Filler() {
  std::string filler;
  while (filler.size() < 1024 * 1024) {
    filler += "<div class=\"row\"><span>status</span></div>";
  }
  return filler;
}
const std::string kFiller = Filler();

INSTANTIATE_TEST_SUITE_P(
    Feeder, IndexLines,
    ::testing::Values(
        IndexCase{"Uptime", {"UPTIME: 3 days 04:05"}, "3d 04:05", "", "1.2.3"},
        IndexCase{"UptimeLowerCase", {"uptime: 3 days 04:05"}, "", "", "1.2.3"},
        IndexCase{"UptimeLastPiece", {"SYS UPTIME: up: 5 days 01:00"}, "5d 01:00", "", "1.2.3"},
        IndexCase{"UptimeEveryDays", {"UPTIME: 1 days 2 days 3"}, "1d 2d 3", "", "1.2.3"},
        IndexCase{"UptimeDaysAtEnd", {"UPTIME: 1 days"}, "1 days", "", "1.2.3"},
        IndexCase{"UptimeNothingAfterSeparator", {"UPTIME: "}, "UPTIME", "", "1.2.3"},
        IndexCase{"UptimeWithoutSeparator", {"UPTIME 2 days 1"}, "UPTIME 2d 1", "", "1.2.3"},
        IndexCase{"Temperature", {"TEMPERATURE: 48.3 C"}, "", "48.3", "1.2.3"},
        IndexCase{"TemperatureNegative", {"TEMPERATURE: -5"}, "", "-5", "1.2.3"},
        IndexCase{"TemperaturePlusPoint", {"TEMPERATURE: +.5"}, "", "+.5", "1.2.3"},
        IndexCase{"TemperatureTrailingPoint", {"TEMPERATURE: 3."}, "", "3", "1.2.3"},
        IndexCase{"TemperatureLeftmost", {"CPU2 TEMPERATURE: 40"}, "", "2", "1.2.3"},
        IndexCase{"TemperatureNoNumber", {"TEMPERATURE: n/a"}, "", "", "1.2.3"},
        IndexCase{"TemperatureLowerCase", {"temperature: 40"}, "", "", "1.2.3"},
        IndexCase{"Firmware", {"F/W VERSION: 1.0.5"}, "", "", "1.2.3  (1)"},
        IndexCase{"FirmwareNoNumber", {"F/W VERSION: beta"}, "", "", "1.2.3  ()"},
        IndexCase{"FirmwareTwice", {"F/W VERSION: 7", "F/W VERSION: 8"}, "", "", "1.2.3  (7)  (8)"},
        IndexCase{
            "LaterLinesOverwrite",
            {"TEMPERATURE: 40", "UPTIME: 1 days 00:00", "TEMPERATURE: n/a", "UPTIME: 2 days 00:00"},
            "2d 00:00",
            "",
            "1.2.3"},
        IndexCase{"AllTestsOnOneLine",
                  {"F/W VERSION 9 TEMPERATURE 41 UPTIME: 2 days 1"},
                  "2d 1",
                  "9",
                  "1.2.3  (9)"},
        IndexCase{"OtherLines", {"<html>", "", "SERIAL: 123"}, "", "", "1.2.3"},
        // A run of digits that would overflow a recursive matcher is taken whole.
        IndexCase{"HugeNumber", {"TEMPERATURE: " + kLongDigits}, "", kLongDigits, "1.2.3"},
        // A page without line breaks: the values stand far past its first kilobyte.
        IndexCase{"OneLinePageOfAMegabyte",
                  {kFiller + "TEMPERATURE: 48.3 C", kFiller + "F/W VERSION: 1.0.5"},
                  "",
                  "48.3",
                  "1.2.3  (1)"}),
    [](const auto& param) { return std::string(param.param.name); });

struct MatchCase {
  std::string text;
  std::string_view pattern;
  std::string match;
};

void PrintTo(const MatchCase& c, std::ostream* os) {
  *os << c.pattern << " in \"" << c.text.substr(0, 40) << "\"";
}

class FirstMatchTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(FirstMatchTable, TakesTheLeftmostMatch) {
  EXPECT_EQ(FirstMatch(GetParam().text, GetParam().pattern), GetParam().match);
}

constexpr std::string_view kNumber = kTemperaturePattern;
constexpr std::string_view kDigits = kFirmwarePattern;

// What an ECMAScript regular expression search gives for the same text.
INSTANTIATE_TEST_SUITE_P(
    Feeder, FirstMatchTable,
    ::testing::Values(MatchCase{"a 12 b 345", kDigits, "12"}, MatchCase{"none", kDigits, ""},
                      MatchCase{"", kDigits, ""}, MatchCase{"v1.0.5", kDigits, "1"},
                      MatchCase{"\xb2\xb3 \xd9\xa3 x", kDigits, ""},
                      MatchCase{"x-0.25y", kNumber, "-0.25"}, MatchCase{"v1.2.3", kNumber, "1.2"},
                      MatchCase{"+.5", kNumber, "+.5"}, MatchCase{"1.", kNumber, "1"},
                      MatchCase{".", kNumber, ""}, MatchCase{"-", kNumber, ""},
                      MatchCase{"+", kNumber, ""}, MatchCase{"", kNumber, ""},
                      MatchCase{"1.2.3", kNumber, "1.2"}, MatchCase{"--5", kNumber, "-5"},
                      MatchCase{"+-3", kNumber, "-3"}, MatchCase{"-.-5", kNumber, "-5"},
                      MatchCase{"..5", kNumber, ".5"}, MatchCase{"1..2", kNumber, "1"},
                      MatchCase{"-.5x", kNumber, "-.5"}, MatchCase{"5-", kNumber, "5"},
                      MatchCase{"007.50", kNumber, "007.50"}, MatchCase{"1e5", kNumber, "1"},
                      MatchCase{"3.x", kNumber, "3"}, MatchCase{"a-b 1", kNumber, "1"},
                      MatchCase{std::string("\0-7", 3), kNumber, "-7"},
                      MatchCase{std::string(5000, '.') + "9", kNumber, ".9"},
                      MatchCase{std::string(5000, '-') + "9", kNumber, "-9"}));

TEST(FirstMatch, OtherPatternsAreRefused) {
  EXPECT_THROW(FirstMatch("12", "[0-9]+"), std::invalid_argument);
}

}  // namespace
}  // namespace lanspotter::test
