#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/history_output.h"
#include "cli/history_since.h"
#include "cli/scan_options.h"
#include "fleet/event_details.h"

namespace lanspotter::cli {
namespace {

TEST(HistorySince, ReadsDaysHoursAndUtcDates) {
  struct Case {
    const char* text;
    std::optional<HistorySince> since;
  };
  const std::vector<Case> cases = {
      {"7d", HistorySince{7 * 86'400, true}},
      {"12h", HistorySince{12 * 3'600, true}},
      {"0d", HistorySince{0, true}},
      {"2026-12-01", HistorySince{1'796'083'200, false}},
      {"2024-02-29", HistorySince{1'709'164'800, false}},
      {"2026-02-29", std::nullopt},
      {"2026-13-01", std::nullopt},
      {"2026-1-01", std::nullopt},
      {"d", std::nullopt},
      {"-7d", std::nullopt},
      {"7w", std::nullopt},
      {"99999d", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseSince(c.text), c.since) << c.text;
  }
  EXPECT_EQ(HistorySince(7 * 86'400, true).From(1'000'000'000), 1'000'000'000 - 7 * 86'400);
}

TEST(HistoryOptions, GoWithTheModeTheyBelongTo) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--history", "h.db"}, ""},
      {{"--history", "h.db", "--since", "7d", "--device", "10.0.0.1", "--format", "json"}, ""},
      {{"--watch", "--history", "h.db", "--keep-days", "30"}, ""},
      {{"--history", "h.db", "--keep-days", "30"}, "--keep-days needs --watch --history FILE"},
      {{"--watch", "--keep-days", "30"}, "--keep-days needs --watch --history FILE"},
      {{"--watch", "--history", "h.db", "--since", "7d"},
       "--since and --device need --history FILE without --watch"},
      {{"--device", "10.0.0.1"}, "--since and --device need --history FILE without --watch"},
      {{"--history", "h.db", "--seconds", "5"},
       "--history FILE without --watch reads the history: it does not scan"},
      {{"--history", ""}, "--history needs a file name"},
      {{"--history", "h.db", "--since", "yesterday"},
       "--since needs days (7d), hours (12h) or a date (2026-12-01), not \"yesterday\""},
      {{"--watch", "--history", "h.db", "--keep-days", "0"},
       "--keep-days needs a whole number of days from 1 to 3650, not \"0\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseScanOptions(c.args).error, c.error) << c.args.front() << " " << c.args.back();
  }
  const ScanOptions read =
      ParseScanOptions({"--history=h.db", "--device=AA-BB-CC-00-00-01"}).options;
  EXPECT_EQ(read.history, "h.db");
  EXPECT_EQ(read.historyDevice, "AA-BB-CC-00-00-01");
  EXPECT_EQ(ParseScanOptions({"--watch", "--history", "h.db"}).options.keepDays, 90);
}

FleetEvent Changed() {
  FleetEvent e;
  e.kind = FleetEventKind::Changed;
  e.timeUtc = 1'796'083'200 + 3661;
  e.ip = "10.0.0.1";
  e.mac = "aa:bb:cc:00:00:01";
  e.hostname = "\x1b]0;owned\x07";
  e.deviceType = "=cmd";
  e.changed = {{"hostname", "rx-roof", "\x1b]0;owned\x07"}, {"software_version", "1.0", "1.1"}};
  return e;
}

TEST(HistoryOutput, EachFormatShowsTheEventAndNoTerminalControl) {
  const FleetEvent e = Changed();
  const std::string json = FormatHistoryLine(OutputFormat::Json, e);
  EXPECT_EQ(nlohmann::json::parse(json),
            nlohmann::json::parse(R"({"event":"changed","time":"2026-12-01T01:01:01Z",
      "ip":"10.0.0.1","mac":"aa:bb:cc:00:00:01","hostname":"\u001b]0;owned\u0007",
      "device_type":"=cmd","changed":{"hostname":{"old":"rx-roof","new":"\u001b]0;owned\u0007"},
      "software_version":{"old":"1.0","new":"1.1"}}})"));
  EXPECT_EQ(FormatHistoryLine(OutputFormat::Csv, e),
            "changed,2026-12-01T01:01:01Z,10.0.0.1,aa:bb:cc:00:00:01,\\x1b]0;owned\\x07,'=cmd,,,"
            "hostname: rx-roof -> \\x1b]0;owned\\x07; software_version: 1.0 -> 1.1\r\n");
  const std::string row = FormatHistoryLine(OutputFormat::Table, e);
  EXPECT_EQ(row.rfind("2026-12-01T01:01:01Z  changed    10.0.0.1         aa:bb:cc:00:00:01", 0), 0u)
      << row;
  EXPECT_EQ(row.find('\x1b'), std::string::npos) << row;

  FleetEvent moved = e;
  moved.kind = FleetEventKind::Moved;
  moved.changed.clear();
  moved.from = "10.0.0.7";
  const auto movedJson = nlohmann::json::parse(FormatHistoryLine(OutputFormat::Json, moved));
  EXPECT_EQ(movedJson["from"], "10.0.0.7");
  EXPECT_FALSE(movedJson.contains("changed"));
  FleetEvent back = moved;
  back.kind = FleetEventKind::Back;
  back.from.clear();
  back.silentFor = 3725;
  EXPECT_NE(FormatHistoryLine(OutputFormat::Table, back).find("silent for 1h 2m"),
            std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(FormatHistoryLine(OutputFormat::Json, back))["silent_for"], 3725);
}

TEST(HistoryOutput, DurationsInTheirLargestUnits) {
  EXPECT_EQ(DurationText(0), "0s");
  EXPECT_EQ(DurationText(45), "45s");
  EXPECT_EQ(DurationText(125), "2m 5s");
  EXPECT_EQ(DurationText(3 * 3600), "3h 0m");
  EXPECT_EQ(DurationText(2 * 86'400 + 4 * 3600 + 59), "2d 4h");
}

}  // namespace
}  // namespace lanspotter::cli
