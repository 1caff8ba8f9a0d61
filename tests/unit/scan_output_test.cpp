#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/device_output.h"
#include "cli/scan_options.h"

namespace lanspotter::test {
namespace {

using cli::OutputFormat;

TReceiver Device(std::string ip, std::string type, std::string host, std::string uptime = "",
                 std::string temperature = "") {
  TReceiver r;
  r.LastSeen = 7;
  r.IPAddress = std::move(ip);
  r.DeviceType = std::move(type);
  r.Hostname = std::move(host);
  r.SoftwareVersion = "1.0";
  r.MACAddress = "AA:BB";
  r.Uptime = std::move(uptime);
  r.Temperature = std::move(temperature);
  return r;
}

TEST(ScanOptions, ParsesWhatTheUsageSays) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    int seconds;
    OutputFormat format;
  };
  const Case cases[] = {
      {{}, true, 3, OutputFormat::Table},
      {{"--seconds", "12", "--format", "json"}, true, 12, OutputFormat::Json},
      {{"--seconds=0", "--format=csv", "--log", "--fr24"}, true, 0, OutputFormat::Csv},
      {{"--seconds", "-1"}, false, 3, OutputFormat::Table},
      {{"--seconds", "3x"}, false, 3, OutputFormat::Table},
      {{"--seconds"}, false, 3, OutputFormat::Table},
      {{"--format", "xml"}, false, 3, OutputFormat::Table},
      {{"--log=yes"}, false, 3, OutputFormat::Table},
      {{"--bogus"}, false, 3, OutputFormat::Table},
      {{"scan"}, false, 3, OutputFormat::Table},
  };
  for (const auto& c : cases) {
    const auto parsed = cli::ParseScanOptions(c.args);
    EXPECT_EQ(parsed.error.empty(), c.ok) << parsed.error;
    if (c.ok) {
      EXPECT_EQ(parsed.options.seconds, c.seconds);
      EXPECT_EQ(parsed.options.format, c.format);
    }
  }
  const auto file = cli::ParseScanOptions({"--interfaces", "/tmp/x", "--fr24", "--log"});
  EXPECT_EQ(file.options.interfacesFile, "/tmp/x");
  EXPECT_TRUE(file.options.fr24);
  EXPECT_TRUE(file.options.log);
}

TEST(ScanOutput, TableAlignsColumnsAndShowsOptionalOnesOnlyWhenFilled) {
  EXPECT_EQ(cli::FormatTable({Device("10.0.0.1", "RX", "a"), Device("10.0.0.22", "Rx2", "bb")}),
            "Device Type  IP-Address  Hostname  Software-Version  MAC-Address\n"
            "RX           10.0.0.1    a         1.0               AA:BB\n"
            "Rx2          10.0.0.22   bb        1.0               AA:BB\n");
  const std::string withTemp = cli::FormatTable({Device("10.0.0.1", "RX", "a", "", "41")});
  EXPECT_NE(withTemp.find("Temperature"), std::string::npos);
  EXPECT_EQ(withTemp.find("Uptime"), std::string::npos);
  // Control bytes cannot break the lines; Latin-1 bytes count as one character each.
  const std::string odd = cli::FormatTable({Device("10.0.0.1", "A\nB", "\xe9t\xe9")});
  EXPECT_EQ(odd,
            "Device Type  IP-Address  Hostname  Software-Version  MAC-Address\n"
            "A?B          10.0.0.1    \xc3\xa9t\xc3\xa9       1.0               AA:BB\n");
}

TEST(ScanOutput, CsvQuotesWhatNeedsIt) {
  EXPECT_EQ(cli::FormatCsv({Device("10.0.0.1", "a,b", "say \"hi\"", "1d\r\n2")}),
            "Last Seen,Device Type,IP-Address,Hostname,Software-Version,MAC-Address,Uptime,"
            "Temperature\r\n"
            "7,\"a,b\",10.0.0.1,\"say \"\"hi\"\"\",1.0,AA:BB,\"1d\r\n2\",\r\n");
}

TEST(ScanOutput, JsonHoldsEveryFieldForAnyBytes) {
  const std::string text =
      cli::FormatJson({Device("10.0.0.1", std::string("\xff\x00\x01\"", 4), "\xc3\xa9")});
  const auto parsed = nlohmann::json::parse(text);
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0]["LastSeen"], 7);
  EXPECT_EQ(parsed[0]["DeviceType"], std::string("\xc3\xbf\x00\x01\"", 5));
  EXPECT_EQ(parsed[0]["Hostname"], "\xc3\xa9");
  EXPECT_EQ(parsed[0]["Temperature"], "");
  EXPECT_EQ(cli::FormatJson({}), "[]\n");
}

}  // namespace
}  // namespace lanspotter::test
