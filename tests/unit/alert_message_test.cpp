// What an alert says, and the options that set alerts up.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/scan_options.h"
#include "fleet/alert_message.h"
#include "fleet/alert_post.h"

namespace lanspotter {
namespace {

// 2026-12-18T09:12:03Z
constexpr std::int64_t kTime = 1797585123;

FleetEvent Event(FleetEventKind kind, std::string ip, std::string hostname) {
  FleetEvent event;
  event.kind = kind;
  event.timeUtc = kTime;
  event.ip = std::move(ip);
  event.mac = "aa:bb:cc:00:00:01";
  event.hostname = std::move(hostname);
  event.deviceType = "RX-300";
  return event;
}

std::vector<FleetEvent> SampleEvents() {
  FleetEvent silent = Event(FleetEventKind::Silent, "10.77.0.5", "rx-kitchen");
  silent.silentFor = 45;
  FleetEvent back = Event(FleetEventKind::Back, "10.77.0.5", "rx-kitchen");
  back.silentFor = 3725;
  FleetEvent moved = Event(FleetEventKind::Moved, "10.77.0.9", "rx-hall");
  moved.from = "10.77.0.8";
  FleetEvent changed = Event(FleetEventKind::Changed, "10.77.0.7", "rx-yard");
  changed.changed = {{"Hostname", "rx-old", "rx-yard"}};
  return {silent, back, moved, changed};
}

TEST(AlertBody, JsonCarriesEveryFieldWhereItAppliesAndTheDroppedCount) {
  const auto document = nlohmann::json::parse(AlertBody(SampleEvents(), AlertFormat::Json, 0));
  const auto& events = document.at("events");
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0], nlohmann::json::parse(R"({"event":"silent","time":"2026-12-18T09:12:03Z",
      "ip":"10.77.0.5","mac":"aa:bb:cc:00:00:01","hostname":"rx-kitchen","device_type":"RX-300",
      "silent_for":45})"));
  EXPECT_EQ(events[1].at("event"), "back");
  EXPECT_EQ(events[1].at("silent_for"), 3725);
  EXPECT_EQ(events[2].at("from"), "10.77.0.8");
  EXPECT_FALSE(events[2].contains("silent_for"));
  EXPECT_EQ(events[3].at("changed"),
            nlohmann::json::parse(R"([{"field":"Hostname","old":"rx-old","new":"rx-yard"}])"));
  EXPECT_FALSE(document.contains("dropped"));
  const auto withDrops = nlohmann::json::parse(AlertBody({}, AlertFormat::Json, 7));
  EXPECT_EQ(withDrops.at("dropped"), 7);
  EXPECT_TRUE(withDrops.at("events").empty());
}

TEST(AlertBody, TextIsOneLinePerEventThatADeviceCannotBreak) {
  EXPECT_EQ(AlertBody(SampleEvents(), AlertFormat::Text, 2),
            "2 earlier events dropped: the alert queue was full\n"
            "2026-12-18T09:12:03Z silent 10.77.0.5 rx-kitchen (RX-300) silent for 45 s\n"
            "2026-12-18T09:12:03Z back 10.77.0.5 rx-kitchen (RX-300) after 1 h 2 min silent\n"
            "2026-12-18T09:12:03Z moved 10.77.0.9 rx-hall (RX-300) from 10.77.0.8\n"
            "2026-12-18T09:12:03Z changed 10.77.0.7 rx-yard (RX-300) Hostname: rx-old -> "
            "rx-yard\n");
  // A hostile host name: a forged second line, a terminal escape and bytes that are no UTF-8.
  FleetEvent hostile = Event(FleetEventKind::Appeared, "10.77.0.6", "a\nforged\x1b[2J\xff");
  const std::string text = AlertBody({hostile}, AlertFormat::Text, 0);
  EXPECT_EQ(text,
            "2026-12-18T09:12:03Z appeared 10.77.0.6 a\\x0aforged\\x1b[2J\xC3\xBF (RX-300)\n");
  const auto json = nlohmann::json::parse(AlertBody({hostile}, AlertFormat::Json, 0));
  EXPECT_EQ(json.at("events")[0].at("hostname"), "a\nforged\x1b[2J\xEF\xBF\xBD");
}

TEST(AlertBody, TheTestEventNamesItselfAndThisMachine) {
  const auto json = nlohmann::json::parse(TestAlertBody(AlertFormat::Json, kTime, "host-1"));
  EXPECT_EQ(json.at("events")[0].at("event"), "test");
  EXPECT_EQ(json.at("events")[0].at("hostname"), "host-1");
  EXPECT_EQ(TestAlertBody(AlertFormat::Text, kTime, "host-1"),
            "2026-12-18T09:12:03Z test  host-1 (lanspotter-scan)\n");
}

TEST(AlertKinds, TakesTheFourAlertingEventsApartByCommas) {
  EXPECT_EQ(ParseAlertKinds("silent,back"), AlertKinds::Default());
  const auto all = ParseAlertKinds("moved,appeared,back,silent");
  ASSERT_TRUE(all);
  for (const auto kind : {FleetEventKind::Appeared, FleetEventKind::Silent, FleetEventKind::Back,
                          FleetEventKind::Moved}) {
    EXPECT_TRUE(all->Has(kind)) << EventName(kind);
  }
  EXPECT_FALSE(all->Has(FleetEventKind::Changed));
  const auto moved = ParseAlertKinds("moved");
  ASSERT_TRUE(moved);
  EXPECT_FALSE(moved->Has(FleetEventKind::Silent));
  for (const char* bad : {"", ",", "silent,", "Silent", "silent back", "changed", "forgotten"}) {
    EXPECT_FALSE(ParseAlertKinds(bad)) << bad;
  }
}

TEST(AlertOptions, GoWithWatchOrTheTestAndNeverRepeatTheAddress) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: accepted
  };
  const std::string url = "https://ntfy.example.net/secret-topic?auth=token123";
  const std::vector<Case> cases = {
      {{"--watch", "--notify-url", url}, ""},
      {{"--watch", "--notify-url=" + url, "--notify-format", "text", "--notify-on",
        "silent,back,appeared,moved", "--down-after", "60"},
       ""},
      {{"--notify-url", url, "--notify-test"}, ""},
      {{"--notify-url", url}, "--notify-url needs --watch or --notify-test"},
      {{"--notify-test"}, "--notify-test needs --notify-url"},
      {{"--watch", "--notify-url", url, "--notify-test"}, "--notify-test needs"},
      {{"--watch", "--notify-on", "silent"}, "need --notify-url"},
      {{"--watch", "--notify-url", url, "--notify-format", "xml"}, "json or text"},
      {{"--watch", "--notify-url", url, "--notify-on", "gone"}, "--notify-on takes"},
      {{"--watch", "--notify-url", "ftp://host/secret-topic"}, "http:// or https://"},
      {{"--watch", "--notify-url", "https://user:secret-topic@host/"}, "http:// or https://"},
      {{"--watch", "--notify-url", "/secret-topic"}, "http:// or https://"},
      {{"--down-after", "60"}, "--down-after needs --watch"},
      {{"--watch", "--down-after", "20"}, "from 21"},
      {{"--watch", "--down-after", "x"}, "from 21"},
      {{"--watch", "--down-after", "7200", "--forget", "1"}, "longer than --forget"},
  };
  for (const Case& c : cases) {
    const auto parsed = cli::ParseScanOptions(c.args);
    const std::string where = ::testing::PrintToString(c.args);
    if (c.error.empty()) {
      EXPECT_EQ(parsed.error, "") << where;
      continue;
    }
    EXPECT_NE(parsed.error.find(c.error), std::string::npos) << where << ": " << parsed.error;
    EXPECT_EQ(parsed.error.find("secret"), std::string::npos) << parsed.error;
  }
  const auto full =
      cli::ParseScanOptions({"--watch", "--notify-url", url, "--notify-format", "text",
                             "--notify-on", "appeared", "--down-after", "90"});
  EXPECT_EQ(full.options.notifyUrl, url);
  EXPECT_EQ(full.options.notifyFormat, AlertFormat::Text);
  EXPECT_TRUE(full.options.notifyOn.Has(FleetEventKind::Appeared));
  EXPECT_FALSE(full.options.notifyOn.Has(FleetEventKind::Silent));
  EXPECT_EQ(full.options.downAfter, 90);
  const auto plain = cli::ParseScanOptions({"--watch"});
  EXPECT_EQ(plain.options.downAfter, 21);
  EXPECT_EQ(plain.options.notifyOn, AlertKinds::Default());
  for (const char* option : {"--notify-url URL", "--notify-format", "--notify-on EVENTS",
                             "--notify-test", "--down-after SECONDS"}) {
    EXPECT_NE(cli::UsageText().find(option), std::string::npos) << option;
  }
  // What is logged of the address: its origin, never the path or query.
  const auto target = ParseAlertTarget(url);
  ASSERT_TRUE(target.target);
  EXPECT_EQ(target.target->Where(), "https://ntfy.example.net:443");
}

}  // namespace
}  // namespace lanspotter
