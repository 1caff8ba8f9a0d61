// `lanspotter-scan --watch --history FILE` on a LAN of network namespaces, the file read back by
// `lanspotter-scan --history FILE` after a normal end and after SIGKILL.
#include <gtest/gtest.h>

#include <httplib.h>
#include <chrono>
#include <csignal>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fleet/history_store.h"
#include "support/files.h"
#include "support/process.h"
#include "support/test_lan.h"
#include "support/thread_netns.h"

namespace lanspotter::test {
namespace {

using namespace std::chrono_literals;

class HistoryLan : public LanFixture {
 protected:
  void SetUp() override {
    LanFixture::SetUp();
    if (IsSkipped()) {
      return;
    }
    lan_.AddDeviceHost("dev", "eth0", "10.77.1", {3});
    lan_.RouteOut();
  }

  std::vector<std::string> Watch() const {
    return lan_.Scanner({"--watch", "--format", "json", "--history", file_, "--interfaces",
                         "/nonexistent/interfaces", "--metrics", "127.0.0.1:15193"});
  }

  // The events of one device as the agent's live page reads them from the file.
  nlohmann::json PageHistory(const std::string& address) {
    ThreadInNamespace inside(lan_.Lab().Namespace(lan_.MainHost()));
    if (!inside.Entered()) {
      ADD_FAILURE() << "cannot enter the scanner's namespace";
      return {};
    }
    httplib::Client client("127.0.0.1", 15193);
    client.set_connection_timeout(2s);
    client.set_read_timeout(5s);
    const auto answer = client.Get("/api/devices/" + address + "/history");
    if (!answer || answer->status != 200) {
      ADD_FAILURE() << "no history from the page: " << (answer ? answer->body : "no answer");
      return {};
    }
    return nlohmann::json::parse(answer->body);
  }

  // The events the scanner prints from the file, one JSON object each.
  std::vector<nlohmann::json> Read(std::vector<std::string> args = {}) const {
    args.insert(args.begin(), {"--history", file_, "--format", "json"});
    ChildProcess reader(lan_.Scanner(args));
    EXPECT_EQ(reader.Wait(10s), 0) << reader.Stderr();
    std::vector<nlohmann::json> events;
    std::istringstream in(reader.Stdout());
    for (std::string line; std::getline(in, line);) {
      events.push_back(nlohmann::json::parse(line));
    }
    return events;
  }

  static std::vector<std::string> Summary(const std::vector<nlohmann::json>& events) {
    std::vector<std::string> lines;
    for (const nlohmann::json& e : events) {
      lines.push_back(e.at("event").get<std::string>() + " " + e.at("ip").get<std::string>());
    }
    return lines;
  }

  // Waits, up to `wait`, until the file holds `count` events; false otherwise.
  bool Holds(std::size_t count, std::chrono::milliseconds wait) const {
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
      std::string error;
      const auto store = HistoryStore::OpenForReading(file_, error);
      const auto events = store ? store->Events({}, error) : std::nullopt;
      if (events && events->size() >= count) {
        return true;
      }
      if (std::chrono::steady_clock::now() >= end) {
        return false;
      }
      std::this_thread::sleep_for(50ms);
    }
  }

  TempDir dir_{"history-lan"};
  std::string file_ = (dir_ / "history.db").string();
};

TEST_F(HistoryLan, KeepsTheEventsAfterANormalEndAndAfterSigkill) {
  auto devices = lan_.StartDevices(
      "dev", "60",
      {"10.77.1.2", "RX-300,rx-roof,x,1.0,AA-BB-CC-00-00-01", "10.77.1.3", "MicroRX,rx-b,x,2.0"});
  {
    ChildProcess watch(Watch());
    ASSERT_TRUE(watch.WaitForOutput(R"("IPAddress":"10.77.1.2")", 10s)) << watch.Stderr();
    ASSERT_TRUE(watch.WaitForOutput(R"("IPAddress":"10.77.1.3")", 5s)) << watch.Stderr();
    // The history takes the registry's state once a second: the change comes in a later one.
    ASSERT_TRUE(Holds(2, 5s));
    ASSERT_NO_FATAL_FAILURE(
        lan_.Send("dev", "10.77.1.2", "10.77.1.1:15192", "RX-300,rx-mast,x,1.0,AA-BB-CC-00-00-01"));
    ASSERT_TRUE(watch.WaitForOutput(R"("event":"changed")", 5s)) << watch.Stdout();
    // The live page reads the same file while the agent writes it.
    ASSERT_TRUE(Holds(3, 5s));
    const nlohmann::json page = PageHistory("10.77.1.2");
    ASSERT_EQ(page["events"].size(), 2u) << page.dump();
    EXPECT_EQ(page["events"][0]["event"], "appeared");
    EXPECT_EQ(page["events"][1]["changed"]["hostname"]["new"], "rx-mast");
    watch.Signal(SIGTERM);
    ASSERT_EQ(watch.Wait(10s), 0) << watch.Stderr();
    EXPECT_EQ(watch.Stderr().find("history"), std::string::npos) << watch.Stderr();
  }
  std::vector<nlohmann::json> events = Read();
  ASSERT_EQ(events.size(), 3u) << nlohmann::json(events).dump();
  std::vector<std::string> appeared{Summary(events)[0], Summary(events)[1]};
  std::sort(appeared.begin(), appeared.end());
  EXPECT_EQ(appeared, (std::vector<std::string>{"appeared 10.77.1.2", "appeared 10.77.1.3"}));
  const nlohmann::json& changed = events[2];
  EXPECT_EQ(changed["event"], "changed");
  EXPECT_TRUE(std::regex_match(changed["time"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
      << changed.dump();
  EXPECT_EQ(changed["ip"], "10.77.1.2");
  EXPECT_EQ(changed["mac"], "aa:bb:cc:00:00:01");
  EXPECT_EQ(changed["hostname"], "rx-mast");
  EXPECT_EQ(changed["device_type"], "RX-300");
  EXPECT_EQ(changed["changed"],
            nlohmann::json::parse(R"({"hostname":{"old":"rx-roof","new":"rx-mast"}})"));

  // Started again on the same file (its devices appear anew), killed once the change is in the
  // file, which is within the write interval and a little.
  {
    ChildProcess watch(Watch());
    ASSERT_TRUE(watch.WaitForOutput(R"("IPAddress":"10.77.1.3")", 10s)) << watch.Stderr();
    ASSERT_TRUE(Holds(5, 5s));
    ASSERT_NO_FATAL_FAILURE(lan_.Send("dev", "10.77.1.3", "10.77.1.1:15192", "MicroRX,rx-b,x,2.1"));
    ASSERT_TRUE(watch.WaitForOutput(R"("event":"changed")", 5s)) << watch.Stdout();
    EXPECT_TRUE(Holds(6, 2500ms));
    watch.Signal(SIGKILL);
    watch.Wait(10s);
  }
  events = Read({"--device", "10.77.1.3"});
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(Summary(events).back(), "changed 10.77.1.3") << nlohmann::json(events).dump();
  EXPECT_EQ(events.back()["changed"],
            nlohmann::json::parse(R"({"software_version":{"old":"2.0","new":"2.1"}})"));
  // The first run's events are all still there, oldest first.
  const std::vector<nlohmann::json> all = Read();
  ASSERT_GE(all.size(), 5u);
  for (std::size_t i = 1; i < all.size(); ++i) {
    EXPECT_LE(all[i - 1]["time"].get<std::string>(), all[i]["time"].get<std::string>());
  }
}

// A file that cannot be a history: one line says so, and the watch finds the devices anyway.
TEST_F(HistoryLan, DiscoveryGoesOnWithoutAHistoryItCannotWrite) {
  WriteAll(file_, std::string(2048, 'x'));
  auto devices = lan_.StartDevices("dev", "30", {"10.77.1.2", "RX-300,rx-roof,x,1.0"});
  ChildProcess watch(Watch());
  ASSERT_TRUE(watch.WaitForOutput(R"("IPAddress":"10.77.1.2")", 10s)) << watch.Stderr();
  watch.Signal(SIGTERM);
  ASSERT_EQ(watch.Wait(10s), 0);
  EXPECT_EQ(watch.Stderr(), "lanspotter-scan: history " + file_ +
                                ": file is not a database; discovery goes on without history\n");
  EXPECT_EQ(ReadAll(file_), std::string(2048, 'x'));
}

}  // namespace
}  // namespace lanspotter::test
