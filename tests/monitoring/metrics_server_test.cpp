// The metrics endpoint in this process, on loopback, with real HTTP clients and promtool.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "agent/fleet_state.h"
#include "agent/metrics_server.h"
#include "agent/metrics_text.h"
#include "diag/program_version.h"
#include "support/devices.h"
#include "support/files.h"
#include "support/netns.h"
#include "support/process.h"

namespace lanspotter::test {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kNow = 1'750'000'000;

std::int64_t FixedClock() {
  return kNow;
}

// Bytes that a device may send and the text format must survive: quotes, backslashes, line
// breaks and invalid UTF-8.
const std::string kHostile = "q\"b\\n\nx\xFF\xC0";

class MetricsServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!IsIsolatedNetwork()) {
      GTEST_SKIP() << "runs only inside a private network namespace (scripts/test.sh)";
    }
    registry_.MergeReceiver(
        Device("10.0.0.2", "RX-300", "rx-roof", "1.0", "AA:BB:CC:00:00:01", "3d 04:05", "48.3"));
    registry_.MergeReceiver(
        Device("10.0.0.3", kHostile, kHostile, kHostile, kHostile, kHostile, kHostile));
    fleet_.Update(kNow);
    std::string error;
    ASSERT_TRUE(server_.Start({"127.0.0.1", 0}, error)) << error;
  }

  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", server_.Port());
    client.set_connection_timeout(5s);
    client.set_read_timeout(10s);
    return client;
  }

  std::string Metrics() const {
    return agent::MetricsText(fleet_.Devices(FixedClock()), {12, 3},
                              ProgramVersionInfo().ProgramVersion, "linux64");
  }
  std::string Targets() const { return agent::TargetsJson(fleet_.Devices(FixedClock())); }

  DeviceRegistry registry_{[] { return std::int64_t{kNow}; }};
  agent::FleetView fleet_{registry_};
  agent::MetricsServer server_{[this] { return Metrics(); }, [this] { return Targets(); }};
};

TEST_F(MetricsServerTest, ServesMetricsThatPromtoolAcceptsTargetsAndAPageLinkingBoth) {
  auto client = Client();
  const auto metrics = client.Get("/metrics");
  ASSERT_TRUE(metrics) << httplib::to_string(metrics.error());
  EXPECT_EQ(metrics->status, 200);
  EXPECT_EQ(metrics->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_EQ(metrics->body, Metrics());
  EXPECT_NE(metrics->body.find("lanspotter_device_info{ip=\"10.0.0.3\",mac=\"q\\\"b\\\\n\\nx"
                               "\xEF\xBF\xBD\xEF\xBF\xBD\""),
            std::string::npos)
      << metrics->body;

  // promtool reads the real answer: no error and not one lint warning.
  TempDir dir;
  const auto file = dir / "metrics.txt";
  WriteAll(file, metrics->body);
  ChildProcess promtool({"sh", "-c", "promtool check metrics < '" + file.string() + "'"});
  EXPECT_EQ(promtool.Wait(30s), 0) << promtool.Stdout() << promtool.Stderr();
  EXPECT_EQ(promtool.Stdout() + promtool.Stderr(), "");

  const auto head = client.Head("/metrics");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->body, "");

  const auto targets = client.Get("/targets");
  ASSERT_TRUE(targets);
  EXPECT_EQ(targets->status, 200);
  EXPECT_EQ(targets->get_header_value("Content-Type"), "application/json");
  const auto groups = nlohmann::json::parse(targets->body);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0]["targets"][0], "10.0.0.2:80");
  EXPECT_EQ(groups[1]["labels"]["__meta_lanspotter_hostname"],
            "q\"b\\n\nx\xEF\xBF\xBD\xEF\xBF\xBD");

  const auto index = client.Get("/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->status, 200);
  EXPECT_NE(index->body.find("href=\"metrics\""), std::string::npos);
  EXPECT_NE(index->body.find("href=\"targets\""), std::string::npos);
}

TEST_F(MetricsServerTest, AnswersOnlyGetAndHeadAndRefusesOversizedRequests) {
  struct Case {
    const char* name;
    std::string method;
    std::string path;
    httplib::Headers headers;
    std::string body;
    int status;
  };
  httplib::Headers many;
  for (std::size_t i = 0; i <= agent::MetricsServer::kMaxHeaderFields; ++i) {
    many.emplace("X-Field-" + std::to_string(i), "1");
  }
  const Case cases[] = {
      {"POST", "POST", "/metrics", {}, "x", 405},
      {"PUT", "PUT", "/metrics", {}, "x", 405},
      {"DELETE", "DELETE", "/", {}, "", 405},
      {"OPTIONS", "OPTIONS", "/metrics", {}, "", 405},
      {"PATCH", "PATCH", "/targets", {}, "x", 405},
      {"unknown path", "GET", "/nothing", {}, "", 404},
      {"too many header fields", "GET", "/metrics", many, "", 431},
      {"a long request line", "GET", "/" + std::string(9000, 'x'), {}, "", 414},
  };
  for (const Case& c : cases) {
    auto client = Client();
    httplib::Request request;
    request.method = c.method;
    request.path = c.path;
    request.headers = c.headers;
    request.body = c.body;
    if (!c.body.empty()) {
      request.set_header("Content-Type", "text/plain");
    }
    const auto result = client.send(request);
    ASSERT_TRUE(result) << c.name << ": " << httplib::to_string(result.error());
    EXPECT_EQ(result->status, c.status) << c.name;
    if (c.status == 405) {
      EXPECT_EQ(result->get_header_value("Allow"), "GET, HEAD") << c.name;
    }
  }
}

// A second agent on the same port must fail at start, not share the port with the first.
TEST_F(MetricsServerTest, APortThatIsInUseIsRefused) {
  agent::MetricsServer second([] { return std::string(); }, [] { return std::string(); });
  std::string error;
  const agent::ListenAddress address{"127.0.0.1", static_cast<std::uint16_t>(server_.Port())};
  EXPECT_FALSE(second.Start(address, error));
  EXPECT_EQ(error, "cannot listen for metrics on " + address.Text() +
                       " (is the port in use, or the address not one of this machine's?)");
  // Every address includes the one taken.
  EXPECT_FALSE(second.Start({"", address.port}, error));
  // The first one still answers.
  const auto metrics = Client().Get("/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->status, 200);
}

TEST_F(MetricsServerTest, ListensOnTheIPv6AddressItIsGiven) {
  agent::MetricsServer v6([this] { return Metrics(); }, [this] { return Targets(); });
  std::string error;
  ASSERT_TRUE(v6.Start({"::1", 0}, error)) << error;
  httplib::Client client("::1", v6.Port());
  client.set_connection_timeout(5s);
  const auto metrics = client.Get("/metrics");
  ASSERT_TRUE(metrics) << httplib::to_string(metrics.error());
  EXPECT_EQ(metrics->status, 200);
  EXPECT_NE(metrics->body.find("lanspotter_devices 2\n"), std::string::npos) << metrics->body;
  // Not on IPv4.
  httplib::Client v4("127.0.0.1", v6.Port());
  v4.set_connection_timeout(5s);
  EXPECT_FALSE(v4.Get("/metrics"));
}

// Clients that connect and send nothing hold a connection each; a scrape must still be
// answered at once, not after their idle time-outs.
TEST_F(MetricsServerTest, AScrapeIsAnsweredWhileTwoHundredConnectionsIdle) {
  constexpr int kIdle = 200;
  std::vector<int> idle;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(server_.Port()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < kIdle; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    idle.push_back(fd);
    ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0) << i;
  }
  const auto start = std::chrono::steady_clock::now();
  // The client's read time-out is the generous deadline; the time is for the report.
  const auto metrics = Client().Get("/metrics");
  const auto took = std::chrono::steady_clock::now() - start;
  for (const int fd : idle) {
    close(fd);
  }
  ASSERT_TRUE(metrics) << httplib::to_string(metrics.error());
  EXPECT_EQ(metrics->status, 200);
  std::printf("scrape with %d idle connections: %.1f ms\n", kIdle,
              std::chrono::duration<double, std::milli>(took).count());
}

}  // namespace
}  // namespace lanspotter::test
