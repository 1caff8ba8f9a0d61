#include <mosquitto.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "agent/mqtt_client.h"
#include "diag/event_log.h"

namespace lanspotter::agent {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// How long the start waits for the broker's first answer.
constexpr seconds kStartWait(5);
// Reconnection delays: from one second, growing after each failure, up to a minute.
constexpr unsigned kFirstDelay = 1;
constexpr unsigned kLongestDelay = 60;
constexpr int kKeepAlive = 30;
// At the end, how long the "offline" message may take to reach the broker.
constexpr seconds kFarewellWait(2);
constexpr char kTag[] = "MQTT";
constexpr char kSystemCertificates[] = "/etc/ssl/certs";

enum class Link { Starting, Connected, Unreachable, LoginRefused, TlsFailed };

void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

class MosquittoClient final : public MqttClient {
 public:
  explicit MosquittoClient(const MqttSettings& settings)
      : settings_(settings),
        where_(settings.address.HostAndPort()),
        statusTopic_(AgentStatusTopic(settings.agentId)) {}

  ~MosquittoClient() override {
    if (mosq_ == nullptr) {
      return;
    }
    if (connected_) {
      // A clean end sends no last will: the agent says it is gone itself.
      int mid = 0;
      if (mosquitto_publish(mosq_, &mid, statusTopic_.c_str(), static_cast<int>(kOffline.size()),
                            kOffline.data(), 1, true) == MOSQ_ERR_SUCCESS) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kFarewellWait, [&] { return lastAcked_ == mid; });
      }
    }
    if (loopRunning_) {
      // Without a connection the thread may sleep in a reconnection delay of up to a minute:
      // the end does not wait for it.
      const bool waiting = !connected_;
      mosquitto_disconnect(mosq_);
      mosquitto_loop_stop(mosq_, waiting);
    }
    mosquitto_destroy(mosq_);
  }

  MosquittoClient(const MosquittoClient&) = delete;
  MosquittoClient& operator=(const MosquittoClient&) = delete;

  // False with `error` after a refusal at start.
  bool Connect(std::string& error) {
    InitLibrary();
    const std::string clientId =
        "lanspotter-" + TopicSafe(settings_.agentId) + "-" + std::to_string(getpid());
    mosq_ = mosquitto_new(clientId.c_str(), true, this);
    if (mosq_ == nullptr) {
      error = "cannot make an MQTT client";
      return false;
    }
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(mosq_, OnConnect);
    mosquitto_disconnect_callback_set(mosq_, OnDisconnect);
    mosquitto_publish_callback_set(mosq_, OnPublish);
    mosquitto_log_callback_set(mosq_, OnLog);
    mosquitto_reconnect_delay_set(mosq_, kFirstDelay, kLongestDelay, true);
    if (!settings_.address.user.empty() &&
        mosquitto_username_pw_set(
            mosq_, settings_.address.user.c_str(),
            settings_.password.empty() ? nullptr : settings_.password.c_str()) !=
            MOSQ_ERR_SUCCESS) {
      error = "the MQTT user name or password is not valid UTF-8";
      return false;
    }
    if (mosquitto_will_set(mosq_, statusTopic_.c_str(), static_cast<int>(kOffline.size()),
                           kOffline.data(), 1, true) != MOSQ_ERR_SUCCESS) {
      error = "cannot set the MQTT last will";
      return false;
    }
    if (settings_.address.tls) {
      const char* caFile = settings_.caFile.empty() ? nullptr : settings_.caFile.c_str();
      const char* caPath = caFile == nullptr ? kSystemCertificates : nullptr;
      const int rc = mosquitto_tls_set(mosq_, caFile, caPath, nullptr, nullptr, nullptr);
      if (rc != MOSQ_ERR_SUCCESS) {
        error = "cannot use the certificate authorities " +
                std::string(caFile != nullptr ? caFile : caPath) + ": " + mosquitto_strerror(rc);
        return false;
      }
    }
    const int rc = mosquitto_connect_async(mosq_, settings_.address.host.c_str(),
                                           settings_.address.port, kKeepAlive);
    if (rc != MOSQ_ERR_SUCCESS) {
      // Failed at once (nobody listening, no such host, a certificate refused on loopback): no
      // answer to wait for.
      SetLink(IsTlsError(rc) ? Link::TlsFailed : Link::Unreachable, ErrorText(rc));
      LoopEnded();
    } else if (mosquitto_loop_start(mosq_) != MOSQ_ERR_SUCCESS) {
      error = "cannot start the MQTT client's thread";
      return false;
    } else {
      loopRunning_ = true;
    }
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kStartWait, [&] { return firstLink_ != Link::Starting; });
    if (firstLink_ == Link::LoginRefused) {
      error = "the MQTT broker " + where_ + " refused the login: " + firstReason_;
    } else if (firstLink_ == Link::TlsFailed) {
      error = "the MQTT broker " + where_ + " failed the TLS check: " + firstReason_ +
              (settings_.caFile.empty() ? " (--mqtt-cafile names a private certificate authority)"
                                        : "");
    } else {
      return true;
    }
    lock.unlock();
    // Refused at start: the caller ends the program instead of retrying.
    if (loopRunning_) {
      mosquitto_disconnect(mosq_);
      mosquitto_loop_stop(mosq_, true);
    }
    mosquitto_destroy(mosq_);
    mosq_ = nullptr;
    return false;
  }

  bool TakeNewConnection() override {
    RestartLoopIfEnded();
    if (!connected_) {
      return false;
    }
    const std::uint64_t generation = generation_;
    if (generation == syncedGeneration_) {
      return false;
    }
    syncedGeneration_ = generation;
    Publish(statusTopic_, std::string(kOnline));
    return true;
  }

  void Publish(const std::vector<std::pair<std::string, std::string>>& messages) override {
    if (!connected_) {
      return;
    }
    for (const auto& [topic, payload] : messages) {
      Publish(topic, payload);
    }
  }

 private:
  void Publish(const std::string& topic, const std::string& payload) {
    // Sent at most once: a message lost with the connection goes again after the reconnection.
    mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                      payload.data(), 0, true);
  }

  // libmosquitto's thread ends after a TLS failure instead of retrying, and a connection
  // refused at once leaves it unstarted: connect again after the reconnection delay.
  void LoopEnded() {
    restartAt_ = Clock::now() + restartDelay_.load();
    loopEnded_ = true;
  }

  void RestartLoopIfEnded() {
    if (!loopEnded_ || Clock::now() < restartAt_.load()) {
      return;
    }
    loopEnded_ = false;
    if (loopRunning_) {
      // The thread may still sit in its own reconnection delay: it is cancelled, not awaited.
      mosquitto_disconnect(mosq_);
      mosquitto_loop_stop(mosq_, true);
      loopRunning_ = false;
    }
    restartDelay_ = std::min(restartDelay_.load() * 2, seconds(kLongestDelay));
    const int rc = mosquitto_reconnect_async(mosq_);
    if (rc != MOSQ_ERR_SUCCESS) {
      SetLink(IsTlsError(rc) ? Link::TlsFailed : Link::Unreachable, ErrorText(rc));
      LoopEnded();
      return;
    }
    loopRunning_ = mosquitto_loop_start(mosq_) == MOSQ_ERR_SUCCESS;
  }

  static bool IsTlsError(int rc) {
    return rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE || rc == MOSQ_ERR_OCSP;
  }

  // For MOSQ_ERR_ERRNO, the system's text of errno.
  static std::string ErrorText(int rc) { return mosquitto_strerror(rc); }

  // Logs a change of the connection's state once; wakes the start.
  void SetLink(Link link, const std::string& reason) {
    bool starting = false;
    {
      std::lock_guard lock(mutex_);
      if (link == link_) {
        return;
      }
      starting = link_ == Link::Starting;
      if (starting) {
        firstLink_ = link;
        firstReason_ = reason;
      }
      link_ = link;
    }
    changed_.notify_all();
    if (starting && (link == Link::LoginRefused || link == Link::TlsFailed)) {
      return;  // the start reports it and ends the program
    }
    if (link == Link::Connected) {
      LogEvent(LogLevel::Info, kTag, "connected to the broker " + where_);
    } else if (link == Link::LoginRefused) {
      LogEvent(LogLevel::Error, kTag,
               "the broker " + where_ + " refused the login: " + reason + "; trying again");
    } else if (link == Link::TlsFailed) {
      LogEvent(LogLevel::Error, kTag,
               "the broker " + where_ + " failed the TLS check: " + reason + "; trying again");
    } else {
      LogEvent(LogLevel::Warning, kTag,
               std::string(starting ? "cannot reach the broker " : "lost the broker ") + where_ +
                   ": " + reason + "; trying again");
    }
  }

  static void OnConnect(mosquitto*, void* self, int rc) {
    auto* client = static_cast<MosquittoClient*>(self);
    if (rc == 0) {
      client->restartDelay_ = seconds(kFirstDelay);
      ++client->generation_;
      client->connected_ = true;
      client->SetLink(Link::Connected, {});
    } else {
      client->SetLink(rc == 4 || rc == 5 ? Link::LoginRefused : Link::Unreachable,
                      mosquitto_connack_string(rc));
    }
  }

  static void OnDisconnect(mosquitto*, void* self, int rc) {
    auto* client = static_cast<MosquittoClient*>(self);
    client->connected_ = false;
    if (rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_CONN_REFUSED) {
      return;  // our own disconnect, or a refusal OnConnect has told
    }
    if (IsTlsError(rc)) {
      std::string reason;
      {
        std::lock_guard lock(client->mutex_);
        reason = client->tlsError_.empty() ? ErrorText(rc) : client->tlsError_;
      }
      client->LoopEnded();
      client->SetLink(Link::TlsFailed, reason);
      return;
    }
    client->SetLink(Link::Unreachable, ErrorText(rc));
  }

  static void OnPublish(mosquitto*, void* self, int mid) {
    auto* client = static_cast<MosquittoClient*>(self);
    {
      std::lock_guard lock(client->mutex_);
      client->lastAcked_ = mid;
    }
    client->changed_.notify_all();
  }

  // A failed TLS handshake reaches us only through the library's log, and ends its thread
  // without a disconnect callback.
  static void OnLog(mosquitto*, void* self, int level, const char* text) {
    auto* client = static_cast<MosquittoClient*>(self);
    if (level != MOSQ_LOG_ERR || std::string_view(text).find("OpenSSL") == std::string_view::npos ||
        client->connected_) {
      return;
    }
    {
      std::lock_guard lock(client->mutex_);
      client->tlsError_ = text;
    }
    client->LoopEnded();
    client->SetLink(Link::TlsFailed, text);
  }

  const MqttSettings settings_;
  const std::string where_;
  const std::string statusTopic_;
  mosquitto* mosq_ = nullptr;

  std::mutex mutex_;
  std::condition_variable changed_;
  Link link_ = Link::Starting;
  // The broker's first answer, which decides the start.
  Link firstLink_ = Link::Starting;
  std::string firstReason_;
  std::string tlsError_;
  int lastAcked_ = -1;

  std::atomic<bool> connected_{false};
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<bool> loopEnded_{false};
  // Read and written by the callbacks and by Sync, never at once: the callback that sets them
  // runs before loopEnded_ is set, Sync reads them after.
  std::atomic<Clock::time_point> restartAt_{};
  std::atomic<seconds> restartDelay_{seconds(kFirstDelay)};

  // The main thread's own.
  bool loopRunning_ = false;
  std::uint64_t syncedGeneration_ = 0;
};

}  // namespace

std::unique_ptr<MqttClient> MqttClient::Start(const MqttSettings& settings, std::string& error) {
  auto client = std::make_unique<MosquittoClient>(settings);
  if (!client->Connect(error)) {
    return nullptr;
  }
  return client;
}

}  // namespace lanspotter::agent
