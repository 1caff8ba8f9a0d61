// Real sockets on loopback. The test command runs inside a private network namespace whose
// default route leads into loopback, so that even the limited broadcast stays in it.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include "discovery/detection.h"
#include "discovery/receiver.h"
#include "discovery/udp_endpoint.h"
#include "support/eventually.h"
#include "support/netns.h"
#ifndef _WIN32
#include "support/thread_netns.h"
#endif
#include "tests/unit/core_fixture.h"

namespace lanspotter::test {
namespace {

using namespace std::chrono_literals;

// How the system says that another socket holds the port.
#ifdef _WIN32
constexpr const char* kPortInUse = "10048";  // WSAEADDRINUSE; Wine has no text for it
#else
constexpr const char* kPortInUse = "Address already in use";
#endif

class UdpTest : public CoreTest {
 protected:
  void SetUp() override {
    if (!IsIsolatedNetwork()) {
      GTEST_SKIP() << "sends datagrams: runs only inside a private network namespace";
    }
    CoreTest::SetUp();
  }
};

// Collects what an endpoint receives.
struct Inbox {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::string, std::string>> datagrams;

  UdpEndpoint::Handler Handler() {
    return [this](const std::string& sender, std::string_view bytes) {
      std::lock_guard lock(mutex);
      datagrams.emplace_back(sender, std::string(bytes));
      changed.notify_all();
    };
  }
  bool WaitFor(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 5s, [&] { return datagrams.size() >= count; });
  }
};

TEST_F(UdpTest, ReceivesWhatIsSentWithTheSenderAddress) {
  Inbox inbox;
  UdpEndpoint receiver(0);
  receiver.Activate(inbox.Handler());
  UdpEndpoint sender(0);
  sender.Activate({});
  sender.Send("127.0.0.1", receiver.Port(), "PING");
  const std::string big(10000, 'x');
  sender.Send("127.0.0.1", receiver.Port(), big);
  ASSERT_TRUE(inbox.WaitFor(2));
  EXPECT_EQ(inbox.datagrams[0], (std::pair<std::string, std::string>{"127.0.0.1", "PING"}));
  // Longer than the receive buffer: the part that fits.
  EXPECT_EQ(inbox.datagrams[1].second, std::string(UdpEndpoint::kReceiveBufferSize, 'x'));
}

TEST_F(UdpTest, ASecondEndpointOnTheSamePortFailsWithTheSystemsMessage) {
  UdpEndpoint first(0);
  first.Activate({});
  EngineOptions options;
  options.port = first.Port();
  DiscoveryEngine second(options);
  std::string shown;
  EXPECT_FALSE(second.Open([&](const std::string& m) { shown = m; }));
  EXPECT_NE(shown.find(kPortInUse), std::string::npos) << shown;
  EXPECT_EQ(LogTail(), (std::vector<std::string>{"[e] mN_init: " + shown}));
  EXPECT_EQ(UdpOpenErrorText("boom"),
            "Error: boom\r\n\r\nThis error mostly appears when you open LanSpotter twice or your "
            "firewall blocks its connection.");
}

TEST_F(UdpTest, StopsWhileDatagramsKeepArriving) {
  std::atomic<int> handled{0};
  UdpEndpoint receiver(0);
  receiver.Activate([&](const std::string&, std::string_view) { ++handled; });
  std::atomic<bool> flooding{true};
  std::thread flood([&] {
    UdpEndpoint sender(0);
    sender.Activate({});
    while (flooding) {
      sender.Send("127.0.0.1", receiver.Port(), "A,h,x,1.0");
    }
  });
  while (handled < 100) {
    std::this_thread::yield();
  }
  receiver.Stop();
  EXPECT_FALSE(receiver.Active());
  flooding = false;
  flood.join();
}

TEST_F(UdpTest, ABurstQueuedWhileTheHandlerIsBusyArrivesWholeAndInOrder) {
  constexpr int kBurst = 500;
  std::mutex gate;
  std::unique_lock held(gate);
  std::vector<std::string> texts;
  std::atomic<int> handled{0};
  UdpEndpoint receiver(0);
  receiver.Activate([&](const std::string&, std::string_view bytes) {
    // The first datagram waits here until the whole burst is queued behind it.
    std::lock_guard wait(gate);
    texts.emplace_back(bytes);
    ++handled;
  });
  UdpEndpoint sender(0);
  sender.Activate({});
  for (int i = 0; i <= kBurst; ++i) {
    sender.Send("127.0.0.1", receiver.Port(), std::to_string(i));
  }
  held.unlock();
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (handled < kBurst + 1 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(1ms);
  }
  receiver.Stop();
  ASSERT_EQ(texts.size(), static_cast<std::size_t>(kBurst + 1));
  for (int i = 0; i <= kBurst; ++i) {
    EXPECT_EQ(texts[static_cast<std::size_t>(i)], std::to_string(i));
  }
}

EndpointBuffers SystemBuffer(int bytes) {
  EndpointBuffers buffers;
  buffers.system = bytes;
  return buffers;
}

EngineOptions WithBuffers(EndpointBuffers buffers) {
  EngineOptions options;
  options.buffers = buffers;
  return options;
}

EndpointBuffers QueueBound(std::size_t bytes) {
  EndpointBuffers buffers;
  buffers.queue = bytes;
  return buffers;
}

// A loss warning, without its time: the count of lost datagrams follows.
const std::string kLossWarning = "[w] UDPServer: ";

// The sum of the counts in the endpoint's loss warnings, and the warnings' texts.
std::uint64_t LoggedLosses(const std::vector<std::string>& log, std::vector<std::string>* lines) {
  std::uint64_t sum = 0;
  for (const std::string& line : log) {
    if (line.rfind(kLossWarning, 0) == 0) {
      sum += std::stoull(line.substr(kLossWarning.size()));
      if (lines != nullptr) {
        lines->push_back(line);
      }
    }
  }
  return sum;
}

TEST_F(UdpTest, OpeningLogsTheReceiveBufferTheSystemGranted) {
#ifdef _WIN32
  // Windows reports the size asked for.
  constexpr int kGranted = 65536;
#else
  // Linux doubles what it grants for its own bookkeeping, and reports the doubled size.
  constexpr int kGranted = 131072;
#endif
  UseEngine(WithBuffers(SystemBuffer(65536)));
  ASSERT_TRUE(Engine().Open({}));
  const UdpEndpoint& endpoint = Engine().Endpoint();
  EXPECT_EQ(endpoint.ReceiveBufferGranted(), kGranted);
  EXPECT_EQ(LogTail(),
            (std::vector<std::string>{"[i] UDPServer: receive buffer " + std::to_string(kGranted) +
                                      " bytes granted (65536 asked)"}));
}

#ifdef _WIN32
// Windows does not tell how many datagrams it dropped on a socket: bursts into the smallest
// receive buffer are counted as no loss, and what arrives keeps its order.
TEST_F(UdpTest, WindowsCountsNoSystemDropsAndWhatArrivesKeepsItsOrder) {
  std::mutex mutex;
  std::vector<int> received;
  UdpEndpoint receiver(0, SystemBuffer(1));
  receiver.Activate([&](const std::string&, std::string_view bytes) {
    std::lock_guard lock(mutex);
    received.push_back(std::stoi(std::string(bytes)));
  });
  UdpEndpoint sender(0);
  sender.Activate({});
  int sent = 0;
  for (int burst = 0; burst < 20; ++burst) {
    for (int i = 0; i < 200; ++i) {
      sender.Send("127.0.0.1", receiver.Port(), std::to_string(sent++));
    }
    std::this_thread::sleep_for(5ms);
  }
  // Until the last datagram arrived or the count stands still.
  ASSERT_TRUE(Eventually([&] {
    std::size_t seen = 0;
    {
      std::lock_guard lock(mutex);
      seen = received.size();
    }
    std::this_thread::sleep_for(100ms);
    std::lock_guard lock(mutex);
    return received.size() == seen;
  }));
  receiver.Stop();
  EXPECT_GT(received.size(), 0u);
  EXPECT_EQ(receiver.LostDatagrams(), 0u);
  EXPECT_EQ(LoggedLosses(LogTail(), nullptr), 0u);
  EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
  EXPECT_EQ(std::adjacent_find(received.begin(), received.end()), received.end());
}
#else

// The smallest receive buffer the system grants, filled faster than the reader can wake up:
// the kernel drops datagrams. Every datagram sent is either handed over, in the order sent, or
// counted as lost and logged, also those lost at the very end with no datagram after them.
TEST_F(UdpTest, SystemDropsAreCountedAndLoggedAndWhatArrivesKeepsItsOrder) {
  std::mutex mutex;
  std::vector<int> received;
  UdpEndpoint receiver(0, SystemBuffer(1));
  receiver.Activate([&](const std::string&, std::string_view bytes) {
    std::lock_guard lock(mutex);
    received.push_back(std::stoi(std::string(bytes)));
  });
  UdpEndpoint sender(0);
  sender.Activate({});
  int sent = 0;
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (receiver.LostDatagrams() == 0 && std::chrono::steady_clock::now() < end) {
    // Short bursts: loopback's own backlog (1,000 packets) never overflows, so every loss is
    // the socket's.
    for (int i = 0; i < 200; ++i) {
      sender.Send("127.0.0.1", receiver.Port(), std::to_string(sent++));
    }
    // Bursts end in a pause, so that the last drops of each have no datagram after them.
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_GT(receiver.LostDatagrams(), 0u);
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard lock(mutex);
    return received.size() + receiver.LostDatagrams() == static_cast<std::size_t>(sent);
  })) << "sent "
      << sent << ", received " << received.size() << ", lost " << receiver.LostDatagrams();
  ASSERT_TRUE(
      Eventually([&] { return LoggedLosses(LogTail(), nullptr) == receiver.LostDatagrams(); }));
  receiver.Stop();
  std::vector<std::string> warnings;
  LoggedLosses(LogTail(), &warnings);
  for (const std::string& line : warnings) {
    EXPECT_NE(line.find(" lost: the system's receive buffer was full"), std::string::npos) << line;
  }
  EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
  EXPECT_EQ(std::adjacent_find(received.begin(), received.end()), received.end());
}

// A burst larger than the receive buffer, read in full batches: the drops at its tail have no
// datagram after them, and a read that fills its batch may empty the queue as well. Whatever
// read comes first already knows every drop so far, so the repeat round is never missed.
TEST_F(UdpTest, TheFirstFullReadAfterABurstKnowsEveryDropOfIt) {
  struct Case {
    int asked;
    std::size_t payload;
    int burst;
  };
  const Case cases[] = {{64 * 1024, 16, 2000}, {64 * 1024, 600, 1000}, {160 * 1024, 100, 4000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.asked) + " bytes asked, " + std::to_string(c.burst) + " x " +
                 std::to_string(c.payload));
    UdpSocket receiver;
    const std::uint16_t port = receiver.Open(0, c.asked);
    UdpSocket sender;
    sender.Open(0, 0);
    const std::string payload(c.payload, 'x');
    for (int i = 0; i < c.burst; ++i) {
      sender.SendTo("127.0.0.1", port, payload);
    }
    std::size_t received = 0;
    const UdpSocket::Sink count = [&received](const std::string&, std::string_view) { ++received; };
    ASSERT_TRUE(receiver.WaitReadable());
    ASSERT_EQ(receiver.ReceiveQueued(count), UdpSocket::kDatagramsPerRead);
    const std::uint32_t known = receiver.DropsSoFar();
    while (receiver.ReceiveQueued(count) > 0) {
    }
    ASSERT_LT(received, static_cast<std::size_t>(c.burst));
    EXPECT_EQ(known, c.burst - received);
    EXPECT_EQ(receiver.DropsSoFar(), known);
  }
}

// Unicast targets on a link where nobody holds them: their datagrams wait for address
// resolution and fill the send buffer. The round goes on without waiting, and what could not
// be sent is one warning, however many targets there are.
TEST_F(UdpTest, PingsToAddressesNobodyHoldsNeverWaitAndAreCountedOnce) {
  NetnsLab lab;
  lab.AddHost("scan");
  lab.AddHost("empty");
  lab.Link("scan", "eth0", "10.79.0.1/16", "empty", "eth0", "");
  lab.Exec("scan", "ip route add default dev eth0");
  const ThreadInNamespace inside(lab.Namespace("scan"));
  ASSERT_TRUE(inside.Entered());
  struct Case {
    int targets;
    bool fr24;
  };
  const Case cases[] = {{2000, false}, {3000, true}};
  UdpEndpoint endpoint(0);
  endpoint.Activate({});
  int next = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.targets);
    Targets().Reset();
    EventLog().Reset();
    Engine().SetFeedersEnabled(c.fr24);
    for (int i = 0; i < c.targets; ++i, ++next) {
      const std::string address =
          "10.79." + std::to_string(1 + next / 250) + "." + std::to_string(1 + next % 250);
      Targets().AddTarget(address, address);
    }
    SendPings(endpoint, Targets(), Engine().FeedersEnabled());
    const std::vector<std::string> log = LogTail();
    std::vector<std::string> warnings;
    for (const std::string& line : log) {
      if (line.rfind("[i] ping: ", 0) != 0) {
        warnings.push_back(line);
      }
    }
    ASSERT_EQ(warnings.size(), 1u) << (warnings.empty() ? "" : warnings[0]);
    const std::string& warning = warnings[0];
    const std::string tail =
        " PINGs not sent: the send buffer was full (targets that nobody answers?)";
    const std::string prefix = "[w] ping: ";
    ASSERT_EQ(warning.rfind(prefix, 0), 0u) << warning;
    ASSERT_GT(warning.size(), tail.size());
    EXPECT_EQ(warning.substr(warning.size() - tail.size()), tail);
    const int notSent = std::stoi(warning.substr(prefix.size()));
    const std::string& summary = log.front();
    // Every PING is either in the summary or in the count.
    const int sent = static_cast<int>(std::count(summary.begin(), summary.end(), 'r') +
                                      std::count(summary.begin(), summary.end(), 'f'));
    EXPECT_GT(notSent, 0);
    EXPECT_EQ(sent + notSent, (c.targets + 1) * (c.fr24 ? 2 : 1));
  }
}
#endif

// A handler that stays busy: the reader goes on draining the socket into the queue until the
// queue's bound, and counts what does not fit.
TEST_F(UdpTest, QueueOverflowIsCountedAtOnceAndLoggedOnceTheHandlerGoesOn) {
  constexpr int kSent = 100;
  constexpr int kFits = 10;
  // Each datagram: "127.0.0.1", four digits, and the entry.
  const std::size_t cost = 9 + 4 + DatagramQueue::kEntryCost;
  std::mutex gate;
  std::unique_lock held(gate);
  std::vector<std::string> texts;
  std::atomic<int> handled{0};
  UdpEndpoint receiver(0, QueueBound(kFits * cost));
  receiver.Activate([&](const std::string&, std::string_view bytes) {
    std::lock_guard wait(gate);
    texts.emplace_back(bytes);
    ++handled;
  });
  UdpEndpoint sender(0);
  sender.Activate({});
  for (int i = 0; i < kSent; ++i) {
    char text[12];
    std::snprintf(text, sizeof text, "%04d", i);
    sender.Send("127.0.0.1", receiver.Port(), text);
  }
  // Counted by the reader while the handler is still held.
  ASSERT_TRUE(Eventually([&] { return receiver.LostDatagrams() == kSent - kFits; }))
      << receiver.LostDatagrams();
  EXPECT_EQ(LoggedLosses(LogTail(), nullptr), 0u);
  held.unlock();
  // Stop drops what the handler has not taken yet: a loss taken in a later batch than the
  // datagrams must be logged before it.
  ASSERT_TRUE(Eventually([&] {
    return handled == kFits &&
           LoggedLosses(LogTail(), nullptr) == static_cast<std::uint64_t>(kSent - kFits);
  }));
  receiver.Stop();
  // One warning, or more when the handler took a loss out of the queue before it was held; a
  // loss taken out that early may be a single datagram.
  std::vector<std::string> warnings;
  EXPECT_EQ(LoggedLosses(LogTail(), &warnings), static_cast<std::uint64_t>(kSent - kFits));
  for (const std::string& line : warnings) {
    const std::uint64_t count = std::stoull(line.substr(kLossWarning.size()));
    EXPECT_EQ(line, kLossWarning + std::to_string(count) +
                        (count == 1 ? " datagram" : " datagrams") +
                        " lost: the receive queue was full");
  }
  ASSERT_EQ(texts.size(), static_cast<std::size_t>(kFits));
  for (int i = 0; i < kFits; ++i) {
    char text[12];
    std::snprintf(text, sizeof text, "%04d", i);
    EXPECT_EQ(texts[static_cast<std::size_t>(i)], text);
  }
}

// Lost replies bring a pass that asks again; a pass that brings nothing new ends the asking for
// this detection, and the losses that stand are told once. The passes are no detection: nothing
// expires and the count stays.
TEST_F(UdpTest, LostRepliesAreAskedForAgainUntilAPassBringsNothingNew) {
  std::mutex gate;
  std::unique_lock held(gate);
  // A handler that never gets through: every datagram past the first few is lost in the queue.
  UseEngine(WithBuffers(QueueBound(4 * DatagramQueue::kEntryCost)));
  ASSERT_TRUE(
      Engine().Open({}, [&](const std::string&, std::string_view) { std::lock_guard wait(gate); }));
  UdpEndpoint& endpoint = Engine().Endpoint();
  UdpEndpoint sender(0);
  sender.Activate({});
  const auto loseMore = [&] {
    const std::uint64_t before = endpoint.LostDatagrams();
    for (int i = 0; i < 20; ++i) {
      sender.Send("127.0.0.1", endpoint.Port(), "A,h,x,1.0");
    }
    // All but the few that the queue and the held handler take are lost; the reader may still
    // be counting them when the first loss shows, so wait until the count stands still too
    // (longer than the quiet a pass waits for).
    if (!Eventually([&] { return endpoint.LostDatagrams() >= before + 15; })) {
      return false;
    }
    return Eventually([&] {
      const std::uint64_t seen = endpoint.LostDatagrams();
      std::this_thread::sleep_for(2 * DetectionCycle::kQuietBeforePass);
      return endpoint.LostDatagrams() == seen;
    });
  };
  const auto passes = [&] {
    const std::vector<std::string> log = LogTail();
    return std::count_if(log.begin(), log.end(), [](const std::string& line) {
      return line.rfind("[i] ping: ", 0) == 0 &&
             line.find(" replies were lost: asking 0 addresses one by one and ") !=
                 std::string::npos;
    });
  };

  Engine().Detect();
  // Loopback alone, whatever the machine's interfaces are (a Windows build under Wine sees a
  // /24 of its own): too large a subnet to ask one by one, so a pass is a broadcast again.
  Targets().Reset();
  Targets().AddTarget("127.0.0.1", "127.255.255.255", 8);
  EXPECT_FALSE(Engine().RecoverLost());
  EXPECT_EQ(Engine().LostNotRecovered(), 0u);
  // Silent for longer than the limit: only a detection drops it.
  DeviceRecord stale;
  stale.DeviceType = "RX-300";
  stale.IPAddress = "10.0.0.7";
  Registry().MergeReceiver(stale);
  gFakeNow += kSilenceLimit + 5;

  ASSERT_TRUE(loseMore());
  EXPECT_GT(Engine().LostNotRecovered(), 0u);
  EXPECT_TRUE(Engine().RecoverLost());
  // No new loss: the pass made good what was lost, nothing more is asked.
  EXPECT_FALSE(Engine().RecoverLost());
  EXPECT_EQ(Engine().LostNotRecovered(), 0u);
  EXPECT_FALSE(Engine().TakeLossNotice());
  EXPECT_EQ(passes(), 1);

  // Lost again, and the pass brought no device: the losses stand, told once.
  ASSERT_TRUE(loseMore());
  const std::uint64_t standing = Engine().LostNotRecovered();
  EXPECT_GT(standing, 0u);
  EXPECT_FALSE(Engine().RecoverLost());
  EXPECT_EQ(Engine().TakeLossNotice(), std::optional<std::uint64_t>(standing));
  EXPECT_FALSE(Engine().TakeLossNotice());
  ASSERT_TRUE(loseMore());
  EXPECT_FALSE(Engine().RecoverLost());
  EXPECT_FALSE(Engine().TakeLossNotice());
  EXPECT_EQ(passes(), 1);
  EXPECT_EQ(Engine().DetectCount(), 1);
  EXPECT_EQ(Registry().Snapshot().size(), 1u);
  const std::vector<std::string> log = LogTail();
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "[w] ping: " + std::to_string(standing) +
                           " replies were lost; the list may be incomplete"),
            1);

  // The next detection asks again.
  Engine().Detect();
  EXPECT_TRUE(Registry().Snapshot().empty());
  ASSERT_TRUE(loseMore());
  EXPECT_TRUE(Engine().RecoverLost());
  EXPECT_EQ(passes(), 2);
  EXPECT_EQ(Engine().DetectCount(), 2);
  held.unlock();
  endpoint.Stop();
}

// Spoofed senders that filled the registry and fell silent past the limit give way: a device
// that answers a detection's PINGs is listed at once, before the next expiry.
TEST_F(UdpTest, ADeviceAnsweringADetectionsPingsIsListedInAFullRegistry) {
  const auto device = [](const std::string& ip) {
    DeviceRecord r;
    r.DeviceType = "RX-300";
    r.IPAddress = ip;
    return r;
  };
  for (std::size_t i = 0; i < kMaxReceivers; ++i) {
    Registry().MergeReceiver(device("10." + std::to_string(i / 65536) + "." +
                                    std::to_string(i / 256 % 256) + "." + std::to_string(i % 256)));
  }
  ASSERT_TRUE(Engine().Open({}, [](const std::string&, std::string_view) {}));
  gFakeNow += 5;
  Registry().MergeReceiver(device("192.168.7.1"));
  EXPECT_FALSE(Registry().Contains("192.168.7.1"));
  // The flood is not expired yet, but silent past the limit by the time the device answers.
  gFakeNow += kSilenceLimit - 5;
  Engine().Detect();
  gFakeNow += 2;
  Registry().MergeReceiver(device("192.168.7.2"));
  EXPECT_TRUE(Registry().Contains("192.168.7.2"));
  EXPECT_FALSE(Registry().Contains("10.0.0.0"));
  EXPECT_EQ(Registry().Count(), kMaxReceivers);
  Engine().Stop();
}

TEST_F(UdpTest, SendRefusesNamesAndAClosedEndpoint) {
  UdpEndpoint endpoint(0);
  EXPECT_THROW(endpoint.Send("127.0.0.1", 9, "PING"), EndpointError);
  endpoint.Activate({});
  EXPECT_THROW(endpoint.Send("localhost", 9, "PING"), EndpointError);
  EXPECT_THROW(endpoint.Send("10.0.0", 9, "PING"), EndpointError);
}

TEST_F(UdpTest, SendPingsSummarisesEveryTargetAndLogsEachFailure) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> targets;
    bool fr24;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {{}, false, {"[i] ping: 255.255.255.255r ", "[w] ping: SubnetBroadIps is emtpy. Skip."}},
      {{}, true, {"[i] ping: 255.255.255.255rf ", "[w] ping: SubnetBroadIps is emtpy. Skip."}},
      {{{"127.0.0.5", "127.0.0.255"}, {"lab", "127.0.0.9"}},
       true,
       {"[i] ping: 255.255.255.255rf 127.0.0.255rf 127.0.0.9rf "}},
      {{{"a", "127.0.0.9"}, {"b", "gateway"}, {"c", "127.0.0.9"}},
       false,
       {"[e] ping: R:gateway Not a numeric IPv4 address: \"gateway\"",
        "[i] ping: 255.255.255.255r 127.0.0.9r  127.0.0.9r "}},
      {{{"b", "bad"}},
       true,
       {"[e] ping: R:bad Not a numeric IPv4 address: \"bad\"",
        "[e] ping: F:bad Not a numeric IPv4 address: \"bad\"", "[i] ping: 255.255.255.255rf  "}},
  };
  UdpEndpoint endpoint(0);
  endpoint.Activate({});
  for (const Case& c : cases) {
    Targets().Reset();
    EventLog().Reset();
    for (const auto& [key, value] : c.targets) {
      Targets().AddTarget(key, value);
    }
    SendPings(endpoint, Targets(), c.fr24);
    EXPECT_EQ(LogTail(), c.log);
  }
}

TEST_F(UdpTest, SendPingsOnAClosedEndpointGoesOnAfterEveryFailure) {
  UdpEndpoint closed(0);
  Targets().AddTarget("k", "127.0.0.9");
  SendPings(closed, Targets(), false);
  EXPECT_EQ(LogTail(), (std::vector<std::string>{
                           "[e] ping: R:255.255.255.255 Endpoint is not open",
                           "[e] ping: R:127.0.0.9 Endpoint is not open",
                           "[i] ping:   ",
                       }));
}

}  // namespace
}  // namespace lanspotter::test
