// Alerts against real HTTP receivers on loopback: plain, failing, dead, and over TLS.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "diag/event_log.h"
#include "fleet/alert_sender.h"
#include "http/loopback_server.h"
#include "support/bounded.h"
#include "support/files.h"
#include "support/process.h"

namespace lanspotter::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kScan = LANSPOTTER_SCAN_BIN;
// Part of the receiver's address that must never reach a log line: a token in path and query.
const std::string kPath = "/hook/secret-topic?auth=token123";

struct Received {
  std::string body;
  std::string contentType;
  Clock::time_point at;
};

// An HTTP receiver that answers each POST with the next status of its script (200 when the
// script is done) and keeps what it got.
class Receiver {
 public:
  explicit Receiver(std::deque<int> statuses = {}, int port = 0) : statuses_(std::move(statuses)) {
    server_ = std::make_unique<LoopbackServer>(
        "127.0.0.1",
        [this](httplib::Server& server, const LoopbackServer&) {
          server.Post("/hook/secret-topic", [this](const httplib::Request& request,
                                                   httplib::Response& response) {
            std::lock_guard lock(mutex_);
            got_.push_back({request.body, request.get_header_value("Content-Type"), Clock::now()});
            response.status = 200;
            if (!statuses_.empty()) {
              response.status = statuses_.front();
              statuses_.pop_front();
            }
            response.set_content("{\"id\":\"m1\"}", "application/json");
            arrived_.notify_all();
          });
        },
        port);
  }

  int Port() const { return server_->Port(); }
  std::string Url() const { return server_->Url(kPath); }

  // The first `count` requests, once they came within `limit` (a bound against a hang).
  std::vector<Received> WaitFor(std::size_t count, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, limit, [&] { return got_.size() >= count; });
    return got_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<int> statuses_;
  std::vector<Received> got_;
  std::unique_ptr<LoopbackServer> server_;
};

FleetEvent Silent(const std::string& ip) {
  FleetEvent event;
  event.kind = FleetEventKind::Silent;
  event.timeUtc = 1797585123;
  event.ip = ip;
  event.hostname = "rx-" + ip.substr(ip.rfind('.') + 1);
  event.deviceType = "RX-300";
  event.silentFor = 30;
  return event;
}

std::vector<std::string> Ips(const std::string& body) {
  std::vector<std::string> ips;
  const auto document = nlohmann::json::parse(body);
  for (const auto& event : document.at("events")) {
    ips.push_back(event.at("ip"));
  }
  return ips;
}

// Short delays, so that the cases take a second or two each.
AlertSettings Quick(const std::string& url, AlertFormat format = AlertFormat::Json) {
  AlertSettings settings;
  settings.target = *ParseAlertTarget(url).target;
  settings.format = format;
  settings.interval = 300ms;
  settings.gather = 100ms;
  settings.longestRetry = 600ms;
  settings.timeout = 3s;
  settings.finalFlush = 500ms;
  return settings;
}

// Waits until the sender's counters satisfy `done`, at most 10 s.
template <class Done>
AlertCounters WaitUntil(const AlertSender& sender, Done done) {
  const auto end = Clock::now() + 10s;
  AlertCounters counters = sender.Counters();
  while (!done(counters) && Clock::now() < end) {
    std::this_thread::sleep_for(20ms);
    counters = sender.Counters();
  }
  return counters;
}

class Alerts : public ::testing::Test {
 protected:
  void SetUp() override { EventLog().Reset(); }
  // Every log line so far, checked for the address's secret parts.
  std::string LogText() const {
    std::string text;
    for (const std::string& line : EventLog().Lines()) {
      text += line + "\n";
    }
    EXPECT_EQ(text.find("secret-topic"), std::string::npos) << text;
    EXPECT_EQ(text.find("token123"), std::string::npos) << text;
    return text;
  }
};

// A receiver that takes a request and holds it unanswered until the receiver ends.
class StallingReceiver {
 public:
  StallingReceiver()
      : server_("127.0.0.1", [this](httplib::Server& server, const LoopbackServer& self) {
          server.Post("/hook/secret-topic",
                      [this, &self](const httplib::Request&, httplib::Response&) {
                        holding_ = true;
                        while (!self.Stopping()) {
                          std::this_thread::sleep_for(10ms);
                        }
                      });
        }) {}

  bool Holding() const { return holding_; }
  int Port() const { return server_.Port(); }
  std::string Url(const std::string& path) const { return server_.Url(path); }

 private:
  // Before the server, whose threads set it.
  std::atomic<bool> holding_{false};
  LoopbackServer server_;
};

TEST_F(Alerts, JsonAndTextReachTheReceiverAndOnlyTheChosenKindsAlert) {
  for (const AlertFormat format : {AlertFormat::Json, AlertFormat::Text}) {
    Receiver receiver;
    ASSERT_GT(receiver.Port(), 0);
    AlertSender sender(Quick(receiver.Url(), format));
    FleetEvent appeared = Silent("10.77.0.3");
    appeared.kind = FleetEventKind::Appeared;
    appeared.silentFor.reset();
    FleetEvent back = Silent("10.77.0.2");
    back.kind = FleetEventKind::Back;
    // Appeared is not among the default kinds.
    sender.Send({Silent("10.77.0.1"), appeared, back});
    const auto got = receiver.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    if (format == AlertFormat::Json) {
      EXPECT_EQ(got[0].contentType, "application/json");
      EXPECT_EQ(Ips(got[0].body), (std::vector<std::string>{"10.77.0.1", "10.77.0.2"}));
      EXPECT_EQ(nlohmann::json::parse(got[0].body).at("events")[1].at("event"), "back");
    } else {
      EXPECT_EQ(got[0].contentType, "text/plain; charset=utf-8");
      EXPECT_EQ(got[0].body,
                "2026-12-18T09:12:03Z silent 10.77.0.1 rx-1 (RX-300) silent for 30 s\n"
                "2026-12-18T09:12:03Z back 10.77.0.2 rx-2 (RX-300) after 30 s silent\n");
    }
    const AlertCounters counters = WaitUntil(sender, [](auto c) { return c.eventsSent >= 2; });
    EXPECT_EQ(counters.eventsSent, 2u);
    EXPECT_EQ(counters.requests, 1u);
  }
}

TEST_F(Alerts, ABurstGoesInOneRequestAndRequestsKeepTheirInterval) {
  Receiver receiver;
  AlertSettings settings = Quick(receiver.Url());
  settings.interval = 1s;
  // Room for a slow machine (sanitizers) between the batches of the burst.
  settings.gather = 500ms;
  AlertSender sender(settings);
  // Three batches of one burst, as the watch loop hands them over.
  for (int i = 1; i <= 3; ++i) {
    sender.Send({Silent("10.77.0." + std::to_string(i))});
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(receiver.WaitFor(1).size(), 1u);
  // Right after the first request: these wait for the interval and go together.
  sender.Send({Silent("10.77.0.4")});
  sender.Send({Silent("10.77.0.5")});
  const auto got = receiver.WaitFor(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(Ips(got[0].body), (std::vector<std::string>{"10.77.0.1", "10.77.0.2", "10.77.0.3"}));
  EXPECT_EQ(Ips(got[1].body), (std::vector<std::string>{"10.77.0.4", "10.77.0.5"}));
  EXPECT_GE(got[1].at - got[0].at, settings.interval - 50ms);
}

TEST_F(Alerts, FailedRequestsAreRetriedWithWhatCameMeanwhileAndA4xxIsDropped) {
  {
    Receiver receiver({500, 503});
    AlertSender sender(Quick(receiver.Url()));
    sender.Send({Silent("10.77.0.1")});
    ASSERT_EQ(receiver.WaitFor(1).size(), 1u);
    sender.Send({Silent("10.77.0.2")});
    const auto got = receiver.WaitFor(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(Ips(got[2].body), (std::vector<std::string>{"10.77.0.1", "10.77.0.2"}));
    // The delays grow: the second retry waited longer than the first.
    EXPECT_GT(got[2].at - got[1].at, got[1].at - got[0].at);
    const AlertCounters counters = WaitUntil(sender, [](auto c) { return c.eventsSent >= 2; });
    EXPECT_EQ(counters.failedRequests, 2u);
    EXPECT_EQ(counters.eventsSent, 2u);
  }
  {
    Receiver receiver({400});
    AlertSender sender(Quick(receiver.Url()));
    sender.Send({Silent("10.77.0.1")});
    ASSERT_EQ(receiver.WaitFor(1).size(), 1u);
    const AlertCounters refused = WaitUntil(sender, [](auto c) { return c.refused >= 1; });
    EXPECT_EQ(refused.refused, 1u);
    sender.Send({Silent("10.77.0.2")});
    const auto got = receiver.WaitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(Ips(got[1].body), (std::vector<std::string>{"10.77.0.2"}));
  }
  const std::string log = LogText();
  EXPECT_NE(log.find("HTTP 500"), std::string::npos) << log;
  EXPECT_NE(log.find("refused 1 alert event(s) with HTTP 400"), std::string::npos) << log;
}

TEST_F(Alerts, ADeadReceiverLosesOnlyTheOldestPastTheQueueAndIsToldSo) {
  int port = 0;
  {
    Receiver gone;
    port = gone.Port();
  }
  AlertSettings settings = Quick("http://127.0.0.1:" + std::to_string(port) + kPath);
  settings.queueLimit = 3;
  AlertSender sender(settings);
  for (int i = 1; i <= 5; ++i) {
    sender.Send({Silent("10.77.0." + std::to_string(i))});
  }
  const AlertCounters failing = WaitUntil(sender, [](auto c) { return c.failedRequests >= 2; });
  EXPECT_GE(failing.failedRequests, 2u);
  EXPECT_EQ(failing.dropped, 2u);
  Receiver receiver({}, port);
  ASSERT_EQ(receiver.Port(), port);
  const auto got = receiver.WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(Ips(got[0].body), (std::vector<std::string>{"10.77.0.3", "10.77.0.4", "10.77.0.5"}));
  EXPECT_EQ(nlohmann::json::parse(got[0].body).at("dropped"), 2);
  EXPECT_EQ(WaitUntil(sender, [](auto c) { return c.eventsSent >= 3; }).eventsSent, 3u);
  const std::string log = LogText();
  EXPECT_NE(log.find("cannot connect to http://127.0.0.1:" + std::to_string(port)),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("takes alerts again"), std::string::npos) << log;
}

TEST_F(Alerts, AReceiverThatNeverAnswersDoesNotHoldTheSenderAtItsEnd) {
  StallingReceiver stalling;
  auto sender = std::make_shared<AlertSender>(Quick(stalling.Url(kPath)));
  sender->Send({Silent("10.77.0.1")});
  for (int i = 0; i < 500 && !stalling.Holding(); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(stalling.Holding());
  // The request would wait for its 3 s read time-out: the end stops it after the half second
  // of its last attempt. The sender is handed over, so that the reset ends it.
  EXPECT_TRUE(FinishesWithin(2000ms, [sender = std::move(sender)]() mutable { sender.reset(); }));
}

// At its end the sender delivers what is queued at once, without waiting for the interval.
TEST_F(Alerts, WhatIsQueuedAtTheEndGoesInALastRequest) {
  Receiver receiver;
  AlertSettings settings = Quick(receiver.Url());
  settings.interval = 60s;
  auto sender = std::make_shared<AlertSender>(settings);
  sender->Send({Silent("10.77.0.1")});
  ASSERT_EQ(receiver.WaitFor(1).size(), 1u);
  sender->Send({Silent("10.77.0.2"), Silent("10.77.0.3")});
  EXPECT_TRUE(FinishesWithin(5000ms, [sender = std::move(sender)]() mutable { sender.reset(); }));
  const auto got = receiver.WaitFor(2, 1s);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(Ips(got[1].body), (std::vector<std::string>{"10.77.0.2", "10.77.0.3"}));
  EXPECT_EQ(LogText().find("not delivered"), std::string::npos) << LogText();
}

// Whether this process has a connection attempt to `address` ("01FFFF0A:0009", as
// /proc/net/tcp writes 10.255.255.1:9) in SYN_SENT.
bool Connecting(const std::string& address) {
  std::ifstream tcp("/proc/net/tcp");
  for (std::string line; std::getline(tcp, line);) {
    if (line.find(" " + address + " 02 ") != std::string::npos) {
      return true;
    }
  }
  return false;
}

// A receiver that cannot take the last events does not hold the sender's end past the time of
// its last attempt (1 s here, against request time-outs of 20 s), also when a request is in
// flight, answered or not, or still connecting; one line says what was lost.
TEST_F(Alerts, AReceiverAwayAtTheEndCostsAtMostTheLastAttemptsTime) {
  StallingReceiver stalling;
  int deadPort = 0;
  {
    Receiver gone;
    deadPort = gone.Port();
  }
  // Routed to nobody in the test's network namespace: a connection is never answered.
  const std::string blackHole = "http://10.255.255.1:9" + kPath;
  const std::string lost = "[e] Alerts: 2 alert event(s) not delivered at the end: ";
  struct Case {
    const char* name;
    std::string url;
    // The state of the first event's request before the end; none without.
    std::function<bool()> started;
    std::string lost;
  };
  const Case cases[] = {
      {"a request in flight that is never answered", stalling.Url(kPath),
       [&stalling] { return stalling.Holding(); },
       lost + "http://127.0.0.1:" + std::to_string(stalling.Port()) +
           " did not take them within 1 s"},
      {"a request in flight that is still connecting", blackHole,
       [] { return Connecting("01FFFF0A:0009"); },
       lost + "http://10.255.255.1:9 did not take them within 1 s"},
      // Its time-out and the deadline end it at the same moment.
      {"a last attempt whose connection is never answered", blackHole, nullptr, lost},
      {"a port nobody listens on", "http://127.0.0.1:" + std::to_string(deadPort) + kPath, nullptr,
       lost + "cannot connect to http://127.0.0.1:" + std::to_string(deadPort)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventLog().Reset();
    AlertSettings settings = Quick(c.url);
    settings.timeout = 20s;
    settings.finalFlush = 1s;
    // Without a request before the end, the events wait for it.
    settings.gather = c.started ? 100ms : 60s;
    settings.interval = 60s;
    auto sender = std::make_shared<AlertSender>(settings);
    sender->Send({Silent("10.77.0.1")});
    if (c.started) {
      for (int i = 0; i < 500 && !c.started(); ++i) {
        std::this_thread::sleep_for(10ms);
      }
      ASSERT_TRUE(c.started());
    }
    sender->Send({Silent("10.77.0.2")});
    EXPECT_TRUE(FinishesWithin(8000ms, [sender = std::move(sender)]() mutable { sender.reset(); }));
    const std::string log = LogText();
    EXPECT_NE(log.find(c.lost), std::string::npos) << log;
  }
}

// A receiver over TLS with a self-signed certificate for 127.0.0.1.
class TlsReceiver {
 public:
  explicit TlsReceiver(const TempDir& dir)
      : cert_((dir / "cert.pem").string()), key_((dir / "key.pem").string()) {
    RunOrThrow(
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
        " -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
        key_ + " -out " + cert_ + " 2>/dev/null");
    server_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), key_.c_str());
    server_->Post("/hook/secret-topic", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("ok over tls", "text/plain");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) {
      std::this_thread::sleep_for(1ms);
    }
  }
  ~TlsReceiver() {
    server_->stop();
    thread_.join();
  }
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + kPath; }
  const std::string& Cert() const { return cert_; }

 private:
  std::string cert_;
  std::string key_;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
};

// --notify-test: the answer printed and told by the exit status, over http and https.
TEST_F(Alerts, NotifyTestPrintsTheAnswerAndExitsByItsStatus) {
  TempDir dir("alerts");
  TlsReceiver tls(dir);
  Receiver ok;
  Receiver failing({503});
  int deadPort = 0;
  {
    Receiver gone;
    deadPort = gone.Port();
  }
  struct Case {
    std::string name;
    std::string url;
    std::vector<std::string> env;
    int exit;
    std::string output;
  };
  const std::vector<Case> cases = {
      {"2xx", ok.Url(), {}, 0, "answered HTTP 200 OK\n{\"id\":\"m1\"}\n"},
      {"5xx", failing.Url(), {}, 4, "answered HTTP 503"},
      {"dead",
       "http://127.0.0.1:" + std::to_string(deadPort) + kPath,
       {},
       4,
       "no answer to the test alert: cannot connect to http://127.0.0.1:"},
      {"untrusted", tls.Url(), {}, 4, "certificate is not trusted"},
      {"trusted", tls.Url(), {"SSL_CERT_FILE=" + tls.Cert()}, 0, "HTTP 200 OK\nok over tls\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {"env"};
    argv.insert(argv.end(), c.env.begin(), c.env.end());
    argv.insert(argv.end(), {kScan, "--notify-url", c.url, "--notify-test"});
    ChildProcess scan(argv);
    EXPECT_EQ(scan.Wait(15s), c.exit) << c.name << ": " << scan.Stderr();
    const std::string output = scan.Stdout() + scan.Stderr();
    EXPECT_NE(output.find(c.output), std::string::npos) << c.name << ": " << output;
    EXPECT_EQ(output.find("secret-topic"), std::string::npos) << c.name << ": " << output;
  }
  const auto got = ok.WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(got[0].body).at("events")[0].at("event"), "test");
}

}  // namespace
}  // namespace lanspotter::test
