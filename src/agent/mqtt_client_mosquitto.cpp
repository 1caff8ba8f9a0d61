#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "agent/mqtt_client.h"
#include "diag/event_log.h"

namespace lanspotter::agent {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// How long the broker has to answer a connection: the start waits for it, and a broker that
// stays silent longer (a frozen one, or a TLS port spoken to in plain MQTT) is said so and tried
// again.
constexpr seconds kAnswerWait(5);
// Reconnection delays: from one second, growing after each failure, up to a minute.
constexpr unsigned kFirstDelay = 1;
constexpr unsigned kLongestDelay = 60;
constexpr int kKeepAlive = 30;
// At the end, how long the "offline" message may take to reach the broker.
constexpr seconds kFarewellWait(2);
// Messages handed to the library and not yet written to the socket: past this the agent keeps
// its changes itself (one per device, the latest), so a broker that takes nothing costs no
// memory beyond it.
constexpr int kMaxUnsent = 256;
constexpr char kTag[] = "MQTT";

enum class Link { Starting, Connected, Silent, Unreachable, LoginRefused, TlsFailed };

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
    StopLoop();
    mosquitto_destroy(mosq_);
  }

  MosquittoClient(const MosquittoClient&) = delete;
  MosquittoClient& operator=(const MosquittoClient&) = delete;

  // False with `error` after a refusal at start.
  bool Connect(std::string& error) {
    InitLibrary();
    if (!MakeClient(error)) {
      return false;
    }
    StartAttempt(mosquitto_connect_async(mosq_, settings_.address.host.c_str(),
                                         settings_.address.port, kKeepAlive));
    if (!loopRunning_ && !loopEnded_) {
      error = "cannot start the MQTT client's thread";
      return false;
    }
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kAnswerWait, [&] { return firstLink_ != Link::Starting; });
    if (firstLink_ == Link::LoginRefused) {
      error = "the MQTT broker " + where_ + " refused the login: " + firstReason_;
    } else if (firstLink_ == Link::TlsFailed) {
      error = "the MQTT broker " + where_ + " failed the TLS check: " + firstReason_ +
              (settings_.caFile.empty() ? " (--mqtt-cafile names a private certificate authority)"
                                        : "");
    } else {
      lock.unlock();
      CheckAnswer();
      return true;
    }
    lock.unlock();
    // Refused at start: the caller ends the program instead of retrying.
    StopLoop();
    mosquitto_destroy(mosq_);
    mosq_ = nullptr;
    return false;
  }

  bool TakeNewConnection() override {
    CheckAnswer();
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

  bool TakeHomeAssistantOnline() override { return homeAssistantOnline_.exchange(false); }

  std::size_t Room() override {
    if (!connected_) {
      return 0;
    }
    return static_cast<std::size_t>(std::max(0, kMaxUnsent - unsent_.load()));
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
  // A new client object: the library cannot reconnect one that uses the system's certificate
  // authorities (MOSQ_OPT_TLS_USE_OS_CERTS) once its TLS context is made, so every connection
  // gets its own.
  bool MakeClient(std::string& error) {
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
    mosquitto_message_callback_set(mosq_, OnMessage);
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
      const int rc = settings_.caFile.empty()
                         ? mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1)
                         : mosquitto_tls_set(mosq_, settings_.caFile.c_str(), nullptr, nullptr,
                                             nullptr, nullptr);
      if (rc != MOSQ_ERR_SUCCESS) {
        error = "cannot use the certificate authorities " +
                (settings_.caFile.empty() ? std::string("of the system") : settings_.caFile) +
                ": " + mosquitto_strerror(rc);
        return false;
      }
    }
    return true;
  }

  // A connection attempt began with `rc`: its thread runs, or it failed at once (nobody
  // listening, no such host) and is tried again after the delay.
  void StartAttempt(int rc) {
    answered_ = false;
    attemptSince_ = Clock::now();
    unsent_ = 0;
    if (rc != MOSQ_ERR_SUCCESS) {
      SetLink(IsTlsError(rc) ? Link::TlsFailed : Link::Unreachable, ErrorText(rc));
      LoopEnded();
      return;
    }
    loopRunning_ = mosquitto_loop_start(mosq_) == MOSQ_ERR_SUCCESS;
  }

  void StopLoop() {
    if (!loopRunning_) {
      return;
    }
    // Without a connection the thread may sleep in a reconnection delay of up to a minute, or
    // wait for a broker that does not answer: it is cancelled, not awaited.
    const bool waiting = !connected_;
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, waiting);
    loopRunning_ = false;
  }

  void Publish(const std::string& topic, const std::string& payload) {
    // Sent at most once: a message lost with the connection goes again after the reconnection.
    if (mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), 0, true) == MOSQ_ERR_SUCCESS) {
      ++unsent_;
    }
  }

  // A broker that has not answered the attempt within kAnswerWait: said once, tried again.
  void CheckAnswer() {
    if (answered_ || loopEnded_ || !loopRunning_ || Clock::now() - attemptSince_ < kAnswerWait) {
      return;
    }
    SetLink(Link::Silent, "no answer within " + std::to_string(kAnswerWait.count()) + " seconds");
    LoopEnded();
  }

  // Every lost, refused, failed or unanswered attempt ends here: the main thread connects again
  // with a fresh client after the reconnection delay (the library's thread ends after a TLS
  // failure instead of retrying, and cannot reconnect a client on the system's certificates).
  void LoopEnded() {
    restartAt_ = Clock::now() + restartDelay_.load();
    loopEnded_ = true;
  }

  void RestartLoopIfEnded() {
    if (!loopEnded_ || Clock::now() < restartAt_.load()) {
      return;
    }
    loopEnded_ = false;
    StopLoop();
    restartDelay_ = std::min(restartDelay_.load() * 2, seconds(kLongestDelay));
    mosquitto_destroy(mosq_);
    mosq_ = nullptr;
    std::string error;
    if (!MakeClient(error)) {
      SetLink(Link::Unreachable, error);
      LoopEnded();
      return;
    }
    StartAttempt(mosquitto_connect_async(mosq_, settings_.address.host.c_str(),
                                         settings_.address.port, kKeepAlive));
  }

  static bool IsTlsError(int rc) {
    return rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE || rc == MOSQ_ERR_OCSP;
  }

  static bool IsLoginRefusal(int connack) {
    return connack == CONNACK_REFUSED_BAD_USERNAME_PASSWORD ||
           connack == CONNACK_REFUSED_NOT_AUTHORIZED;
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
    } else if (link == Link::Silent) {
      LogEvent(LogLevel::Warning, kTag,
               "the broker " + where_ + " does not answer (" + reason + "); trying again");
    } else {
      LogEvent(LogLevel::Warning, kTag,
               std::string(starting ? "cannot reach the broker " : "lost the broker ") + where_ +
                   ": " + reason + "; trying again");
    }
  }

  static void OnConnect(mosquitto* mosq, void* self, int rc) {
    auto* client = static_cast<MosquittoClient*>(self);
    client->answered_ = true;
    if (rc == CONNACK_ACCEPTED) {
      client->restartDelay_ = seconds(kFirstDelay);
      client->unsent_ = 0;
      ++client->generation_;
      // A clean session: the subscription goes with each connection.
      const std::string status(kHomeAssistantStatusTopic);
      mosquitto_subscribe(mosq, nullptr, status.c_str(), 0);
      client->connected_ = true;
      client->SetLink(Link::Connected, {});
    } else {
      client->SetLink(IsLoginRefusal(rc) ? Link::LoginRefused : Link::Unreachable,
                      mosquitto_connack_string(rc));
    }
  }

  static void OnDisconnect(mosquitto*, void* self, int rc) {
    auto* client = static_cast<MosquittoClient*>(self);
    client->connected_ = false;
    client->answered_ = true;
    if (rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_CONN_REFUSED) {
      return;  // our own disconnect, or a refusal OnConnect has told
    }
    if (IsTlsError(rc)) {
      client->TlsFailed(ErrorText(rc));
      return;
    }
    // Reconnected by a fresh client (MakeClient), not by the library's own thread.
    client->LoopEnded();
    client->SetLink(Link::Unreachable, ErrorText(rc));
  }

  // A retained birth message comes with the subscription: the new connection publishes
  // everything anyway.
  static void OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* client = static_cast<MosquittoClient*>(self);
    if (message->retain || message->topic == nullptr ||
        std::string_view(message->topic) != kHomeAssistantStatusTopic) {
      return;
    }
    const std::string_view payload(static_cast<const char*>(message->payload),
                                   static_cast<std::size_t>(std::max(0, message->payloadlen)));
    if (payload == kOnline) {
      client->homeAssistantOnline_ = true;
    }
  }

  static void OnPublish(mosquitto*, void* self, int mid) {
    auto* client = static_cast<MosquittoClient*>(self);
    {
      std::lock_guard lock(client->mutex_);
      client->lastAcked_ = mid;
    }
    if (client->unsent_ > 0) {
      --client->unsent_;
    }
    client->changed_.notify_all();
  }

  // The library ends its thread after a failed TLS handshake without a disconnect callback;
  // its error-level message is the only sign. On a TLS connection that the broker has not
  // accepted yet, such a message is the handshake's failure, and its text the reason.
  static void OnLog(mosquitto*, void* self, int level, const char* text) {
    auto* client = static_cast<MosquittoClient*>(self);
    if (level != MOSQ_LOG_ERR || !client->settings_.address.tls || client->connected_) {
      return;
    }
    client->answered_ = true;
    client->TlsFailed(text);
  }

  void TlsFailed(const std::string& reason) {
    LoopEnded();
    SetLink(Link::TlsFailed, reason);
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
  int lastAcked_ = -1;

  std::atomic<bool> connected_{false};
  // The broker said something to the current attempt (accepted, refused, closed).
  std::atomic<bool> answered_{false};
  // Messages handed to the library and not yet written.
  std::atomic<int> unsent_{0};
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<bool> homeAssistantOnline_{false};
  std::atomic<bool> loopEnded_{false};
  // Read and written by the callbacks and by the main thread, never at once: the callback that
  // sets them runs before loopEnded_ is set, the main thread reads them after.
  std::atomic<Clock::time_point> restartAt_{};
  std::atomic<seconds> restartDelay_{seconds(kFirstDelay)};

  // The main thread's own.
  bool loopRunning_ = false;
  Clock::time_point attemptSince_{};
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
