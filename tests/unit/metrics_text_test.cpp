#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "agent/listen_address.h"
#include "agent/metrics_text.h"
#include "cli/scan_options.h"
#include "support/devices.h"
#include "util/text.h"

namespace lanspotter::test {
namespace {

using agent::FleetDevice;

FleetDevice Fleet(DeviceRecord record, std::int64_t lastSeen, bool up) {
  return FleetDevice{std::move(record), lastSeen, up};
}

TEST(LabelValue, EscapesWhatTheTextFormatNeedsAndMendsBadUtf8) {
  struct Case {
    std::string bytes;
    std::string label;
  };
  const Case cases[] = {
      {"rx-roof", "rx-roof"},
      {"a\"b", "a\\\"b"},
      {"a\\b", "a\\\\b"},
      {"two\nlines", "two\\nlines"},
      {"\\n", "\\\\n"},
      {"tab\tcr\r", "tab\tcr\r"},
      {"D\xC3\xBC"
       "sseldorf",
       "D\xC3\xBC"
       "sseldorf"},
      {"bad\xFF"
       "byte",
       "bad\xEF\xBF\xBD"
       "byte"},
      {"cut\xE2\x82", "cut\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong\xC0\xAF", "overlong\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate\xED\xA0\x80", "surrogate\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::string("nul\0x", 5), std::string("nul\0x", 5)},
  };
  for (const Case& c : cases) {
    const std::string label = agent::LabelValue(c.bytes);
    EXPECT_EQ(label, c.label) << c.bytes;
    EXPECT_TRUE(IsValidUtf8(label)) << c.bytes;
  }
}

TEST(MetricsText, GivesEveryFamilyWithHelpAndTypeAndTheFleetsValues) {
  DeviceRecord roof =
      Device("10.0.0.2", "RX-300", "rx-roof", "1.0", "AA:BB:CC:00:00:01", "3d 04:05", "48.3");
  DeviceRecord cellar = Device("10.0.0.3", "MicroRX", "rx-cellar", "2.0", "", "", "hot");
  const std::string text =
      agent::MetricsText({Fleet(roof, 1'750'000'000, true), Fleet(cellar, 1'749'999'000, false)},
                         {42, 7}, "2.0.0.0", "linux64");
  EXPECT_EQ(text,
            "# HELP lanspotter_device_up Whether the device answered within the --down-after time "
            "(default 21 seconds) "
            "(1) or not (0).\n"
            "# TYPE lanspotter_device_up gauge\n"
            "lanspotter_device_up{ip=\"10.0.0.2\"} 1\n"
            "lanspotter_device_up{ip=\"10.0.0.3\"} 0\n"
            "# HELP lanspotter_device_info The texts the device reports, as labels; always 1.\n"
            "# TYPE lanspotter_device_info gauge\n"
            "lanspotter_device_info{ip=\"10.0.0.2\",mac=\"AA:BB:CC:00:00:01\",hostname=\"rx-roof\","
            "device_type=\"RX-300\",version=\"1.0\"} 1\n"
            "lanspotter_device_info{ip=\"10.0.0.3\",mac=\"\",hostname=\"rx-cellar\","
            "device_type=\"MicroRX\",version=\"2.0\"} 1\n"
            "# HELP lanspotter_device_uptime_seconds The uptime the device reports, in seconds.\n"
            "# TYPE lanspotter_device_uptime_seconds gauge\n"
            "lanspotter_device_uptime_seconds{ip=\"10.0.0.2\"} 273900\n"
            "# HELP lanspotter_device_temperature_celsius The temperature the device reports, in "
            "degrees Celsius.\n"
            "# TYPE lanspotter_device_temperature_celsius gauge\n"
            "lanspotter_device_temperature_celsius{ip=\"10.0.0.2\"} 48.3\n"
            "# HELP lanspotter_device_last_seen_timestamp_seconds When the device last answered, "
            "in seconds since the Unix epoch.\n"
            "# TYPE lanspotter_device_last_seen_timestamp_seconds gauge\n"
            "lanspotter_device_last_seen_timestamp_seconds{ip=\"10.0.0.2\"} 1750000000\n"
            "lanspotter_device_last_seen_timestamp_seconds{ip=\"10.0.0.3\"} 1749999000\n"
            "# HELP lanspotter_devices Devices answering now.\n"
            "# TYPE lanspotter_devices gauge\n"
            "lanspotter_devices 1\n"
            "# HELP lanspotter_pings_sent_total Discovery datagrams sent.\n"
            "# TYPE lanspotter_pings_sent_total counter\n"
            "lanspotter_pings_sent_total 42\n"
            "# HELP lanspotter_datagrams_lost_total Datagrams received but lost before they could "
            "be handled.\n"
            "# TYPE lanspotter_datagrams_lost_total counter\n"
            "lanspotter_datagrams_lost_total 7\n"
            "# HELP lanspotter_build_info The agent's version and platform, as labels; always 1.\n"
            "# TYPE lanspotter_build_info gauge\n"
            "lanspotter_build_info{version=\"2.0.0.0\",platform=\"linux64\"} 1\n");
}

// With alerts the sender's counters come before the build info, read as they are; without,
// none of their families is there.
TEST(MetricsText, GivesTheAlertCountersOnlyWhenAlertsGo) {
  AlertCounters alerts;
  alerts.eventsSent = 12;
  alerts.requests = 5;
  alerts.failedRequests = 3;
  alerts.dropped = 4;
  alerts.refused = 2;
  const std::string text = agent::MetricsText({}, {1, 0, alerts}, "2.0.0.0", "linux64");
  const std::string expected =
      "lanspotter_datagrams_lost_total 0\n"
      "# HELP lanspotter_alerts_sent_total Alert events the receiver took (HTTP 2xx).\n"
      "# TYPE lanspotter_alerts_sent_total counter\n"
      "lanspotter_alerts_sent_total 12\n"
      "# HELP lanspotter_alert_requests_total Alert requests sent, retries included.\n"
      "# TYPE lanspotter_alert_requests_total counter\n"
      "lanspotter_alert_requests_total 5\n"
      "# HELP lanspotter_alert_requests_failed_total Alert requests without an answer or "
      "answered with an HTTP status other than 2xx.\n"
      "# TYPE lanspotter_alert_requests_failed_total counter\n"
      "lanspotter_alert_requests_failed_total 3\n"
      "# HELP lanspotter_alerts_dropped_total Alert events dropped: the oldest while the queue "
      "was full (queue_full), or those the receiver refused with HTTP 4xx (rejected).\n"
      "# TYPE lanspotter_alerts_dropped_total counter\n"
      "lanspotter_alerts_dropped_total{reason=\"queue_full\"} 4\n"
      "lanspotter_alerts_dropped_total{reason=\"rejected\"} 2\n"
      "# HELP lanspotter_build_info";
  EXPECT_NE(text.find(expected), std::string::npos) << text;
  EXPECT_EQ(agent::MetricsText({}, {1, 0}, "2.0.0.0", "linux64").find("alert"), std::string::npos);
}

TEST(MetricsText, EscapesHostileTextsInEveryLabel) {
  const std::string hostile = "q\"b\\n\nx\xFF";
  const std::string escaped = "q\\\"b\\\\n\\nx\xEF\xBF\xBD";
  const std::string text =
      agent::MetricsText({Fleet(Device("10.0.0.2", hostile, hostile, hostile, hostile), 1, true)},
                         {}, hostile, hostile);
  EXPECT_NE(
      text.find("lanspotter_device_info{ip=\"10.0.0.2\",mac=\"" + escaped + "\",hostname=\"" +
                escaped + "\",device_type=\"" + escaped + "\",version=\"" + escaped + "\"} 1\n"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("lanspotter_build_info{version=\"" + escaped + "\",platform=\"" + escaped +
                      "\"} 1\n"),
            std::string::npos)
      << text;
  EXPECT_TRUE(IsValidUtf8(text));
}

TEST(TargetsJson, ListsTheWebPagesOfAnsweringDevicesOnly) {
  DeviceRecord hostile = Device("10.0.0.4", "RX\"\xFF", "h\\\n");
  const auto targets = nlohmann::json::parse(
      agent::TargetsJson({Fleet(Device("10.0.0.2", "RX-300", "rx-roof", "1.0", "AA:BB"), 1, true),
                          Fleet(Device("10.0.0.3"), 1, false), Fleet(hostile, 1, true)}));
  ASSERT_EQ(targets.size(), 2u) << targets.dump();
  EXPECT_EQ(targets[0]["targets"], nlohmann::json::array({"10.0.0.2:80"}));
  EXPECT_EQ(targets[0]["labels"]["__meta_lanspotter_device_type"], "RX-300");
  EXPECT_EQ(targets[0]["labels"]["__meta_lanspotter_hostname"], "rx-roof");
  EXPECT_EQ(targets[0]["labels"]["__meta_lanspotter_version"], "1.0");
  EXPECT_EQ(targets[0]["labels"]["__meta_lanspotter_mac"], "AA:BB");
  EXPECT_EQ(targets[1]["labels"]["__meta_lanspotter_device_type"], "RX\"\xEF\xBF\xBD");
  EXPECT_EQ(targets[1]["labels"]["__meta_lanspotter_hostname"], "h\\\n");
  EXPECT_EQ(agent::TargetsJson({}), "[]");
}

TEST(ListenAddress, TakesAPortWithAnOptionalNumericAddress) {
  struct Case {
    const char* text;
    bool valid;
    std::string host;
    std::uint16_t port;
  };
  const Case cases[] = {
      {"15193", true, "", 15193},
      {"127.0.0.1:15193", true, "127.0.0.1", 15193},
      {"[::1]:9", true, "::1", 9},
      {"[::]:65535", true, "::", 65535},
      {"[fe80::1:2]:80", true, "fe80::1:2", 80},
      {"0", false, "", 0},
      {"65536", false, "", 0},
      {"+80", false, "", 0},
      {"", false, "", 0},
      {":80", false, "", 0},
      {"localhost:80", false, "", 0},
      {"::1:80", false, "", 0},
      {"[::1]", false, "", 0},
      {"[zz::1]:80", false, "", 0},
      {"10.0.0.256:80", false, "", 0},
      {"10.0.0.1:", false, "", 0},
      {"10.0.0.1:http", false, "", 0},
  };
  for (const Case& c : cases) {
    const auto address = agent::ParseListenAddress(c.text);
    ASSERT_EQ(address.has_value(), c.valid) << c.text;
    if (address) {
      EXPECT_EQ(address->host, c.host) << c.text;
      EXPECT_EQ(address->port, c.port) << c.text;
      EXPECT_EQ(address->Text(), c.text);
    }
  }
}

TEST(ScanOptions, TakesTheAgentsOptionsWithWatchOnly) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // a part of it; empty: accepted
    int forgetHours;
  };
  const Case cases[] = {
      {{"--watch", "--metrics", "15193"}, "", 24},
      {{"--watch", "--metrics=[::1]:15193", "--forget", "2"}, "", 2},
      {{"--watch", "--forget", "8760"}, "", 8760},
      {{"--metrics", "15193"}, "--metrics needs --watch", 24},
      {{"--forget", "3"}, "--forget needs --watch", 24},
      {{"--watch", "--metrics", "host:1"}, "--metrics needs [ADDRESS:]PORT", 24},
      {{"--watch", "--metrics"}, "option --metrics needs a value", 24},
      {{"--watch", "--forget", "0"}, "--forget needs a whole number of hours from 1 to 8760", 24},
      {{"--watch", "--forget", "8761"}, "from 1 to 8760", 24},
      {{"--watch", "--forget", "1.5"}, "from 1 to 8760", 24},
  };
  for (const Case& c : cases) {
    const auto parsed = cli::ParseScanOptions(c.args);
    const std::string where = c.args.back();
    if (c.error.empty()) {
      EXPECT_EQ(parsed.error, "") << where;
      EXPECT_EQ(parsed.options.forgetHours, c.forgetHours) << where;
    } else {
      EXPECT_NE(parsed.error.find(c.error), std::string::npos) << where << ": " << parsed.error;
    }
  }
  EXPECT_EQ(cli::ParseScanOptions({"--watch", "--metrics", "[::1]:15193"}).options.metrics->host,
            "::1");
  const std::string usage = cli::UsageText();
  for (const char* option : {"--metrics [ADDRESS:]PORT", "--forget HOURS", "15193"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace lanspotter::test
