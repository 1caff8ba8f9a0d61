// The metrics endpoint against hostile HTTP clients: bodies, endless headers, idle and
// trickling connections, many parallel scrapes, and a stop while all of them hold on.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "agent/fleet_state.h"
#include "agent/metrics_server.h"
#include "agent/metrics_text.h"
#include "diag/program_version.h"
#include "support/devices.h"
#include "support/netns.h"
#include "support/process.h"

namespace lanspotter::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kScan = LANSPOTTER_SCAN_BIN;

// The test holds both ends of every connection.
void RaiseDescriptorLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

class Socket {
 public:
  explicit Socket(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 && connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
  }
  ~Socket() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool Connected() const { return connected_; }
  int Fd() const { return fd_; }

  bool Send(const std::string& bytes) const {
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }

  // Everything the server sends until it closes the connection or `limit` has passed.
  std::string ReadUntilClosed(std::chrono::milliseconds limit) const {
    std::string text;
    const auto end = Clock::now() + limit;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
        return text + "<time-out>";
      }
      char buffer[4096];
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        return text;
      }
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // True when the server has closed the connection (read end or reset) within `limit`.
  bool ClosedWithin(std::chrono::milliseconds limit) const {
    return ReadUntilClosed(limit).find("<time-out>") == std::string::npos;
  }

 private:
  int fd_;
  bool connected_ = false;
};

// Sends one byte of a never-ending request header on each connection every `pause`, as a
// slowloris client does, until it goes.
class Trickler {
 public:
  Trickler(int port, int connections, std::chrono::milliseconds pause) {
    for (int i = 0; i < connections; ++i) {
      sockets_.push_back(std::make_unique<Socket>(port));
      sockets_.back()->Send("GET /metrics HTTP/1.1\r\nHost: x\r\n");
    }
    thread_ = std::thread([this, pause] {
      while (!stop_) {
        for (const auto& socket : sockets_) {
          socket->Send("X");
        }
        std::this_thread::sleep_for(pause);
      }
    });
  }
  ~Trickler() {
    stop_ = true;
    thread_.join();
  }
  Trickler(const Trickler&) = delete;
  Trickler& operator=(const Trickler&) = delete;

  bool AllConnected() const {
    for (const auto& socket : sockets_) {
      if (!socket->Connected()) {
        return false;
      }
    }
    return true;
  }

 private:
  std::vector<std::unique_ptr<Socket>> sockets_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class MetricsHostileClients : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!IsIsolatedNetwork()) {
      GTEST_SKIP() << "runs only inside a private network namespace (scripts/test.sh)";
    }
    RaiseDescriptorLimit();
    registry_.MergeReceiver(
        Device("10.0.0.2", "RX-300", "rx-roof", "1.0", "AA:BB:CC:00:00:01", "", ""));
    fleet_.Update(agent::UnixSeconds());
  }

  void Start(agent::HttpLimits limits = {}) {
    server_ = std::make_unique<agent::MetricsServer>(
        [this] {
          return agent::MetricsText(fleet_.Devices(agent::UnixSeconds()), {++renders_, 0},
                                    ProgramVersionInfo().ProgramVersion, "linux64");
        },
        [] { return std::string("[]"); }, limits);
    std::string error;
    ASSERT_TRUE(server_->Start({"127.0.0.1", 0}, error)) << error;
  }

  httplib::Result Scrape() const {
    httplib::Client client("127.0.0.1", server_->Port());
    client.set_connection_timeout(5s);
    client.set_read_timeout(5s);
    return client.Get("/metrics");
  }

  DeviceRegistry registry_;
  agent::FleetView fleet_{registry_};
  std::atomic<std::uint64_t> renders_{0};
  std::unique_ptr<agent::MetricsServer> server_;
};

// A request with a body is refused before any of the body is read: a client cannot make the
// server take in what it sends, and the answer comes without waiting for the body.
TEST_F(MetricsHostileClients, ARequestWithABodyIsRefusedWithoutReadingIt) {
  Start();
  struct Case {
    const char* name;
    std::string head;
  };
  const Case cases[] = {
      {"1.5 GB announced", "Content-Length: 1500000000\r\n"},
      {"chunked", "Transfer-Encoding: chunked\r\n"},
      {"another transfer coding", "Transfer-Encoding: gzip\r\n"},
      {"a transfer coding after a length", "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n"},
      {"a length after a transfer coding", "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n"},
  };
  for (const Case& c : cases) {
    Socket client(server_->Port());
    ASSERT_TRUE(client.Connected()) << c.name;
    ASSERT_TRUE(client.Send("GET /metrics HTTP/1.1\r\nHost: x\r\n" + c.head + "\r\nabc")) << c.name;
    const std::string answer = client.ReadUntilClosed(5s);
    EXPECT_EQ(answer.rfind("HTTP/1.1 413 ", 0), 0u) << c.name << ": " << answer;
    EXPECT_EQ(answer.find("<time-out>"), std::string::npos) << c.name << ": " << answer;
  }
  // An empty body is no body.
  Socket client(server_->Port());
  ASSERT_TRUE(
      client.Send("GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: "
                  "close\r\n\r\n"));
  EXPECT_EQ(client.ReadUntilClosed(5s).rfind("HTTP/1.1 200 ", 0), 0u);
}

// Header lines without end: the server stops taking them after its limit and says so, long
// before the client has sent them all (the loopback's socket buffers hold a few MB at most).
TEST_F(MetricsHostileClients, AnEndlessHeaderIsCutOffAtItsLimit) {
  Start();
  Socket client(server_->Port());
  ASSERT_TRUE(client.Connected());
  fcntl(client.Fd(), F_SETFL, fcntl(client.Fd(), F_GETFL) | O_NONBLOCK);
  ASSERT_TRUE(client.Send("GET /metrics HTTP/1.1\r\n"));
  const std::string line = "X-Filler: " + std::string(90, 'y') + "\r\n";
  std::string chunk;
  while (chunk.size() < 64 * 1024) {
    chunk += line;
  }
  constexpr std::size_t kOffered = 64 * 1024 * 1024;
  std::size_t sent = 0;
  const auto end = Clock::now() + 10s;
  while (sent < kOffered && Clock::now() < end) {
    const ssize_t n = send(client.Fd(), chunk.data(), chunk.size(), MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (errno == EAGAIN) {
      pollfd p{client.Fd(), POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      break;  // Closed by the server.
    }
  }
  EXPECT_LT(sent, kOffered / 2) << "the server kept reading header lines";
  fcntl(client.Fd(), F_SETFL, fcntl(client.Fd(), F_GETFL) & ~O_NONBLOCK);
  const std::string answer = client.ReadUntilClosed(5s);
  EXPECT_EQ(answer.rfind("HTTP/1.1 431 ", 0), 0u) << answer.substr(0, 200);
}

// Idle connections and slowloris clients that send a byte now and then hold no thread and no
// slot that a scrape needs: it is answered at once, and each trickling client is cut off when
// its request header has taken too long.
TEST_F(MetricsHostileClients, AScrapeIsAnsweredWhileHundredsOfConnectionsIdleOrTrickle) {
  Start();
  std::vector<std::unique_ptr<Socket>> idle;
  for (int i = 0; i < 300; ++i) {
    idle.push_back(std::make_unique<Socket>(server_->Port()));
    ASSERT_TRUE(idle.back()->Connected()) << i;
  }
  Trickler slow(server_->Port(), 300, 500ms);
  ASSERT_TRUE(slow.AllConnected());
  std::this_thread::sleep_for(200ms);
  const auto metrics = Scrape();
  ASSERT_TRUE(metrics) << httplib::to_string(metrics.error());
  EXPECT_EQ(metrics->status, 200);
  EXPECT_NE(metrics->body.find("lanspotter_devices 1\n"), std::string::npos);

  // A client that keeps trickling is closed once its header's time is up.
  Socket trickling(server_->Port());
  ASSERT_TRUE(trickling.Send("GET / HTTP/1.1\r\n"));
  bool closed = false;
  const auto end = Clock::now() + 20s;
  while (!closed && Clock::now() < end) {
    closed = !trickling.Send("Y") || trickling.ClosedWithin(500ms);
  }
  EXPECT_TRUE(closed) << "a trickling client was never cut off";
}

// At the connection limit a new connection closes the one that has waited longest for its
// request, so that the limit never locks a scrape out.
TEST_F(MetricsHostileClients, AtTheConnectionLimitTheLongestWaitingConnectionMakesRoom) {
  agent::HttpLimits limits;
  limits.maxConnections = 16;
  Start(limits);
  std::vector<std::unique_ptr<Socket>> idle;
  for (int i = 0; i < 40; ++i) {
    idle.push_back(std::make_unique<Socket>(server_->Port()));
    ASSERT_TRUE(idle.back()->Connected()) << i;
  }
  const auto metrics = Scrape();
  ASSERT_TRUE(metrics) << httplib::to_string(metrics.error());
  EXPECT_EQ(metrics->status, 200);
  // The first ones made room; the last ones are still open.
  EXPECT_TRUE(idle.front()->ClosedWithin(2s));
  EXPECT_FALSE(idle.back()->ClosedWithin(100ms));
}

// Parallel scrapes share one rendering of the page instead of making one each.
TEST_F(MetricsHostileClients, ParallelScrapesShareOneRendering) {
  Start();
  constexpr int kScrapes = 64;
  std::atomic<int> answered{0};
  const auto start = Clock::now();
  std::vector<std::thread> scrapes;
  for (int i = 0; i < kScrapes; ++i) {
    scrapes.emplace_back([this, &answered] {
      const auto result = Scrape();
      if (result && result->status == 200) {
        ++answered;
      }
    });
  }
  for (auto& thread : scrapes) {
    thread.join();
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start);
  EXPECT_EQ(answered, kScrapes);
  // One rendering per second begun.
  EXPECT_LE(renders_.load(), static_cast<std::uint64_t>(seconds.count()) + 1);
}

// Another program that holds the IPv6 side of the port: the agent must not fall back to IPv4
// alone and run half reachable.
TEST_F(MetricsHostileClients, APortWhoseIPv6SideIsTakenIsRefused) {
  const int holder = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(holder, 0);
  int yes = 1;
  setsockopt(holder, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;
  any.sin6_addr = in6addr_any;
  ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
  ASSERT_EQ(listen(holder, 4), 0);
  socklen_t length = sizeof any;
  getsockname(holder, reinterpret_cast<sockaddr*>(&any), &length);
  const auto port = ntohs(any.sin6_port);

  agent::MetricsServer server([] { return std::string(); }, [] { return std::string(); });
  std::string error;
  EXPECT_FALSE(server.Start({"", port}, error));
  EXPECT_EQ(error, "cannot listen for metrics on " + std::to_string(port) +
                       " (is the port in use, or the address not one of this machine's?)");
  close(holder);
}

// SIGTERM ends the agent at once, whatever its clients are doing.
TEST_F(MetricsHostileClients, SigtermEndsTheAgentPromptlyWhileClientsHoldOn) {
  constexpr int kPort = 15194;
  ChildProcess agent({kScan, "--watch", "--interfaces", "/nonexistent/interfaces", "--metrics",
                      std::to_string(kPort)});
  bool up = false;
  for (int i = 0; i < 100 && !up; ++i) {
    up = Socket(kPort).Connected();
    if (!up) {
      std::this_thread::sleep_for(50ms);
    }
  }
  ASSERT_TRUE(up) << agent.Stderr();
  std::vector<std::unique_ptr<Socket>> idle;
  for (int i = 0; i < 100; ++i) {
    idle.push_back(std::make_unique<Socket>(kPort));
  }
  Trickler slow(kPort, 100, 200ms);
  std::this_thread::sleep_for(500ms);
  agent.Signal(SIGTERM);
  // The generous deadline of a process that does not hang.
  EXPECT_EQ(agent.Wait(5s), 0) << agent.Stderr();
}

}  // namespace
}  // namespace lanspotter::test
