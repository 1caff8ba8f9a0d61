// The feeder probe worker against real peers on loopback addresses: web servers that hang, a
// good feeder, and the UDP endpoint that hands the probes on.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "discovery/feeder_probe.h"
#include "discovery/feeder_probe_worker.h"
#include "http/loopback_server.h"
#include "http/silent_listeners.h"
#include "unit/core_fixture.h"

namespace lanspotter::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kStatus = "00:11:22:33:44:55\r\n1.2.3\r\nanything\r\n";
const std::string kIndex = "F/W VERSION: 1.0.5\r\nTEMPERATURE: 48.3 C\r\n";

std::string Loopback(int host) {
  return "127.0.0." + std::to_string(host);
}

std::vector<std::string> Loopbacks(int first, int count) {
  std::vector<std::string> addresses;
  for (int i = 0; i < count; ++i) {
    addresses.push_back(Loopback(first + i));
  }
  return addresses;
}

// Sends one datagram from `from` (a loopback address) to the endpoint on 127.0.0.1.
void SendFrom(const std::string& from, std::uint16_t port, const std::string& text) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  EXPECT_EQ(sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(text.size()));
  close(fd);
}

template <typename Predicate>
bool WaitFor(Predicate done, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::size_t CountLines(const std::vector<std::string>& lines, const std::string& part) {
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
    return line.find(part) != std::string::npos;
  }));
}

class FeederWorker : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Engine().SetFeedersEnabled(true);
    // Loopback as the one network, as in the test command's namespace: the peers are on it.
    Targets().AddTarget("127.0.0.1", "127.255.255.255");
  }
  void TearDown() override {
    Probes().Stop();
    CoreTest::TearDown();
  }

  // A feeder on each address, all on one port that the probe is pointed at. The index page
  // answers at once or, with `stallIndex`, not until the server stops.
  void ServeFeeders(const std::vector<std::string>& addresses, bool stallIndex) {
    int port = 0;
    for (const std::string& address : addresses) {
      servers_.push_back(std::make_unique<LoopbackServer>(
          address,
          [this, stallIndex](httplib::Server& s, const LoopbackServer& self) {
            s.Get("/status.php", [this](const httplib::Request& req, httplib::Response& res) {
              Record(req.local_addr + req.path);
              res.set_content(kStatus, "text/plain");
            });
            s.Get("/index.php",
                  [this, &self, stallIndex](const httplib::Request& req, httplib::Response& res) {
                    Record(req.local_addr + req.path);
                    while (stallIndex && !self.Stopping()) {
                      std::this_thread::sleep_for(10ms);
                    }
                    res.set_content(kIndex, "text/html");
                  });
          },
          port));
      port = servers_.back()->Port();
      ASSERT_GT(port, 0);
    }
    Engine().SetFeederHttpPort(static_cast<std::uint16_t>(port));
  }

  std::vector<std::string> Requested() {
    std::lock_guard lock(mutex_);
    return requested_;
  }

  std::size_t RequestCount(const std::string& what) {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count(requested_.begin(), requested_.end(), what));
  }

 private:
  void Record(const std::string& what) {
    std::lock_guard lock(mutex_);
    requested_.push_back(what);
  }

  std::mutex mutex_;
  std::vector<std::string> requested_;
  std::vector<std::unique_ptr<LoopbackServer>> servers_;
};

TEST_F(FeederWorker, ListenerKeepsTakingRepliesWhileSixtyProbesHang) {
  SilentListeners hung(Loopbacks(10, 60));
  ASSERT_GT(hung.Port(), 0);
  Engine().SetFeederHttpPort(static_cast<std::uint16_t>(hung.Port()));
  ASSERT_TRUE(Engine().Open({}));
  UdpEndpoint& endpoint = Engine().Endpoint();

  for (const std::string& feeder : Loopbacks(10, 60)) {
    SendFrom(feeder, endpoint.Port(), "FR24");
  }
  // The late reply comes once the listener has handed on every sign and the first probe hangs.
  ASSERT_TRUE(WaitFor([] { return CountLines(LogTail(), "[i] RX: 127.0.0.") == 60; }, 5s))
      << CountLines(LogTail(), "[i] RX: 127.0.0.");
  ASSERT_TRUE(hung.Connected(0, 5s));
  SendFrom("127.0.0.5", endpoint.Port(), "Late,lt,x,9");
  // On the listener, the probes before it would take half a second each: 30 s in all.
  EXPECT_TRUE(WaitFor([&] { return Registry().FindReceiver("127.0.0.5") >= 0; }, 5s));
  EXPECT_GT(Probes().Pending(), 0u);

  // Stopping drops what waits and cuts what runs: the hung servers would hold each for 500 ms.
  const auto stopping = Clock::now();
  endpoint.Stop();
  EXPECT_LT(Clock::now() - stopping, 3s);
  EXPECT_EQ(Probes().Pending(), 0u);
  const std::vector<std::string> log = LogTail();
  EXPECT_LT(CountLines(log, "[e] DecodeF: "), 60u);
  EXPECT_EQ(CountLines(log, "[w] DecodeF: "), 0u);
  EXPECT_EQ(CountLines(log, "[i] RX: 127.0.0."), 61u);
}

// An engine that goes while its probes hang cuts them: nothing is left to merge into what is
// gone.
TEST_F(FeederWorker, AnEngineThatGoesCutsItsProbesInFlight) {
  SilentListeners hung(Loopbacks(10, 2));
  ASSERT_GT(hung.Port(), 0);
  {
    DiscoveryEngine engine(OnAnyPort());
    engine.SetFeedersEnabled(true);
    engine.Targets().AddTarget("127.0.0.1", "127.255.255.255");
    engine.SetFeederHttpPort(static_cast<std::uint16_t>(hung.Port()));
    engine.HandleMessage("127.0.0.10", "FR24");
    engine.HandleMessage("127.0.0.11", "FR24");
    ASSERT_TRUE(hung.Connected(0, 5s));
    ASSERT_TRUE(hung.Connected(1, 5s));
    EXPECT_EQ(engine.FeederProbes().Pending(), 2u);
  }
  EXPECT_EQ(CountLines(LogTail(), "probe canceled"), 2u);
  EXPECT_EQ(Probes().Pending(), 0u) << "the fixture's engine had no part in it";
}

TEST_F(FeederWorker, AnAddressIsProbedOncePerDetectionCycle) {
  ServeFeeders({"127.0.0.2"}, false);
  for (int i = 0; i < 3; ++i) {
    Engine().HandleMessage("127.0.0.2", "FR24");
  }
  ASSERT_TRUE(Probes().WaitIdle(5s));
  Engine().HandleMessage("127.0.0.2", "FR24");
  ASSERT_TRUE(Probes().WaitIdle(5s));
  EXPECT_EQ(Requested(), (std::vector<std::string>{"127.0.0.2/status.php", "127.0.0.2/index.php"}));
  ASSERT_EQ(Registry().Count(), 1u);
  EXPECT_EQ(Registry().Snapshot()[0].Temperature, "48.3");

  Probes().NewCycle();
  Engine().HandleMessage("127.0.0.2", "FR24");
  ASSERT_TRUE(Probes().WaitIdle(5s));
  EXPECT_EQ(RequestCount("127.0.0.2/status.php"), 2u);
}

TEST_F(FeederWorker, AProbeInFlightIsNotQueuedAgainInTheNextCycle) {
  ServeFeeders({"127.0.0.2"}, true);
  Engine().HandleMessage("127.0.0.2", "FR24");
  ASSERT_TRUE(WaitFor([this] { return RequestCount("127.0.0.2/index.php") == 1; }, 5s));
  Probes().NewCycle();
  Engine().HandleMessage("127.0.0.2", "FR24");
  EXPECT_EQ(Probes().Pending(), 1u);
  // The index page's read time-out ends the probe.
  ASSERT_TRUE(Probes().WaitIdle(5s));
  EXPECT_EQ(RequestCount("127.0.0.2/status.php"), 1u);
  EXPECT_EQ(LogTail(), (std::vector<std::string>{
                           "[i] RX: 127.0.0.2: \"FR24\"", "[b] DecodeF: part 2",
                           "[i] RX: 127.0.0.2: \"FR24\"", "[e] DecodeF: 127.0.0.2: Read"}));
}

TEST_F(FeederWorker, FullQueueDropsTheRequestWithAWarning) {
  SilentListeners hung(Loopbacks(10, 4));
  ASSERT_GT(hung.Port(), 0);
  Engine().SetFeederHttpPort(static_cast<std::uint16_t>(hung.Port()));
  FeederProbeWorker worker(Engine().FeederParts(), {}, 1, 2);
  worker.Request("127.0.0.10");
  ASSERT_TRUE(hung.Connected(0, 5s));
  worker.Request("127.0.0.11");
  worker.Request("127.0.0.12");
  worker.Request("127.0.0.13");
  worker.Request("127.0.0.14");
  worker.Request("127.0.0.11");
  EXPECT_EQ(worker.Pending(), 3u);
  // Counted, and logged once when the cycle ends.
  EXPECT_TRUE(LogTail().empty());
  worker.NewCycle();
  EXPECT_EQ(LogTail(), std::vector<std::string>{"[w] DecodeF: 127.0.0.13: probe queue full (2 "
                                                "waiting), request dropped with 1 more in this "
                                                "cycle"});

  worker.Stop();
  EXPECT_EQ(worker.Pending(), 0u);
  // The queued probes never started; the one in flight was cut.
  EXPECT_FALSE(hung.Connected(1, 300ms));
  EXPECT_FALSE(hung.Connected(2, 0ms));
  EXPECT_FALSE(hung.Connected(3, 0ms));
  EXPECT_EQ(LogTail(), (std::vector<std::string>{
                           "[w] DecodeF: 127.0.0.13: probe queue full (2 waiting), request dropped "
                           "with 1 more in this cycle",
                           "[e] DecodeF: 127.0.0.10: probe canceled"}));
}

// A feeder already listed is probed before unknown senders, and takes the place of the last of
// them in a full queue: fake signs cannot make it expire.
TEST_F(FeederWorker, AListedFeederGoesBeforeUnknownSenders) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> started{false};
  std::mutex mutex;
  std::vector<std::string> probed;
  FeederProbeWorker worker(
      Engine().FeederParts(),
      [&](const std::string& sender, ProbeCancel&) {
        started = true;
        released.wait();
        std::lock_guard lock(mutex);
        probed.push_back(sender);
      },
      1, 2);
  worker.Request("127.0.0.10");
  ASSERT_TRUE(WaitFor([&] { return started.load(); }, 5s));
  worker.Request("127.0.0.11");
  worker.Request("127.0.0.12");
  DeviceRecord listed;
  listed.IPAddress = "127.0.0.13";
  listed.DeviceType = "Fr24-Receiver";
  Registry().MergeReceiver(listed);
  worker.Request("127.0.0.13");
  release.set_value();
  ASSERT_TRUE(worker.WaitIdle(5s));
  EXPECT_EQ(probed, (std::vector<std::string>{"127.0.0.10", "127.0.0.13", "127.0.0.11"}));
  worker.NewCycle();
  EXPECT_EQ(LogTail(),
            std::vector<std::string>{
                "[w] DecodeF: 127.0.0.12: probe queue full (2 waiting), request dropped"});
}

TEST_F(FeederWorker, StopCutsProbesInFlightAndKeepsWhatTheyFound) {
  const std::vector<std::string> feeders = Loopbacks(20, 4);
  ServeFeeders(feeders, true);
  for (const std::string& feeder : feeders) {
    Engine().HandleMessage(feeder, "FR24");
  }
  ASSERT_TRUE(WaitFor([&] { return Requested().size() == 8; }, 5s));
  const auto stopping = Clock::now();
  Probes().Stop();
  EXPECT_LT(Clock::now() - stopping, 3s);

  // Cut, not timed out: each index page would have run into its one-second read time-out.
  const std::vector<std::string> log = LogTail();
  for (const std::string& feeder : feeders) {
    EXPECT_EQ(CountLines(log, "[e] DecodeF: " + feeder + ": probe canceled"), 1u) << feeder;
  }
  EXPECT_EQ(CountLines(log, "[b] DecodeF: part 2"), 4u);
  // As with any failure of the index page, the feeders are kept with the status page's fields.
  const auto devices = Registry().Snapshot();
  ASSERT_EQ(devices.size(), 4u);
  for (const DeviceRecord& device : devices) {
    EXPECT_EQ(device.SoftwareVersion, "1.2.3");
    EXPECT_EQ(device.Temperature, "");
  }
}

TEST_F(FeederWorker, StopWaitsNoLongerThanItsGraceForAProbeThatWillNotEnd) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
  {
    FeederProbeWorker worker(
        Engine().FeederParts(),
        [&](const std::string&, ProbeCancel&) {
          started = true;
          released.wait();
          finished = true;
        },
        1, 4);
    worker.Request("127.0.0.10");
    ASSERT_TRUE(WaitFor([&] { return started.load(); }, 5s));
    auto stop = std::async(std::launch::async, [&] { worker.Stop(); });
    EXPECT_EQ(stop.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(finished);
    release.set_value();
    stop.wait();
  }
  // The worker's end waits for the probe that outlived the grace.
  EXPECT_TRUE(finished);
}

// Stop shuts the sockets of probes in flight; a probe that writes its request just after that
// must see the write fail, not end the program with SIGPIPE.
TEST_F(FeederWorker, ARequestWrittenAfterTheCancelFailsWithoutEndingTheProgram) {
  SilentListeners server({"127.0.0.10"});
  ASSERT_GT(server.Port(), 0);
  std::atomic<bool> watching{false};
  std::atomic<ssize_t> sent{0};
  std::atomic<int> error{0};
  FeederProbeWorker worker(
      Engine().FeederParts(),
      [&](const std::string& sender, ProbeCancel& cancel) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(server.Port()));
        inet_pton(AF_INET, sender.c_str(), &to.sin_addr);
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
          if (fd >= 0) {
            close(fd);
          }
          return;
        }
        cancel.Watch(fd);
        watching = true;
        WaitFor([&] { return cancel.Canceled(); }, 10s);
        const std::string request = "GET /status.php HTTP/1.1\r\n\r\n";
        sent = send(fd, request.data(), request.size(), 0);
        error = errno;
        cancel.Unwatch();
        close(fd);
      },
      1, 4);
  worker.Request("127.0.0.10");
  ASSERT_TRUE(WaitFor([&] { return watching.load(); }, 5s));
  worker.Stop();
  EXPECT_EQ(sent, -1);
  EXPECT_EQ(error, EPIPE);
}

TEST_F(FeederWorker, OnlyAnAdmittedSendersFourCharactersOtherThanPingAreASign) {
  struct Case {
    std::string sender, text;
    bool probed;
  };
  const Case cases[] = {
      {"127.0.0.2", "FR24", true},
      {"127.0.0.2", "ping", true},
      // Another LanSpotter's discovery.
      {"127.0.0.2", "PING", false},
      {"0.0.0.0", "FR24", false},
      {"127.255.255.255", "FR24", false},
      {"255.255.255.255", "FR24", false},
      {"224.0.0.1", "FR24", false},
      {"10.0.0.7", "FR24", false},
  };
  // A probe stays in flight on the stalling index page until the next row's Stop.
  ServeFeeders({"127.0.0.2"}, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sender + " " + c.text);
    Probes().Stop();
    Engine().HandleMessage(c.sender, c.text);
    EXPECT_EQ(Probes().Pending(), c.probed ? 1u : 0u);
  }
}

TEST_F(FeederWorker, NothingIsQueuedWhileOffOrForOwnAddresses) {
  Engine().SetFeedersEnabled(false);
  Engine().HandleMessage("127.0.0.2", "FR24");
  EXPECT_EQ(Probes().Pending(), 0u);
  Engine().SetFeedersEnabled(true);
  Targets().AddTarget("127.0.0.2", "127.255.255.255");
  Engine().HandleMessage("127.0.0.2", "FR24");
  EXPECT_EQ(Probes().Pending(), 0u);
  EXPECT_TRUE(Probes().WaitIdle(0ms));
  EXPECT_EQ(LogTail(), std::vector<std::string>{"[i] RX: 127.0.0.2: \"FR24\""});
}

}  // namespace
}  // namespace lanspotter::test
