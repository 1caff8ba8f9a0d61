// The feeder probe against real HTTP servers on loopback addresses. The datagram handler
// ignores 127.0.0.1, so the pages are served on 127.0.0.2 (all of 127/8 is local on Linux).
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "discovery/feeder_probe.h"
#include "http/loopback_server.h"
#include "support/header_trickler.h"
#include "unit/core_fixture.h"

namespace lanspotter::test {
namespace {

using namespace std::chrono_literals;

const std::string kFeeder = "127.0.0.2";
const std::string kStatus = "00:11:22:33:44:55\r\n1.2.3\r\nanything\r\n";
const std::string kIndex =
    "<html>\r\nF/W VERSION: 1.0.5\r\nUPTIME: 3 days 04:05\r\nTEMPERATURE: 48.3 C\r\n</html>";

// How a page is served.
struct Page {
  std::string body;
  int status = 200;
  bool stall = false;                   // hold the request open without a byte
  std::chrono::milliseconds trickle{};  // when set, send one byte of the body this often
};

class FeederProbe : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Engine().SetFeedersEnabled(true);
    // Loopback as the one network, as in the test command's namespace: the feeder is on it.
    Targets().AddTarget("127.0.0.1", "127.255.255.255");
  }
  void TearDown() override { CoreTest::TearDown(); }

  // Serves the two pages on `address` and points the probe at the server's port.
  std::unique_ptr<LoopbackServer> Serve(const Page& status, const Page& index,
                                        const std::string& address = kFeeder) {
    auto server = std::make_unique<LoopbackServer>(
        address, [this, status, index](httplib::Server& s, const LoopbackServer& self) {
          Route(s, self, "/status.php", status);
          Route(s, self, "/index.php", index);
          s.Get("/elsewhere", [this](const httplib::Request& req, httplib::Response& res) {
            Record(req.path);
            res.set_content(kStatus, "text/plain");
          });
        });
    EXPECT_GT(server->Port(), 0);
    Engine().SetFeederHttpPort(static_cast<std::uint16_t>(server->Port()));
    return server;
  }

  std::vector<std::string> Requested() {
    std::lock_guard lock(mutex_);
    return requested_;
  }

  static DeviceRecord Feeder(std::string mac, std::string version, std::string uptime = "",
                             std::string temperature = "") {
    DeviceRecord r;
    r.LastSeen = static_cast<std::int32_t>(gFakeNow.load());
    r.DeviceType = "Fr24-Receiver";
    r.IPAddress = kFeeder;
    r.MACAddress = std::move(mac);
    r.SoftwareVersion = std::move(version);
    r.Uptime = std::move(uptime);
    r.Temperature = std::move(temperature);
    r.LastSeenUtc = FakeUtcNow();
    ReadValues(r);
    return r;
  }

 private:
  void Record(const std::string& path) {
    std::lock_guard lock(mutex_);
    requested_.push_back(path);
  }

  void Route(httplib::Server& s, const LoopbackServer& self, const std::string& path,
             const Page& page) {
    s.Get(path, [this, &self, page](const httplib::Request& req, httplib::Response& res) {
      Record(req.path);
      res.status = page.status;
      if (page.status == 302) {
        res.set_header("Location", "/elsewhere");
      }
      if (page.stall) {
        while (!self.Stopping()) {
          std::this_thread::sleep_for(10ms);
        }
      } else if (page.trickle > 0ms) {
        res.set_chunked_content_provider(
            "text/html", [&self, page](std::size_t offset, httplib::DataSink& sink) {
              const std::string& body = page.body;
              std::this_thread::sleep_for(page.trickle);
              if (self.Stopping()) {
                return false;
              }
              if (offset >= body.size()) {
                sink.done();
                return true;
              }
              return sink.write(body.data() + offset, 1);
            });
      } else {
        res.set_content(page.body, "text/html");
      }
    });
  }

  std::mutex mutex_;
  std::vector<std::string> requested_;
};

TEST_F(FeederProbe, GoodFeederIsRecordedWithEveryField) {
  auto server = Serve({kStatus}, {kIndex});
  ProbeFeederPage(Engine().FeederParts(), kFeeder);
  EXPECT_EQ(Registry().Snapshot(),
            std::vector{Feeder("00:11:22:33:44:55", "1.2.3  (1)", "3d 04:05", "48.3")});
  EXPECT_EQ(LogTail(), std::vector<std::string>{"[b] DecodeF: part 2"});
  EXPECT_EQ(Requested(), (std::vector<std::string>{"/status.php", "/index.php"}));
}

struct StatusCase {
  const char* name;
  std::string body;
  bool recorded;
};

void PrintTo(const StatusCase& c, std::ostream* os) {
  *os << c.name;
}

class FeederStatusPage : public FeederProbe, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(FeederStatusPage, ExactlyThreeLinesMakeAFeeder) {
  auto server = Serve({GetParam().body}, {"UPTIME: 1 days 00:00"});
  ProbeFeederPage(Engine().FeederParts(), kFeeder);
  // The index page is read whatever the status page held.
  EXPECT_EQ(LogTail(), std::vector<std::string>{"[b] DecodeF: part 2"});
  EXPECT_EQ(Requested(), (std::vector<std::string>{"/status.php", "/index.php"}));
  if (GetParam().recorded) {
    EXPECT_EQ(Registry().Snapshot(), std::vector{Feeder("AA:BB", "2.0", "1d 00:00")});
  } else {
    EXPECT_EQ(Registry().Count(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Feeder, FeederStatusPage,
                         ::testing::Values(StatusCase{"CrLf", "AA:BB\r\n2.0\r\nx\r\n", true},
                                           StatusCase{"Lf", "AA:BB\n2.0\nx\n", true},
                                           StatusCase{"Cr", "AA:BB\r2.0\rx\r", true},
                                           StatusCase{"NoFinalBreak", "AA:BB\r\n2.0\r\nx", true},
                                           StatusCase{"BlankFourthLine",
                                                      "AA:BB\r\n2.0\r\nx\r\n\r\n", false},
                                           StatusCase{"TwoLines", "AA:BB\r\n2.0\r\n", false},
                                           StatusCase{"Empty", "", false}),
                         [](const auto& param) { return std::string(param.param.name); });

struct FailureCase {
  const char* name;
  Page status;
  Page index;
  std::string message;                 // the end of the error entry
  std::vector<std::string> requested;  // pages asked for, in order
  bool recorded;                       // with the status page's fields only
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class FeederFailure : public FeederProbe, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FeederFailure, IsLoggedAndRecordsOnlyAcceptedStatus) {
  const FailureCase& c = GetParam();
  auto server = Serve(c.status, c.index);
  ProbeFeederPage(Engine().FeederParts(), kFeeder);
  std::vector<std::string> log;
  if (c.requested.size() == 2) {
    log.push_back("[b] DecodeF: part 2");
  }
  log.push_back("[e] DecodeF: 127.0.0.2: " + c.message);
  EXPECT_EQ(LogTail(), log);
  EXPECT_EQ(Requested(), c.requested);
  if (c.recorded) {
    EXPECT_EQ(Registry().Snapshot(), std::vector{Feeder("00:11:22:33:44:55", "1.2.3")});
  } else {
    EXPECT_EQ(Registry().Count(), 0u);
  }
}

const std::string kOversized(kFeederBodyCap + 1, 'x');
const std::vector<std::string> kBoth{"/status.php", "/index.php"};
const std::vector<std::string> kStatusOnly{"/status.php"};

INSTANTIATE_TEST_SUITE_P(
    Feeder, FeederFailure,
    ::testing::Values(
        FailureCase{"IndexStalls", {kStatus}, {"", 200, true}, "Read", kBoth, true},
        FailureCase{"IndexTrickles",
                    {kStatus},
                    {std::string(100, 'x'), 200, false, 200ms},
                    "no complete answer within 1250 ms",
                    kBoth,
                    true},
        FailureCase{
            "IndexTooLarge", {kStatus}, {kOversized}, "body larger than 262144 bytes", kBoth, true},
        FailureCase{"IndexMissing", {kStatus}, {"gone", 404}, "HTTP status 404", kBoth, true},
        FailureCase{"StatusStalls", {"", 200, true}, {kIndex}, "Read", kStatusOnly, false},
        FailureCase{"StatusTrickles",
                    {kStatus + std::string(100, 'x'), 200, false, 100ms},
                    {kIndex},
                    "no complete answer within 500 ms",
                    kStatusOnly,
                    false},
        FailureCase{"StatusTooLarge",
                    {kOversized},
                    {kIndex},
                    "body larger than 262144 bytes",
                    kStatusOnly,
                    false},
        // A redirect is not followed: the page it points to is never asked for.
        FailureCase{"StatusRedirects", {"", 302}, {kIndex}, "HTTP status 302", kStatusOnly, false},
        FailureCase{"StatusFails", {"", 500}, {kIndex}, "HTTP status 500", kStatusOnly, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(FeederProbe, HeaderThatNeverEndsIsCutAtTheDeadline) {
  // Every byte comes well within the read time-out; only the deadline ends the request.
  HeaderTrickler trickler(kFeeder, 50ms);
  ASSERT_GT(trickler.Port(), 0);
  Engine().SetFeederHttpPort(static_cast<std::uint16_t>(trickler.Port()));
  ProbeFeederPage(Engine().FeederParts(), kFeeder);
  EXPECT_EQ(LogTail(),
            std::vector<std::string>{"[e] DecodeF: 127.0.0.2: no complete answer within 500 ms"});
  EXPECT_EQ(Registry().Count(), 0u);
}

TEST_F(FeederProbe, NoHttpListenerIsAConnectionError) {
  // Nothing listens on this address, so the connection is refused at once.
  auto server = Serve({kStatus}, {kIndex});
  ProbeFeederPage(Engine().FeederParts(), "127.0.0.3");
  EXPECT_EQ(LogTail(), std::vector<std::string>{"[e] DecodeF: 127.0.0.3: Connection"});
  EXPECT_EQ(Registry().Count(), 0u);
  EXPECT_TRUE(Requested().empty());
}

TEST_F(FeederProbe, FeederDiscoveryOffOrOwnAddressAsksNothing) {
  auto server = Serve({kStatus}, {kIndex});
  Engine().SetFeedersEnabled(false);
  ProbeFeederPage(Engine().FeederParts(), kFeeder);
  // The sender is judged where the datagram comes in: this machine's own sign is no feeder's.
  Engine().SetFeedersEnabled(true);
  Targets().AddTarget(kFeeder, "127.255.255.255");
  Engine().HandleMessage(kFeeder, "ABCD");
  ASSERT_TRUE(Probes().WaitIdle(5s));
  EXPECT_TRUE(LogTail().empty());
  EXPECT_TRUE(Requested().empty());
  EXPECT_EQ(Registry().Count(), 0u);
}

TEST_F(FeederProbe, SenderThatIsNoAddressIsNotLookedUp) {
  ProbeFeederPage(Engine().FeederParts(), "localhost");
  EXPECT_EQ(LogTail(),
            std::vector<std::string>{"[e] DecodeF: localhost: not a numeric IPv4 address"});
  EXPECT_EQ(Registry().Count(), 0u);
}

TEST_F(FeederProbe, FourCharacterDatagramProbesTheSender) {
  auto server = Serve({kStatus}, {kIndex});
  Engine().HandleMessage(kFeeder, "ABCD");
  ASSERT_TRUE(Probes().WaitIdle(5s));
  EXPECT_EQ(LogTail(),
            (std::vector<std::string>{"[i] RX: 127.0.0.2: \"ABCD\"", "[b] DecodeF: part 2"}));
  ASSERT_EQ(Registry().Count(), 1u);
  EXPECT_EQ(Registry().Snapshot()[0].DeviceType, "Fr24-Receiver");
}

}  // namespace
}  // namespace lanspotter::test
