#include "update/update_check.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "diag/build_settings.h"
#include "diag/event_log.h"
#include "net/http_get.h"

namespace lanspotter {

namespace {

constexpr std::chrono::milliseconds kConnectTimeout{30000};
constexpr std::chrono::milliseconds kReadTimeout{30000};
// As many redirects as the HTTP client would follow on its own.
constexpr int kMaxRedirects = 20;

// Where one request goes: "http[s]://host[:port]" and the path with its query.
struct Target {
  std::string base;
  std::string path;
};

// An absolute http or https address; nothing for any other text. A fragment is never sent.
std::optional<Target> SplitUrl(const std::string& url) {
  const std::size_t hostStart = url.find("://");
  if (hostStart == std::string::npos) {
    return std::nullopt;
  }
  const std::string scheme = url.substr(0, hostStart);
  const std::size_t hostEnd = url.find_first_of("/?#", hostStart + 3);
  const std::size_t end = std::min(url.find('#'), url.size());
  if ((scheme != "http" && scheme != "https") || hostEnd == hostStart + 3) {
    return std::nullopt;
  }
  if (hostEnd == std::string::npos || hostEnd >= end) {
    return Target{url.substr(0, end), "/"};
  }
  return Target{url.substr(0, hostEnd), url.substr(hostEnd, end - hostEnd)};
}

// Where a redirect from `from` to `location` leads.
std::optional<Target> Resolve(const Target& from, const std::string& location) {
  if (location.rfind("http://", 0) == 0 || location.rfind("https://", 0) == 0) {
    return SplitUrl(location);
  }
  if (location.rfind("//", 0) == 0) {
    return SplitUrl(from.base.substr(0, from.base.find("://") + 1) + location);
  }
  if (location.empty()) {
    return std::nullopt;
  }
  if (location.front() == '/') {
    return SplitUrl(from.base + location);
  }
  const std::string directory = from.path.substr(0, from.path.find('?'));
  return SplitUrl(from.base + directory.substr(0, directory.rfind('/') + 1) + location);
}

// The value as text: strings as they are, numbers and booleans as written in JSON.
std::optional<std::string> ValueText(const nlohmann::json& value) {
  if (value.is_string()) {
    return value.get<std::string>();
  }
  if (value.is_number() || value.is_boolean()) {
    return value.dump();
  }
  return std::nullopt;
}

}  // namespace

std::string UpdateUserAgent(const std::string& programVersion, int debugUnlockCount) {
  std::string agent = "LanSpotter-" + programVersion + "-" + std::string(PlatformName);
  if (debugUnlockCount >= DebugUnlockLimit) {
    agent += "-debug";
  }
  return agent;
}

std::string UpdateURL() {
  if (const char* url = std::getenv("LANSPOTTER_UPDATE_URL"); url != nullptr && *url != '\0') {
    return url;
  }
  return "http://" + std::string(kUpdateHost) + "/lanspotter/lanspotter-maintain.php";
}

std::unique_ptr<nlohmann::json> ParseUpdateDocument(const std::string& answer) {
  if (answer.empty()) {
    return nullptr;
  }
  try {
    return std::make_unique<nlohmann::json>(nlohmann::json::parse(answer));
  } catch (const nlohmann::json::exception& e) {
    // Not only syntax errors: a number too large for a double ("1e999") is out_of_range.
    LogEvent(LogLevel::Error, "Update", e.what());
    return nullptr;
  }
}

std::string FetchJS(const std::string& name, const nlohmann::json* document) {
  const std::string platform(PlatformName);
  const std::string path = platform + "." + name;
  std::string reason;
  if (document == nullptr) {
    reason = "no document";
  } else if (!document->is_object() || !document->contains(platform)) {
    reason = "no member " + platform;
  } else if (const nlohmann::json& member = (*document)[platform];
             !member.is_object() || !member.contains(name)) {
    reason = "no member " + path;
  } else if (const auto text = ValueText(member[name]); !text) {
    reason = path + " is not a text but " + std::string(member[name].type_name());
  } else {
    LogEvent(LogLevel::Info, "FetchJS", name + ": " + *text);
    return *text;
  }
  LogEvent(LogLevel::Error, "FetchJS", "Error getting " + name + ": " + reason);
  return {};
}

std::string FetchUpdateAnswer(const std::string& url, const std::string& userAgent,
                              std::chrono::milliseconds deadline) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + deadline;
  // Redirects are followed here rather than by the client, which would make a client of its
  // own for another host, out of reach of the deadline.
  std::optional<Target> target = SplitUrl(url);
  for (int hop = 0; target && hop <= kMaxRedirects; ++hop) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left <= std::chrono::milliseconds::zero()) {
      return {};
    }
    try {
      httplib::Client client(target->base);
      client.set_connection_timeout(std::min(kConnectTimeout, left));
      client.set_read_timeout(std::min(kReadTimeout, left));
      const HttpGetResult got =
          CappedGet(client, target->path, {{"User-Agent", userAgent}}, kUpdateBodyCap, left);
      if (got.ok) {
        return got.body;
      }
      if (got.location.empty()) {
        return {};
      }
      target = Resolve(*target, got.location);
    } catch (const std::exception&) {
      return {};
    }
  }
  return {};
}

UpdateCheckResult EvaluateUpdateAnswer(const std::string& programVersion,
                                       const std::string& answer) {
  UpdateCheckResult result;
  result.Ran = true;
  const std::unique_ptr<nlohmann::json> document = ParseUpdateDocument(answer);
  result.Version = FetchJS("version", document.get());
  result.DownloadURL = FetchJS("download", document.get());

  if (!result.Version.empty() && result.Version != programVersion) {
    LogEvent(LogLevel::Warning, "Update",
             "A new version of this tool is avaliable: " + result.Version);
    result.BadgeVisible = true;
  } else {
    LogEvent(LogLevel::Info, "Update", "Update: No new version found");
  }
  return result;
}

UpdateCheckResult RunUpdateCheck(const std::string& programVersion, int debugUnlockCount,
                                 std::chrono::milliseconds deadline) {
  if (programVersion.empty()) {
    return {};
  }
  return EvaluateUpdateAnswer(
      programVersion,
      FetchUpdateAnswer(UpdateURL(), UpdateUserAgent(programVersion, debugUnlockCount), deadline));
}

}  // namespace lanspotter
