// The agent's live page in this process: its JSON, its event stream over real sockets (a
// snapshot, then coalesced changes), clients that do not read, the header deadline, the stream
// limit, and what decides a device's state.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "agent/device_state.h"
#include "agent/event_stream.h"
#include "agent/fleet_state.h"
#include "agent/http_server.h"
#include "agent/live_page.h"
#include "agent/metrics_server.h"
#include "diag/program_version.h"
#include "support/devices.h"
#include "support/netns.h"

namespace lanspotter::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kNow = 1'750'000'000;
const std::string kHostileName = "<img src=x onerror=alert(1)>\xFF";

// A client on loopback that sends one request and reads the answer as it comes.
class StreamClient {
 public:
  StreamClient(int port, const std::string& path, int receiveBuffer = 0)
      : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (receiveBuffer > 0) {
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n";
    connected_ = connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
                 send(fd_, request.data(), request.size(), MSG_NOSIGNAL) ==
                     static_cast<ssize_t>(request.size());
  }
  ~StreamClient() { close(fd_); }
  StreamClient(const StreamClient&) = delete;
  StreamClient& operator=(const StreamClient&) = delete;

  bool Connected() const { return connected_; }

  // Reads until the text read so far holds `what` after `from`, or the server closes, or
  // `limit` passes; true when found.
  bool ReadUntil(const std::string& what, std::chrono::milliseconds limit = 5000ms) {
    const auto end = Clock::now() + limit;
    for (;;) {
      if (text_.find(what, consumed_) != std::string::npos) {
        consumed_ = text_.find(what, consumed_) + what.size();
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (closed_ || left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
        return false;
      }
      char buffer[65536];
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        closed_ = true;
      } else {
        text_.append(buffer, static_cast<std::size_t>(n));
      }
    }
  }

  // Reads everything until the server closes; false when it does not within `limit`.
  bool ClosedWithin(std::chrono::milliseconds limit) {
    ReadUntil(std::string(1, '\0'), limit);
    return closed_;
  }

  // The data of the next event named `name`, parsed; null when none comes.
  nlohmann::json NextEvent(const std::string& name) {
    if (!ReadUntil("event: " + name + "\ndata: ")) {
      return nullptr;
    }
    const std::size_t start = consumed_;
    if (!ReadUntil("\n\n")) {
      return nullptr;
    }
    return nlohmann::json::parse(text_.substr(start, consumed_ - 2 - start));
  }

  const std::string& Text() const { return text_; }

 private:
  int fd_;
  bool connected_ = false;
  bool closed_ = false;
  std::string text_;
  std::size_t consumed_ = 0;
};

class LivePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!IsIsolatedNetwork()) {
      GTEST_SKIP() << "runs only inside a private network namespace (scripts/test.sh)";
    }
    registry_.MergeReceiver(
        Device("10.0.0.2", "RX-300", "rx-roof", "1.2.10", "AA:BB:CC:00:00:02", "3d 04:05", "48.3"));
    registry_.MergeReceiver(Device("10.0.0.3", "RX-300", kHostileName, "1.9", "", "", ""));
    // Heard in two rounds: kept silent when it falls silent.
    registry_.StartPingRound();
    registry_.MergeReceiver(Device("10.0.0.3", "RX-300", kHostileName, "1.9", "", "", ""));
    Step();
  }

  void Start(agent::HttpLimits limits = {}) {
    server_ = std::make_unique<agent::MetricsServer>(
        [] { return std::string("metrics"); }, [] { return std::string("[]"); }, limits,
        [this](const agent::HttpRequest& request, std::string_view path) {
          return page_.Answer(request, path);
        });
    std::string error;
    ASSERT_TRUE(server_->Start({"127.0.0.1", 0}, error)) << error;
  }

  // One turn of the watch loop a second after the previous one.
  void Step() {
    tick_ += 1s;
    page_.Step(fleet_.Update(now_), now_, tick_);
  }

  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", server_->Port());
    client.set_connection_timeout(5s);
    client.set_read_timeout(5s);
    return client;
  }

  bool WaitForClients(std::size_t count) const {
    const auto end = Clock::now() + 5s;
    while (page_.Clients() != count && Clock::now() < end) {
      std::this_thread::sleep_for(10ms);
    }
    return page_.Clients() == count;
  }

  std::int64_t now_ = kNow;
  Clock::time_point tick_ = Clock::now();
  DeviceRegistry registry_{[this] { return now_; }, [this] { return now_; }};
  agent::FleetView fleet_{registry_};
  agent::LivePage page_{fleet_};
  std::unique_ptr<agent::MetricsServer> server_;
};

TEST_F(LivePageTest, ServesThePageAndTheDevicesAsJsonUnderAStrictPolicy) {
  Start();
  auto client = Client();
  struct Case {
    const char* path;
    int status;
    const char* type;
  };
  for (const Case& c : {Case{"/", 200, "text/html; charset=utf-8"},
                        Case{"/?state=silent", 200, "text/html; charset=utf-8"},
                        Case{"/page.js", 200, "text/javascript; charset=utf-8"},
                        Case{"/page.css", 200, "text/css; charset=utf-8"},
                        Case{"/device/10.0.0.2", 200, "text/html; charset=utf-8"},
                        Case{"/api/devices", 200, "application/json"},
                        Case{"/api/devices/10.0.0.3", 200, "application/json"},
                        Case{"/api/devices/10.0.0.9", 404, "application/json"},
                        Case{"/api/devices/10.0.0.2/history", 404, "application/json"}}) {
    const auto answer = client.Get(c.path);
    ASSERT_TRUE(answer) << c.path;
    EXPECT_EQ(answer->status, c.status) << c.path;
    EXPECT_EQ(answer->get_header_value("Content-Type"), c.type) << c.path;
    EXPECT_EQ(answer->get_header_value("Content-Security-Policy"), "default-src 'self'") << c.path;
    EXPECT_EQ(answer->get_header_value("X-Content-Type-Options"), "nosniff") << c.path;
  }
  // The page loads nothing from elsewhere and has no inline script or style.
  const std::string html = client.Get("/")->body;
  for (const char* inline_ : {"<script>", "<style", "style=", "onclick", "http://", "https://"}) {
    EXPECT_EQ(html.find(inline_), std::string::npos) << inline_;
  }
  EXPECT_NE(html.find("<script src=\"/page.js\" defer></script>"), std::string::npos);

  const auto devices = nlohmann::json::parse(client.Get("/api/devices")->body);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0]["IPAddress"], "10.0.0.2");
  EXPECT_EQ(devices[0]["SoftwareVersion"], "1.2.10");
  EXPECT_EQ(devices[0]["UptimeSeconds"], 273900);
  EXPECT_EQ(devices[0]["TemperatureCelsius"], 48.3);
  EXPECT_EQ(devices[0]["LastSeen"], kNow);
  EXPECT_EQ(devices[0]["state"], "up");
  // Invalid UTF-8 shown as Latin-1, as the scanner's JSON does.
  EXPECT_EQ(devices[1]["Hostname"], "<img src=x onerror=alert(1)>\xC3\xBF");
  const auto one = nlohmann::json::parse(client.Get("/api/devices/10.0.0.3")->body);
  EXPECT_EQ(one, devices[1]);
  EXPECT_EQ(nlohmann::json::parse(client.Get("/api/devices/10.0.0.2/history")->body)["error"],
            "no history kept");
  const auto head = client.Head("/events");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Content-Type"), "text/event-stream");
  EXPECT_EQ(page_.Clients(), 0u);
}

// Where the agent keeps a history, a device's page reads it by the device's address; a history
// that cannot be read is said so, not taken for an empty one. The page names the version.
TEST_F(LivePageTest, ReadsADevicesHistoryWhereTheAgentKeepsOne) {
  std::vector<std::string> asked;
  page_.SetHistoryReader([&asked](const std::string& address) -> std::optional<std::string> {
    asked.push_back(address);
    if (address != "10.0.0.2") {
      return std::nullopt;
    }
    return R"({"events":[{"event":"appeared","ip":"10.0.0.2"}]})";
  });
  Start();
  auto client = Client();
  const auto found = client.Get("/api/devices/10.0.0.2/history");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->status, 200);
  EXPECT_EQ(found->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(found->get_header_value("Content-Security-Policy"), "default-src 'self'");
  EXPECT_EQ(nlohmann::json::parse(found->body)["events"][0]["event"], "appeared");
  const auto unreadable = client.Get("/api/devices/10.0.0.3/history");
  ASSERT_TRUE(unreadable);
  EXPECT_EQ(unreadable->status, 503);
  EXPECT_EQ(nlohmann::json::parse(unreadable->body)["error"], "the history cannot be read");
  EXPECT_EQ(asked, (std::vector<std::string>{"10.0.0.2", "10.0.0.3"}));
  EXPECT_NE(client.Get("/")->body.find("lanspotter-scan " + ProgramVersionInfo().ProgramVersion),
            std::string::npos);
}

// A page gets the fleet as it is, then only what changed, coalesced within a batch: a changed
// field without the rest, a device gone silent with its state, a removal.
TEST_F(LivePageTest, SendsASnapshotThenTheChangesOnly) {
  Start();
  StreamClient client(server_->Port(), "/events");
  ASSERT_TRUE(client.Connected());
  const auto snapshot = client.NextEvent("snapshot");
  ASSERT_TRUE(snapshot.is_object()) << client.Text();
  EXPECT_NE(client.Text().find("Content-Type: text/event-stream\r\n"), std::string::npos);
  EXPECT_NE(client.Text().find("retry: 2000\n"), std::string::npos);
  ASSERT_EQ(snapshot["devices"].size(), 2u);
  EXPECT_EQ(snapshot["devices"][1]["state"], "up");
  ASSERT_TRUE(WaitForClients(1));

  // Two answers of one device within a batch come as one patch with the latest texts.
  now_ += 10;
  registry_.MergeReceiver(
      Device("10.0.0.2", "RX-300", "rx-roof", "1.2.10", "AA:BB:CC:00:00:02", "3d 04:06", "48.5"));
  page_.Step(fleet_.Update(now_), now_, tick_ + 100ms);
  registry_.MergeReceiver(
      Device("10.0.0.2", "RX-300", "rx-roof", "1.2.10", "AA:BB:CC:00:00:02", "3d 04:06", "48.7"));
  Step();
  const auto change = client.NextEvent("change");
  ASSERT_TRUE(change.is_object()) << client.Text();
  EXPECT_EQ(change["now"], now_);
  EXPECT_EQ(change["devices"], nlohmann::json::parse(R"([{"IPAddress":"10.0.0.2",
      "Uptime":"3d 04:06","UptimeSeconds":273960,"Temperature":"48.7","TemperatureCelsius":48.7}])"));
  EXPECT_EQ(change["seen"], nlohmann::json::parse(R"([[1750000010,{"10.0.0.":[2]}]])"));
  EXPECT_EQ(change["removed"], nlohmann::json::array());

  // One answers again, the other falls silent past the limit: its state changes, nothing else.
  now_ += kSilenceLimit;
  registry_.MergeReceiver(
      Device("10.0.0.2", "RX-300", "rx-roof", "1.2.10", "AA:BB:CC:00:00:02", "3d 04:06", "48.7"));
  now_ += 1;
  registry_.ExpireReceivers(kSilenceLimit, SilentDevices::Keep);
  Step();
  const auto silent = client.NextEvent("change");
  ASSERT_TRUE(silent.is_object()) << client.Text();
  EXPECT_EQ(silent["devices"],
            nlohmann::json::parse(R"([{"IPAddress":"10.0.0.3","state":"silent"}])"));
  EXPECT_EQ(silent["seen"], nlohmann::json::parse(R"([[1750000031,{"10.0.0.":[2]}]])"));

  // Gone for good.
  registry_.ForgetSilent();
  Step();
  const auto removed = client.NextEvent("change");
  ASSERT_TRUE(removed.is_object()) << client.Text();
  EXPECT_EQ(removed["removed"], nlohmann::json::parse(R"(["10.0.0.3"])"));
}

// The header deadline is for reading a request: an event stream stays open past it, and a
// heartbeat keeps it alive while nothing changes.
TEST_F(LivePageTest, AStreamOutlivesTheHeaderDeadline) {
  Start(agent::HttpLimits{4096, 200ms, 10s});
  StreamClient client(server_->Port(), "/events");
  ASSERT_TRUE(client.NextEvent("snapshot").is_object()) << client.Text();
  std::this_thread::sleep_for(600ms);
  page_.Step({}, now_, tick_ + agent::EventStream::Limits{}.heartbeat);
  EXPECT_TRUE(client.ReadUntil(": heartbeat\n\n")) << client.Text();
  registry_.MergeReceiver(Device("10.0.0.4", "RX-310", "rx-new", "2.0"));
  now_ += 1;
  tick_ += agent::EventStream::Limits{}.heartbeat;
  Step();
  const auto change = client.NextEvent("change");
  ASSERT_TRUE(change.is_object()) << client.Text();
  EXPECT_EQ(change["devices"][0]["Hostname"], "rx-new");
  EXPECT_EQ(change["devices"][0]["state"], "up");
}

// Pages beyond the limit are refused, so that streams cannot take every connection of the
// server; a page that closes makes room, and a server that stops ends every stream.
TEST_F(LivePageTest, StreamsAreLimitedAndEndWithTheServer) {
  agent::LivePage small(fleet_, agent::EventStream::Limits{2, 1024 * 1024, 15s});
  server_ = std::make_unique<agent::MetricsServer>(
      [] { return std::string(); }, [] { return std::string(); }, agent::HttpLimits{},
      [&small](const agent::HttpRequest& request, std::string_view path) {
        return small.Answer(request, path);
      });
  std::string error;
  ASSERT_TRUE(server_->Start({"127.0.0.1", 0}, error)) << error;
  auto first = std::make_unique<StreamClient>(server_->Port(), "/events");
  StreamClient second(server_->Port(), "/events");
  ASSERT_TRUE(first->ReadUntil("event: snapshot"));
  ASSERT_TRUE(second.ReadUntil("event: snapshot"));
  StreamClient third(server_->Port(), "/events");
  EXPECT_TRUE(third.ReadUntil("HTTP/1.1 503")) << third.Text();
  EXPECT_TRUE(third.ReadUntil("Retry-After: 10"));
  // The metrics are still served meanwhile.
  EXPECT_EQ(Client().Get("/metrics")->status, 200);

  first.reset();
  const auto end = Clock::now() + 5s;
  while (small.Clients() != 1 && Clock::now() < end) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(small.Clients(), 1u);
  StreamClient fourth(server_->Port(), "/events");
  EXPECT_TRUE(fourth.ReadUntil("event: snapshot")) << fourth.Text();

  const auto stopping = Clock::now();
  server_->Stop();
  EXPECT_LT(Clock::now() - stopping, 2s);
  EXPECT_TRUE(second.ClosedWithin(2s));
  EXPECT_EQ(small.Clients(), 0u);
}

// A page that stops reading is dropped once its queue is full: the agent never holds more for
// it than the bound, and the pages that read get everything.
TEST(EventStreamOverHttp, AClientThatDoesNotReadIsDroppedOthersGetEverything) {
  if (!IsIsolatedNetwork()) {
    GTEST_SKIP() << "runs only inside a private network namespace (scripts/test.sh)";
  }
  agent::EventStream events(agent::EventStream::Limits{8, 256 * 1024, 15s});
  agent::HttpServer server([&events](const agent::HttpRequest&) {
    agent::HttpReply reply{200, "text/event-stream", nullptr, {}};
    reply.stream = events.Open([] { return std::string("event: snapshot\ndata: {}\n\n"); });
    return reply;
  });
  ASSERT_TRUE(server.Start({"127.0.0.1", 0}));
  StreamClient stuck(server.Port(), "/events", 4096);
  StreamClient reading(server.Port(), "/events");
  ASSERT_TRUE(reading.ReadUntil("event: snapshot"));
  const auto end = Clock::now() + 5s;
  while (events.Clients() != 2 && Clock::now() < end) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(events.Clients(), 2u);

  const std::string data(16 * 1024, 'x');
  constexpr int kEvents = 400;  // 6.4 MB, far past what the socket buffers take
  for (int i = 0; i < kEvents; ++i) {
    events.Send(
        std::make_shared<const std::string>(agent::SseEvent("change", std::to_string(i) + data)));
    if (i % 8 == 7) {
      // The reader keeps up, as a browser does.
      ASSERT_TRUE(reading.ReadUntil("data: " + std::to_string(i) + "x")) << i;
    }
  }
  std::size_t received = 0;
  for (std::size_t at = 0; (at = reading.Text().find("event: change\n", at)) != std::string::npos;
       ++at) {
    ++received;
  }
  EXPECT_EQ(received, static_cast<std::size_t>(kEvents));
  EXPECT_EQ(events.Dropped(), 1u);
  EXPECT_TRUE(stuck.ClosedWithin(5s));
  EXPECT_EQ(events.Clients(), 1u);
}

// The first piece comes first even when pieces were sent while it was rendered; a heartbeat only
// after a quiet interval; a full queue ends the client.
TEST(EventStream, OrdersTheFirstPieceBoundsTheQueueAndKeepsQuietClientsAlive) {
  agent::EventStream events(agent::EventStream::Limits{4, 100, 15s});
  std::shared_ptr<agent::ReplyStream> client;
  client = events.Open([&events] {
    events.Send(std::make_shared<const std::string>("during"));
    return std::string("first");
  });
  ASSERT_TRUE(client);
  int wakes = 0;
  client->Open([&wakes] { ++wakes; });
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(*client->Next(), "first");
  EXPECT_EQ(*client->Next(), "during");
  EXPECT_EQ(client->Next(), nullptr);

  const auto start = agent::EventStream::Clock::now();
  events.Tick(start + 14s);
  EXPECT_EQ(client->Next(), nullptr);
  events.Tick(start + 16s);
  EXPECT_EQ(*client->Next(), ": heartbeat\n\n");

  events.Send(std::make_shared<const std::string>(std::string(60, 'a')));
  EXPECT_FALSE(client->Ended());
  events.Send(std::make_shared<const std::string>(std::string(60, 'b')));
  EXPECT_TRUE(client->Ended());
  EXPECT_EQ(client->Next(), nullptr);
  EXPECT_EQ(events.Dropped(), 1u);
  client->Close();
  EXPECT_EQ(events.Clients(), 0u);
}

TEST(EventStream, FramesEveryLineOfTheDataAsData) {
  EXPECT_EQ(agent::SseEvent("change", "{}"), "event: change\ndata: {}\n\n");
  EXPECT_EQ(agent::SseEvent("x", "a\nb"), "event: x\ndata: a\ndata: b\n\n");
}

// Flapping: back from silence at least three times within ten minutes.
TEST(FlapWatch, CountsReturnsFromSilenceWithinTenMinutes) {
  const auto batch = [](std::vector<FeedChange> changes) {
    DeviceChangeBatch b;
    b.Changes = std::move(changes);
    return b;
  };
  const auto back = [](const std::string& ip) {
    DeviceRecord r = Device(ip);
    return FeedChange{DeviceChangeKind::Changed, FieldSet::Silent(), RemovalCause::None, r};
  };
  const auto gone = [](const std::string& ip) {
    DeviceRecord r = Device(ip);
    r.Silent = true;
    return FeedChange{DeviceChangeKind::Changed, FieldSet::Silent(), RemovalCause::None, r};
  };
  const auto answered = [](const std::string& ip) {
    return FeedChange{DeviceChangeKind::Changed, FieldSet::LastSeen(), RemovalCause::None,
                      Device(ip)};
  };
  agent::FlapWatch flaps;
  for (const std::int64_t at : {0, 100, 200}) {
    flaps.Note(batch({gone("10.0.0.2"), answered("10.0.0.4")}), kNow + at);
    EXPECT_FALSE(flaps.Flapping("10.0.0.2", kNow + at));
    flaps.Note(batch({back("10.0.0.2"), answered("10.0.0.4")}), kNow + at + 30);
  }
  flaps.Note(batch({back("10.0.0.3"), back("10.0.0.3")}), kNow);
  EXPECT_TRUE(flaps.Flapping("10.0.0.2", kNow + 230));
  EXPECT_TRUE(flaps.Flapping("10.0.0.2", kNow + 630));
  EXPECT_FALSE(flaps.Flapping("10.0.0.2", kNow + 631));
  EXPECT_FALSE(flaps.Flapping("10.0.0.3", kNow + 1));
  EXPECT_FALSE(flaps.Flapping("10.0.0.4", kNow + 230));

  agent::FleetDevice device{Device("10.0.0.2"), kNow, false};
  EXPECT_EQ(flaps.StateOf(device, kNow + 230), agent::DeviceState::Flapping);
  EXPECT_EQ(flaps.StateOf(device, kNow + 700), agent::DeviceState::Silent);
  device.up = true;
  EXPECT_EQ(flaps.StateOf(device, kNow + 700), agent::DeviceState::Up);

  FeedChange removal{DeviceChangeKind::Removed, {}, RemovalCause::Expired, Device("10.0.0.2")};
  flaps.Note(batch({removal}), kNow + 240);
  EXPECT_FALSE(flaps.Flapping("10.0.0.2", kNow + 240));
}

}  // namespace
}  // namespace lanspotter::test
