#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "agent/web_security.h"
#include "cli/device_output.h"
#include "cli/scan_options.h"
#include "cli/scanner.h"
#include "cli/update_command.h"
#include "discovery/device_changes.h"
#include "support/devices.h"

namespace lanspotter::test {
namespace {

using cli::OutputFormat;

// The latest answer of a listed device, 2026-12-17T16:53:19Z; the local stamp is far from it.
constexpr std::int64_t kAnswered = 1'797'526'399;

// A listed device: uptime and temperature only when given.
DeviceRecord Listed(std::string ip, std::string type, std::string host, std::string uptime = "",
                    std::string temperature = "") {
  DeviceRecord r = Device(std::move(ip), std::move(type), std::move(host), "1.0", "AA:BB",
                          std::move(uptime), std::move(temperature));
  r.LastSeen = 7;
  r.LastSeenUtc = kAnswered;
  return r;
}

TEST(ScanOptions, ParsesWhatTheUsageSays) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // a part of the message, empty when the arguments are fine
    int seconds = 3;
    int settleMs = cli::kDefaultSettleMs;
    OutputFormat format = OutputFormat::Table;
    bool watch = false;
  };
  const Case cases[] = {
      {{}, ""},
      {{"--seconds", "12", "--format", "json"}, "", 12, cli::kDefaultSettleMs, OutputFormat::Json},
      {{"--seconds=0", "--format=csv", "--log", "--fr24"},
       "",
       0,
       cli::kDefaultSettleMs,
       OutputFormat::Csv},
      {{"--seconds", "86400"}, "", 86400},
      {{"--settle", "0"}, "", 3, 0},
      {{"--settle=2500", "--seconds", "30"}, "", 30, 2500},
      {{"--settle", "86400000"}, "", 3, 86400000},
      {{"--watch"}, "", 3, cli::kDefaultSettleMs, OutputFormat::Table, true},
      {{"--format", "json", "--watch", "--fr24", "--log"},
       "",
       3,
       cli::kDefaultSettleMs,
       OutputFormat::Json,
       true},
      {{"--seconds", "-1"}, "--seconds needs a whole number"},
      {{"--seconds", "3x"}, "--seconds needs a whole number"},
      {{"--seconds", "86401"}, "--seconds needs a whole number"},
      {{"--seconds"}, "option --seconds needs a value"},
      {{"--settle"}, "option --settle needs a value"},
      {{"--settle", "-5"}, "--settle needs a whole number of milliseconds"},
      {{"--settle", "0.5"}, "--settle needs a whole number of milliseconds"},
      {{"--settle", "86400001"}, "--settle needs a whole number of milliseconds"},
      {{"--settle", ""}, "--settle needs a whole number of milliseconds"},
      {{"--watch=yes"}, "option --watch takes no value"},
      {{"--watch", "--seconds", "5"}, "--watch runs until it is stopped"},
      {{"--settle", "100", "--watch"}, "--watch runs until it is stopped"},
      {{"--watch", "--check-update"}, "--watch and --check-update do not go together"},
      {{"--format", "xml"}, "--format is table, csv or json"},
      {{"--log=yes"}, "option --log takes no value"},
      {{"--bogus"}, "unknown argument"},
      {{"scan"}, "unknown argument"},
      {{"--watch", "--web-config", "web.yml"}, "--web-config needs --metrics"},
      {{"--watch", "--metrics", "15193", "--web-config="}, "--web-config needs a file name"},
      {{"--watch", "--metrics", "15193", "--web-config"}, "option --web-config needs a value"},
  };
  for (const auto& c : cases) {
    const auto parsed = cli::ParseScanOptions(c.args);
    const std::string where = ::testing::PrintToString(c.args);
    if (!c.error.empty()) {
      EXPECT_NE(parsed.error.find(c.error), std::string::npos) << where << ": " << parsed.error;
      continue;
    }
    EXPECT_EQ(parsed.error, "") << where;
    EXPECT_EQ(parsed.options.seconds, c.seconds) << where;
    EXPECT_EQ(parsed.options.settleMs, c.settleMs) << where;
    EXPECT_EQ(parsed.options.format, c.format) << where;
    EXPECT_EQ(parsed.options.watch, c.watch) << where;
  }
  const auto web =
      cli::ParseScanOptions({"--watch", "--metrics", "15193", "--web-config", "/etc/web.yml"});
  EXPECT_EQ(web.error, "");
  EXPECT_EQ(web.options.webConfigFile, "/etc/web.yml");
  const auto file = cli::ParseScanOptions({"--interfaces", "/tmp/x", "--fr24", "--log"});
  EXPECT_EQ(file.options.interfacesFile, "/tmp/x");
  EXPECT_TRUE(file.options.fr24);
  EXPECT_TRUE(file.options.log);
}

// main reads the --web-config file before anything starts and ends with its reason; a build
// without TLS (Windows) refuses every file and says so.
TEST(ScanOptions, AWebConfigThatCannotBeUsedIsRefusedWithItsReason) {
  const auto loaded = agent::LoadWebSecurity("/nonexistent/web.yml");
  EXPECT_EQ(loaded.security, nullptr);
#ifdef _WIN32
  EXPECT_EQ(loaded.error.rfind("this build has no TLS and no basic auth", 0), 0u) << loaded.error;
#else
  EXPECT_EQ(loaded.error, "cannot read it (not a regular file, or missing)");
#endif
}

TEST(ScanOptions, UsageNamesEveryOptionAndTheSettleDefault) {
  const std::string usage = cli::UsageText();
  for (const char* option :
       {"--seconds N", "--settle MS", "--watch", "--fr24", "--interfaces FILE", "--format", "--log",
        "--check-update", "--help", "--version", "--web-config FILE"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  EXPECT_NE(usage.find("(default " + std::to_string(cli::kDefaultSettleMs) + ")"),
            std::string::npos);
  // Every status the scanner ends with is explained, with the words that tell it apart.
  const std::string statuses = usage.substr(usage.find("Exit status:"));
  for (const auto& [status, meaning] : {std::pair{cli::kExitOk, "done"},
                                        std::pair{cli::kExitPortUnavailable, "could not be opened"},
                                        std::pair{cli::kExitUsage, "bad arguments"},
                                        std::pair{cli::kExitNewVersion, "newer version"},
                                        std::pair{cli::kExitCheckFailed, "could not tell"}}) {
    const std::size_t at = statuses.find(std::to_string(status) + " ");
    ASSERT_NE(at, std::string::npos) << status;
    EXPECT_NE(statuses.find(meaning, at), std::string::npos) << status;
  }
}

TEST(ScanOutput, TableAlignsColumnsAndShowsOptionalOnesOnlyWhenFilled) {
  EXPECT_EQ(cli::FormatTable({Listed("10.0.0.1", "RX", "a"), Listed("10.0.0.22", "Rx2", "bb")}),
            "Device Type  IP-Address  Hostname  Software-Version  MAC-Address\n"
            "RX           10.0.0.1    a         1.0               AA:BB\n"
            "Rx2          10.0.0.22   bb        1.0               AA:BB\n");
  const std::string withTemp = cli::FormatTable({Listed("10.0.0.1", "RX", "a", "", "41")});
  EXPECT_NE(withTemp.find("Temperature"), std::string::npos);
  EXPECT_EQ(withTemp.find("Uptime"), std::string::npos);
  // Control bytes cannot break the lines nor act on the terminal; Latin-1 bytes count as one
  // character each.
  const std::string odd = cli::FormatTable(
      {Listed("10.0.0.1", "A\nB", "\xe9t\xe9"), Listed("10.0.0.2", "\x1b[2J", "")});
  EXPECT_EQ(odd,
            "Device Type  IP-Address  Hostname  Software-Version  MAC-Address\n"
            "A\\x0aB       10.0.0.1    \xc3\xa9t\xc3\xa9       1.0               AA:BB\n"
            "\\x1b[2J      10.0.0.2              1.0               AA:BB\n");
}

// Wide characters take two columns: the columns after them still line up.
TEST(ScanOutput, TableCountsTerminalColumns) {
  EXPECT_EQ(cli::FormatTable(
                {Listed("10.0.0.1", "\u53d7\u4fe1", "a"), Listed("10.0.0.2", "e\u0301", "b")}),
            "Device Type  IP-Address  Hostname  Software-Version  MAC-Address\n"
            "\u53d7\u4fe1         10.0.0.1    a         1.0               AA:BB\n"
            "e\u0301            10.0.0.2    b         1.0               AA:BB\n");
}

// A spreadsheet evaluates a cell that begins with = + - @ (or tab, CR): such a cell starts
// with an apostrophe, a plain number stays a number.
TEST(ScanOutput, CsvCellsAreNeverFormulas) {
  struct Case {
    std::string host;
    std::string cell;
  };
  const Case cases[] = {
      {"=HYPERLINK(\"http://x.example\")", "\"'=HYPERLINK(\"\"http://x.example\"\")\""},
      {"+cmd", "'+cmd"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\r=1", "\"'\r=1\""},
      {"\t=1", "\\x09=1"},
      {"-12.5", "-12.5"},
      {"+3", "+3"},
      {"-", "'-"},
      {"rx-roof", "rx-roof"},
      {"a=b", "a=b"},
  };
  for (const Case& c : cases) {
    const std::string csv = cli::FormatCsv({Listed("10.0.0.1", "RX", c.host)});
    EXPECT_NE(csv.find("\r\n1797526399,RX,10.0.0.1," + c.cell + ",1.0,AA:BB,"), std::string::npos)
        << c.host << "\n"
        << csv;
  }
}

TEST(ScanOutput, CsvQuotesWhatNeedsIt) {
  EXPECT_EQ(cli::FormatCsv({Listed("10.0.0.1", "a,b", "say \"hi\"", "1d\r\n2")}),
            "Last Seen,Device Type,IP-Address,Hostname,Software-Version,MAC-Address,Uptime,"
            "Temperature\r\n"
            "1797526399,\"a,b\",10.0.0.1,\"say \"\"hi\"\"\",1.0,AA:BB,\"1d\r\n2\",\r\n");
}

TEST(ScanOutput, CsvWritesOutControlsButKeepsQuotedLineBreaks) {
  EXPECT_EQ(cli::FormatCsv({Listed("10.0.0.1", "\x1b]0;x\x07", std::string("a\0b\xc2\x9b", 5))}),
            "Last Seen,Device Type,IP-Address,Hostname,Software-Version,MAC-Address,Uptime,"
            "Temperature\r\n"
            "1797526399,\\x1b]0;x\\x07,10.0.0.1,a\\x00b\\u009b,1.0,AA:BB,,\r\n");
}

TEST(ScanOutput, JsonHoldsEveryFieldForAnyBytes) {
  const std::string text =
      cli::FormatJson({Listed("10.0.0.1", std::string("\xff\x00\x01\"", 4), "\xc3\xa9")});
  const auto parsed = nlohmann::json::parse(text);
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0]["LastSeen"], kAnswered);
  EXPECT_EQ(parsed[0]["LastSeenUtc"], "2026-12-17T16:53:19Z");
  EXPECT_EQ(parsed[0]["DeviceType"], std::string("\xc3\xbf\x00\x01\"", 5));
  EXPECT_EQ(parsed[0]["Hostname"], "\xc3\xa9");
  EXPECT_EQ(parsed[0]["Temperature"], "");
  EXPECT_EQ(parsed[0]["UptimeSeconds"], nullptr);
  EXPECT_EQ(parsed[0]["TemperatureCelsius"], nullptr);
  EXPECT_EQ(cli::FormatJson({}), "[]\n");
}

TEST(ScanOutput, JsonLeavesNoTerminalControlRaw) {
  const std::string text = cli::FormatJson({Listed("10.0.0.1", "\x7f\x9b", "\xc2\x9d")});
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    EXPECT_TRUE(c >= 0x20 || c == '\n') << "byte " << i;
    EXPECT_NE(c, 0x7F) << "byte " << i;
    EXPECT_FALSE(c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
        << "byte " << i;
  }
  const auto parsed = nlohmann::json::parse(text);
  // Not UTF-8, so each byte is Latin-1: DEL and U+009B.
  EXPECT_EQ(parsed[0]["DeviceType"], "\x7f\xc2\x9b");
  EXPECT_EQ(parsed[0]["Hostname"], "\xc2\x9d");
}

TEST(WatchOutput, EachChangeIsOneLineInEachFormat) {
  using Kind = DeviceChangeKind;
  const DeviceRecord rx = Listed("10.0.0.1", "RX-300", "rx-roof", "5d", "41.5");
  struct Case {
    OutputFormat format;
    Kind kind;
    std::string line;
  };
  const Case cases[] = {
      {OutputFormat::Table, Kind::Added,
       "+  RX-300         10.0.0.1         rx-roof           1.0               AA:BB              "
       "5d            41.5\n"},
      {OutputFormat::Table, Kind::Changed,
       "~  RX-300         10.0.0.1         rx-roof           1.0               AA:BB              "
       "5d            41.5\n"},
      {OutputFormat::Csv, Kind::Removed,
       "-,1797526399,RX-300,10.0.0.1,rx-roof,1.0,AA:BB,5d,41.5\r\n"},
      {OutputFormat::Csv, Kind::Added,
       "+,1797526399,RX-300,10.0.0.1,rx-roof,1.0,AA:BB,5d,41.5\r\n"},
      {OutputFormat::Json, Kind::Added,
       R"({"event":"added","LastSeen":1797526399,"LastSeenUtc":"2026-12-17T16:53:19Z",)"
       R"("DeviceType":"RX-300","IPAddress":"10.0.0.1",)"
       R"("Hostname":"rx-roof","SoftwareVersion":"1.0","MACAddress":"AA:BB","Uptime":"5d",)"
       R"("Temperature":"41.5","UptimeSeconds":432000,"TemperatureCelsius":41.5})"
       "\n"},
      {OutputFormat::Json, Kind::Changed,
       R"({"event":"changed","LastSeen":1797526399,"LastSeenUtc":"2026-12-17T16:53:19Z",)"
       R"("DeviceType":"RX-300","IPAddress":"10.0.0.1",)"
       R"("Hostname":"rx-roof","SoftwareVersion":"1.0","MACAddress":"AA:BB","Uptime":"5d",)"
       R"("Temperature":"41.5","UptimeSeconds":432000,"TemperatureCelsius":41.5})"
       "\n"},
      {OutputFormat::Json, Kind::Removed,
       R"({"event":"removed","LastSeen":1797526399,"LastSeenUtc":"2026-12-17T16:53:19Z",)"
       R"("DeviceType":"RX-300","IPAddress":"10.0.0.1",)"
       R"("Hostname":"rx-roof","SoftwareVersion":"1.0","MACAddress":"AA:BB","Uptime":"5d",)"
       R"("Temperature":"41.5","UptimeSeconds":432000,"TemperatureCelsius":41.5})"
       "\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cli::FormatWatchLine(c.format, {c.kind, rx}), c.line);
  }
}

// A flapping device says so in its line, in each form.
TEST(WatchOutput, AFlappingDeviceSaysSoInEachFormat) {
  const DeviceRecord rx = Listed("10.0.0.1", "RX-300", "rx-roof", "5d", "41.5");
  struct Case {
    OutputFormat format;
    std::string line;
  };
  const Case cases[] = {
      {OutputFormat::Table,
       "~  RX-300         10.0.0.1         rx-roof           1.0               AA:BB              "
       "5d            41.5  (flapping: 12 changes in the last minute)\n"},
      {OutputFormat::Csv, "~ flapping,1797526399,RX-300,10.0.0.1,rx-roof,1.0,AA:BB,5d,41.5\r\n"},
      {OutputFormat::Json, R"({"event":"changed","flapping":12,"LastSeen":1797526399,)"
                           R"("LastSeenUtc":"2026-12-17T16:53:19Z","DeviceType":"RX-300",)"
                           R"("IPAddress":"10.0.0.1","Hostname":"rx-roof","SoftwareVersion":"1.0",)"
                           R"("MACAddress":"AA:BB","Uptime":"5d","Temperature":"41.5",)"
                           R"("UptimeSeconds":432000,"TemperatureCelsius":41.5})"
                           "\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cli::FormatWatchLine(c.format, {DeviceChangeKind::Changed, rx, 12}), c.line);
  }
}

// A device that moved is one "~" line that names its old address, in each form; a flapping one
// says both.
TEST(WatchOutput, AMoveSaysWhereTheDeviceCameFromInEachFormat) {
  const DeviceRecord rx = Listed("10.0.0.9", "RX-300", "rx-roof", "5d", "41.5");
  struct Case {
    OutputFormat format;
    std::size_t flapping;
    std::string line;
  };
  const std::string json =
      R"("LastSeen":1797526399,"LastSeenUtc":"2026-12-17T16:53:19Z",)"
      R"("DeviceType":"RX-300","IPAddress":"10.0.0.9","Hostname":"rx-roof",)"
      R"("SoftwareVersion":"1.0","MACAddress":"AA:BB","Uptime":"5d",)"
      R"("Temperature":"41.5","UptimeSeconds":432000,"TemperatureCelsius":41.5})"
      "\n";
  const Case cases[] = {
      {OutputFormat::Table, 0,
       "~  RX-300         10.0.0.9         rx-roof           1.0               AA:BB              "
       "5d            41.5  (moved from 10.0.0.1)\n"},
      {OutputFormat::Table, 5,
       "~  RX-300         10.0.0.9         rx-roof           1.0               AA:BB              "
       "5d            41.5  (moved from 10.0.0.1)  (flapping: 5 changes in the last minute)\n"},
      {OutputFormat::Csv, 0,
       "~ moved from 10.0.0.1,1797526399,RX-300,10.0.0.9,rx-roof,1.0,AA:BB,5d,41.5\r\n"},
      {OutputFormat::Csv, 5,
       "~ moved from 10.0.0.1 flapping,1797526399,RX-300,10.0.0.9,rx-roof,1.0,AA:BB,5d,41.5\r\n"},
      {OutputFormat::Json, 0, R"({"event":"moved","from":"10.0.0.1",)" + json},
      {OutputFormat::Json, 5, R"({"event":"moved","from":"10.0.0.1","flapping":5,)" + json},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        cli::FormatWatchLine(c.format, {DeviceChangeKind::Changed, rx, c.flapping, "10.0.0.1"}),
        c.line);
  }
}

TEST(WatchOutput, HeadersAndHostileTextsStayOnTheirLine) {
  EXPECT_EQ(cli::FormatWatchHeader(OutputFormat::Json), "");
  EXPECT_EQ(cli::FormatWatchHeader(OutputFormat::Csv),
            "Event,Last Seen,Device Type,IP-Address,Hostname,Software-Version,MAC-Address,Uptime,"
            "Temperature\r\n");
  EXPECT_EQ(cli::FormatWatchHeader(OutputFormat::Table),
            "   Device Type    IP-Address       Hostname          Software-Version  MAC-Address"
            "        Uptime        Temperature\n");
  // Without uptime and temperature the row ends after the MAC address, without blanks.
  const DeviceRecord evil = Listed("10.0.0.9", "\x1b]0;x\x07", std::string("a\0b", 3));
  EXPECT_EQ(cli::FormatWatchLine(OutputFormat::Table, {DeviceChangeKind::Added, evil}),
            "+  \\x1b]0;x\\x07   10.0.0.9         a\\x00b            1.0               AA:BB\n");
  EXPECT_EQ(cli::FormatWatchLine(OutputFormat::Csv, {DeviceChangeKind::Added, evil}),
            "+,1797526399,\\x1b]0;x\\x07,10.0.0.9,a\\x00b,1.0,AA:BB,,\r\n");
  const std::string json =
      cli::FormatWatchLine(OutputFormat::Json, {DeviceChangeKind::Added, evil});
  EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 1);
  EXPECT_EQ(nlohmann::json::parse(json)["DeviceType"], "\x1b]0;x\x07");
}

}  // namespace
}  // namespace lanspotter::test
