// Real sockets on loopback. The test command runs inside a private network namespace whose
// default route leads into loopback, so that even the limited broadcast stays in it.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "discovery/udp_endpoint.h"
#include "support/netns.h"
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
  UdpEndpoint second(first.Port());
  std::string shown;
  EXPECT_FALSE(OpenUdpEndpoint(second, [&](const std::string& m) { shown = m; }));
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
    SubnetBroadIPs().Reset();
    EventLog().Reset();
    for (const auto& [key, value] : c.targets) {
      SubnetBroadIPs().AddSubnetBroadIP(key, value);
    }
    Fr24Enabled = c.fr24;
    SendPings(endpoint);
    EXPECT_EQ(LogTail(), c.log);
  }
}

TEST_F(UdpTest, SendPingsOnAClosedEndpointGoesOnAfterEveryFailure) {
  UdpEndpoint closed(0);
  SubnetBroadIPs().AddSubnetBroadIP("k", "127.0.0.9");
  SendPings(closed);
  EXPECT_EQ(LogTail(), (std::vector<std::string>{
                           "[e] ping: R:255.255.255.255 Endpoint is not open",
                           "[e] ping: R:127.0.0.9 Endpoint is not open",
                           "[i] ping:   ",
                       }));
}

}  // namespace
}  // namespace lanspotter::test
