#include "net/http_get.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace lanspotter {

namespace {

// Read time-outs apply to each read on their own, so a peer that trickles a byte now and then
// could hold the caller for as long as it likes. This stops the client's socket once the
// request has run for its whole budget.
template <typename Client>
class RequestDeadline {
 public:
  RequestDeadline(Client& client, std::chrono::milliseconds budget)
      : thread_([this, &client, budget] {
          std::unique_lock lock(mutex_);
          if (!done_cv_.wait_for(lock, budget, [this] { return done_; })) {
            expired_ = true;
            client.stop();
          }
        }) {}

  ~RequestDeadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_one();
    thread_.join();
  }

  RequestDeadline(const RequestDeadline&) = delete;
  RequestDeadline& operator=(const RequestDeadline&) = delete;

  bool Expired() {
    std::lock_guard lock(mutex_);
    return expired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  bool expired_ = false;
  std::thread thread_;
};

template <typename Client>
HttpGetResult Get(Client& client, const std::string& path, const httplib::Headers& headers,
                  std::size_t maxBody, std::optional<std::chrono::milliseconds> budget) {
  HttpGetResult result;
  bool tooLarge = false;
  std::optional<RequestDeadline<Client>> deadline;
  if (budget) {
    deadline.emplace(client, *budget);
  }
  const httplib::Result response =
      client.Get(path, headers, [&](const char* data, std::size_t length) {
        if (length > maxBody - result.body.size()) {
          tooLarge = true;
          return false;
        }
        result.body.append(data, length);
        return true;
      });
  if (tooLarge) {
    result.error = "body larger than " + std::to_string(maxBody) + " bytes";
  } else if (!response) {
    // A stopped socket shows as a read error; say what really ended the request.
    result.error = deadline && deadline->Expired()
                       ? "no complete answer within " + std::to_string(budget->count()) + " ms"
                       : httplib::to_string(response.error());
  } else if (response->status < 200 || response->status > 299) {
    result.error = "HTTP status " + std::to_string(response->status);
    if (response->status >= 300 && response->status <= 399) {
      result.location = response->get_header_value("Location");
    }
  } else {
    result.ok = true;
    return result;
  }
  result.body.clear();
  return result;
}

}  // namespace

HttpGetResult CappedGet(httplib::Client& client, const std::string& path,
                        const httplib::Headers& headers, std::size_t maxBody,
                        std::optional<std::chrono::milliseconds> budget) {
  return Get(client, path, headers, maxBody, budget);
}

HttpGetResult CappedGet(httplib::ClientImpl& client, const std::string& path,
                        const httplib::Headers& headers, std::size_t maxBody,
                        std::optional<std::chrono::milliseconds> budget) {
  return Get(client, path, headers, maxBody, budget);
}

}  // namespace lanspotter
