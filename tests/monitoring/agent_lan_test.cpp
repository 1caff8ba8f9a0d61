// `lanspotter-scan --watch --metrics` on a LAN of network namespaces, against simulated
// devices, scraped over HTTP, checked by promtool and by a real Prometheus server.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "http/loopback_server.h"
#include "support/files.h"
#include "support/netns.h"
#include "support/process.h"
#include "support/thread_netns.h"

namespace lanspotter::test {
namespace {

using namespace std::chrono_literals;

const std::string kScan = LANSPOTTER_SCAN_BIN;
const std::string kDevsim = LANSPOTTER_DEVSIM_BIN;

// Polls `condition` until it holds or `limit` has passed: waits on a state, not a time.
bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(200ms);
  }
  return condition();
}

class AgentLan : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!IsIsolatedNetwork()) {
      GTEST_SKIP() << "runs only inside a private network namespace (scripts/test.sh)";
    }
    lab_.AddHost("agent");
    lab_.AddHost("dev");
    lab_.Link("agent", "eth0", "10.77.2.1/24", "dev", "eth0", "10.77.2.2/24");
    lab_.Exec("agent", "ip route add default dev eth0");
    lab_.Exec("dev",
              "ip addr add 10.77.2.3/24 dev eth0 && ip addr add 10.77.2.4/24 dev eth0 && "
              "ip addr add 10.77.2.5/24 dev eth0");
  }

  std::unique_ptr<ChildProcess> StartDevices(const std::string& duration,
                                             const std::vector<std::string>& replies) {
    std::vector<std::string> argv{kDevsim, "answer", "--duration", duration};
    argv.insert(argv.end(), replies.begin(), replies.end());
    auto process = std::make_unique<ChildProcess>(lab_.On("dev", argv));
    EXPECT_TRUE(process->WaitForOutput("ready", 5s)) << process->Stderr();
    return process;
  }

  std::unique_ptr<ChildProcess> StartAgent(bool log, bool journal = false) {
    // A local time five hours from UTC: the time stamps must be Unix time all the same.
    std::vector<std::string> argv{"env",       "TZ=XYZ-5",     kScan,
                                  "--watch",   "--interfaces", "/nonexistent/interfaces",
                                  "--metrics", "15193"};
    if (log) {
      argv.push_back("--log");
    }
    if (journal) {
      argv.insert(argv.begin() + 2, "JOURNAL_STREAM=8:1234");
    }
    return std::make_unique<ChildProcess>(lab_.On("agent", argv));
  }

  // GET on the agent host's loopback; empty when there is no answer.
  std::string Get(int port, const std::string& path) {
    ThreadInNamespace inside(lab_.Namespace("agent"));
    if (!inside.Entered()) {
      ADD_FAILURE() << "cannot enter the agent's namespace";
      return "";
    }
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(2s);
    client.set_read_timeout(5s);
    const auto result = client.Get(path);
    return result && result->status == 200 ? result->body : "";
  }

  NetnsLab lab_;
};

// Two receivers, one with hostile texts in every field (the decoder already drops its line
// break), a third that answers two rounds and falls silent, and a fourth heard once: their
// metrics, promtool's verdict on the real answer, a Prometheus server that scrapes the agent and
// discovers the device pages from /targets, the silent one going to 0 and the one heard once
// forgotten at the silence limit.
TEST_F(AgentLan, ReportsDevicesToPrometheusAndMarksASilentOneDown) {
  const std::time_t before = std::time(nullptr);
  auto staying =
      StartDevices("120", {"10.77.2.2", "RX-300,rx-roof,x,1.0,AA:BB:CC:00:00:01,3d 04:05,48.3",
                           "10.77.2.3", R"(Q"T\\,h\nx\xFF\xC0,x,v\\1",AA:\xE2\x82,04:05:06,-5)"});
  auto once = StartDevices("8", {"10.77.2.4", "RX-300,rx-once,x,1.0,,,"});
  auto leaving = StartDevices("15", {"10.77.2.5", "RX-300,rx-gone,x,1.0,,,"});
  auto agent = StartAgent(true);
  std::string metrics;
  ASSERT_TRUE(WaitFor(
      [&] {
        metrics = Get(15193, "/metrics");
        return metrics.find("lanspotter_devices 4\n") != std::string::npos;
      },
      15s))
      << metrics << agent->Stderr();

  for (const char* line : {
           "lanspotter_device_up{ip=\"10.77.2.2\"} 1\n",
           "lanspotter_device_up{ip=\"10.77.2.3\"} 1\n",
           "lanspotter_device_info{ip=\"10.77.2.2\",mac=\"AA:BB:CC:00:00:01\",hostname=\"rx-roof\","
           "device_type=\"RX-300\",version=\"1.0\"} 1\n",
           "lanspotter_device_info{ip=\"10.77.2.3\",mac=\"AA:\xEF\xBF\xBD\xEF\xBF\xBD\","
           "hostname=\"hx\xEF\xBF\xBD\xEF\xBF\xBD\",device_type=\"Q\\\"T\\\\\","
           "version=\"v\\\\1\\\"\"} 1\n",
           "lanspotter_device_uptime_seconds{ip=\"10.77.2.2\"} 273900\n",
           "lanspotter_device_uptime_seconds{ip=\"10.77.2.3\"} 14706\n",
           "lanspotter_device_temperature_celsius{ip=\"10.77.2.2\"} 48.3\n",
           "lanspotter_device_temperature_celsius{ip=\"10.77.2.3\"} -5\n",
           "lanspotter_build_info{version=\"",
       }) {
    EXPECT_NE(metrics.find(line), std::string::npos) << line << "\n" << metrics;
  }
  EXPECT_EQ(metrics.find("lanspotter_device_uptime_seconds{ip=\"10.77.2.4\""), std::string::npos);
  // Unix time, whatever the local time zone.
  const std::string stamp = "lanspotter_device_last_seen_timestamp_seconds{ip=\"10.77.2.2\"} ";
  const auto at = metrics.find(stamp);
  ASSERT_NE(at, std::string::npos) << metrics;
  const long long seen = std::stoll(metrics.substr(at + stamp.size()));
  EXPECT_GE(seen, before);
  EXPECT_LE(seen, std::time(nullptr));
  EXPECT_EQ(metrics.find("lanspotter_pings_sent_total 0\n"), std::string::npos) << metrics;
  // Without --notify-url there are no alert counters.
  EXPECT_EQ(metrics.find("lanspotter_alert"), std::string::npos) << metrics;

  TempDir dir("prometheus");
  WriteAll(dir / "metrics.txt", metrics);
  ChildProcess promtool(
      {"sh", "-c", "promtool check metrics < '" + (dir / "metrics.txt").string() + "'"});
  EXPECT_EQ(promtool.Wait(30s), 0) << promtool.Stderr();
  EXPECT_EQ(promtool.Stdout() + promtool.Stderr(), "");

  WriteAll(dir / "prometheus.yml",
           "global:\n"
           "  scrape_interval: 1s\n"
           "scrape_configs:\n"
           "  - job_name: lanspotter\n"
           "    static_configs:\n"
           "      - targets: ['127.0.0.1:15193']\n"
           "  - job_name: lanspotter-device-pages\n"
           "    http_sd_configs:\n"
           "      - url: http://127.0.0.1:15193/targets\n"
           "        refresh_interval: 1s\n");
  ChildProcess prometheus(lab_.On(
      "agent",
      {"prometheus", "--config.file=" + (dir / "prometheus.yml").string(),
       "--storage.tsdb.path=" + (dir / "data").string(), "--web.listen-address=127.0.0.1:19090"}));
  std::string answer;
  EXPECT_TRUE(WaitFor(
      [&] {
        answer = Get(19090, "/api/v1/query?query=lanspotter_devices");
        return answer.find(R"("value":[)") != std::string::npos &&
               answer.find(R"(,"4"]})") != std::string::npos;
      },
      40s))
      << answer << prometheus.Stderr();
  EXPECT_TRUE(WaitFor(
      [&] {
        answer = Get(19090, "/api/v1/targets");
        return answer.find(R"("__address__":"10.77.2.2:80")") != std::string::npos &&
               answer.find(R"("__meta_lanspotter_device_type":"RX-300")") != std::string::npos;
      },
      20s))
      << answer;
  prometheus.Terminate();

  // The third answered two rounds: silent past 21 s, it stays listed at 0. The fourth answered
  // the first PING only: it is not kept.
  ASSERT_TRUE(WaitFor(
      [&] {
        metrics = Get(15193, "/metrics");
        return metrics.find("lanspotter_device_up{ip=\"10.77.2.5\"} 0\n") != std::string::npos;
      },
      50s))
      << metrics;
  EXPECT_EQ(metrics.find("10.77.2.4"), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("lanspotter_devices 2\n"), std::string::npos) << metrics;
  const auto targets = nlohmann::json::parse(Get(15193, "/targets"));
  EXPECT_EQ(targets.size(), 2u) << targets.dump();

  agent->Signal(SIGTERM);
  EXPECT_EQ(agent->Wait(10s), 0) << agent->Stderr();
}

// A metrics port that another program holds: one error line and exit status 1; under systemd
// the line carries the error priority.
TEST_F(AgentLan, APortInUseEndsTheAgentWithOneErrorLine) {
  auto holder = std::make_unique<ChildProcess>(
      lab_.On("agent", {"python3", "-c",
                        "import socket,time\n"
                        "s=socket.socket(socket.AF_INET6)\n"
                        "s.bind(('::',15193))\ns.listen()\nprint('ready',flush=True)\n"
                        "time.sleep(60)\n"}));
  ASSERT_TRUE(holder->WaitForOutput("ready", 10s)) << holder->Stderr();
  const std::string line =
      "lanspotter-scan: cannot listen for metrics on 15193 (is the port in use, or the address "
      "not one of this machine's?)\n";
  for (const bool journal : {false, true}) {
    auto agent = StartAgent(false, journal);
    EXPECT_EQ(agent->Wait(10s), 1) << agent->Stderr();
    EXPECT_EQ(agent->Stderr(), (journal ? "<3>" : "") + line);
  }
}

// The watch tells an alert receiver on the agent's host of each device that appears, as the
// devices answer, in one request for the burst; /metrics counts it. A device that appears
// right before SIGTERM, long before the next request is due, still reaches the receiver: the
// end delivers what is queued. The address's token reaches no output.
TEST_F(AgentLan, AlertsOfTheWatchReachAReceiver) {
  std::mutex mutex;
  std::vector<std::string> bodies;
  std::unique_ptr<LoopbackServer> receiver;
  {
    // The receiver's socket belongs to the agent's namespace, its threads run in it.
    ThreadInNamespace inside(lab_.Namespace("agent"));
    ASSERT_TRUE(inside.Entered());
    receiver = std::make_unique<LoopbackServer>(
        "127.0.0.1", [&](httplib::Server& server, const LoopbackServer&) {
          server.Post("/alerts/token123",
                      [&](const httplib::Request& request, httplib::Response& response) {
                        std::lock_guard lock(mutex);
                        bodies.push_back(request.body);
                        response.set_content("ok", "text/plain");
                      });
        });
  }
  ASSERT_GT(receiver->Port(), 0);
  const auto received = [&] {
    std::lock_guard lock(mutex);
    std::string all;
    for (const std::string& body : bodies) {
      all += body;
    }
    return all;
  };
  auto devices = StartDevices("30", {"10.77.2.2", "RX-300,rx-roof,x,1.0,AA:BB:CC:00:00:01,,",
                                     "10.77.2.3", "RX-310,rx-yard,x,1.0,,,"});
  auto agent = std::make_unique<ChildProcess>(lab_.On(
      "agent", {kScan, "--watch", "--interfaces", "/nonexistent/interfaces", "--log",
                "--notify-url", receiver->Url("/alerts/token123"), "--notify-format", "text",
                "--notify-on", "appeared,silent", "--down-after", "40", "--metrics", "15193"}));
  std::string got;
  EXPECT_TRUE(WaitFor(
      [&] {
        got = received();
        return got.find("10.77.2.3") != std::string::npos;
      },
      15s))
      << got << agent->Stderr();
  EXPECT_NE(got.find(" appeared 10.77.2.2 rx-roof (RX-300)\n"), std::string::npos) << got;
  EXPECT_NE(got.find(" appeared 10.77.2.3 rx-yard (RX-310)\n"), std::string::npos) << got;
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(bodies.size(), 1u) << got;
  }
  // The counters as the sender has them when the scrape comes.
  std::string metrics;
  EXPECT_TRUE(WaitFor(
      [&] {
        metrics = Get(15193, "/metrics");
        return metrics.find("lanspotter_alerts_sent_total 2\n") != std::string::npos;
      },
      5s))
      << metrics;
  for (const char* line :
       {"# TYPE lanspotter_alerts_sent_total counter\n", "lanspotter_alert_requests_total 1\n",
        "lanspotter_alert_requests_failed_total 0\n",
        "lanspotter_alerts_dropped_total{reason=\"queue_full\"} 0\n",
        "lanspotter_alerts_dropped_total{reason=\"rejected\"} 0\n"}) {
    EXPECT_NE(metrics.find(line), std::string::npos) << line << "\n" << metrics;
  }
  TempDir dir("alert-metrics");
  WriteAll(dir / "metrics.txt", metrics);
  ChildProcess promtool(
      {"sh", "-c", "promtool check metrics < '" + (dir / "metrics.txt").string() + "'"});
  EXPECT_EQ(promtool.Wait(30s), 0) << promtool.Stderr();
  EXPECT_EQ(promtool.Stdout() + promtool.Stderr(), "");

  // The next request would be due ten seconds after the first.
  ASSERT_NO_FATAL_FAILURE(lab_.Exec("dev", kDevsim + " send --from 10.77.2.4 --to 10.77.2.1:15192 "
                                                     "'RX-320,rx-gate,x,1.0,,,'"));
  ASSERT_TRUE(agent->WaitForOutput("10.77.2.4", 5s)) << agent->Stdout() << agent->Stderr();
  agent->Signal(SIGTERM);
  EXPECT_EQ(agent->Wait(5s), 0);
  got = received();
  EXPECT_NE(got.find(" appeared 10.77.2.4 rx-gate (RX-320)\n"), std::string::npos)
      << got << agent->Stderr();
  EXPECT_EQ(agent->Stderr().find("not delivered"), std::string::npos) << agent->Stderr();
  EXPECT_NE(agent->Stderr().find("alerts go to http://127.0.0.1:"), std::string::npos)
      << agent->Stderr();
  EXPECT_EQ((agent->Stdout() + agent->Stderr()).find("token123"), std::string::npos)
      << agent->Stderr();
}

}  // namespace
}  // namespace lanspotter::test
