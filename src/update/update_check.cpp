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
#include "net/host_lookup.h"
#include "net/http_address.h"
#include "net/http_get.h"
#include "update/update_version.h"

namespace lanspotter {

namespace {

constexpr std::chrono::milliseconds kConnectTimeout{30000};
constexpr std::chrono::milliseconds kReadTimeout{30000};
// As many redirects as the HTTP client would follow on its own.
constexpr int kMaxRedirects = 20;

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

// Values longer than this are logged by their start and their length.
constexpr std::size_t kLoggedValueMax = 128;
constexpr std::size_t kLoggedValueStart = 64;

// `text` whole when short, else its start (cut at a character's first byte) and its length.
std::string Shortened(const std::string& text, std::size_t max, std::size_t start) {
  if (text.size() <= max) {
    return text;
  }
  std::size_t cut = start;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) {
    --cut;
  }
  return text.substr(0, cut) + "... (" + std::to_string(text.size()) + " bytes)";
}

// Why a request to `address` may not be sent; empty when it may. A redirect must not lead
// to this machine or its link (a service that listens only there is no business of the
// update service's) unless the configured service itself is there.
std::string RefusedTarget([[maybe_unused]] const HttpAddress& address,
                          const std::vector<std::string>& numeric, bool localAllowed) {
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
  if (address.https) {
    return "this build has no https";
  }
#endif
  if (!localAllowed) {
    for (const std::string& ip : numeric) {
      if (IsLocalAddress(ip)) {
        return "refused a redirect to a local address (" + ip + ")";
      }
    }
  }
  return {};
}

// Why a request to `address` failed, in words a user can act on.
std::string RequestFault(const HttpAddress& address, const std::string& error) {
  const std::string where =
      (address.ipv6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
  if (error == httplib::to_string(httplib::Error::Connection)) {
    return "cannot connect to " + where;
  }
  if (error == httplib::to_string(httplib::Error::ConnectionTimeout)) {
    return "no connection to " + where + " within the time-out";
  }
  return where + ": " + error;
}

std::unique_ptr<httplib::ClientImpl> MakeClient(const HttpAddress& address) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  if (address.https) {
    return std::make_unique<httplib::SSLClient>(address.host, address.port);
  }
#endif
  return std::make_unique<httplib::ClientImpl>(address.host, address.port);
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
    LogEvent(LogLevel::Info, "FetchJS",
             name + ": " + Shortened(*text, kLoggedValueMax, kLoggedValueStart));
    return *text;
  }
  LogEvent(LogLevel::Error, "FetchJS", "Error getting " + name + ": " + reason);
  return {};
}

UpdateAnswer FetchUpdateAnswer(const std::string& url, const std::string& userAgent,
                               std::chrono::milliseconds deadline) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + deadline;
  HttpAddressParse target = ParseHttpAddress(url);
  if (!target.address) {
    return {false, {}, "invalid update address: " + target.error};
  }
  bool localAllowed = false;
  // Redirects are followed here rather than by the client, which would make a client of its
  // own for another host, out of reach of the deadline and of the checks below.
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left <= std::chrono::milliseconds::zero()) {
      return {false, {}, "no answer within " + std::to_string(deadline.count()) + " ms"};
    }
    const HttpAddress& address = *target.address;
    // The client is given the address to connect to, as its own name lookup knows no time-out.
    const HostAddresses found = LookUpHost(address.host, left);
    if (found.addresses.empty()) {
      return {false, {}, found.error};
    }
    if (hop == 0) {
      localAllowed = std::any_of(found.addresses.begin(), found.addresses.end(), IsLocalAddress);
    }
    if (std::string refused = RefusedTarget(address, found.addresses, localAllowed);
        !refused.empty()) {
      return {false, {}, refused};
    }
    left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left <= std::chrono::milliseconds::zero()) {
      return {false, {}, "no answer within " + std::to_string(deadline.count()) + " ms"};
    }
    HttpGetResult got;
    try {
      const std::unique_ptr<httplib::ClientImpl> client = MakeClient(address);
      client->set_hostname_addr_map({{address.host, found.addresses.front()}});
      client->set_connection_timeout(std::min(kConnectTimeout, left));
      client->set_read_timeout(std::min(kReadTimeout, left));
      got = CappedGet(*client, address.path, {{"User-Agent", userAgent}}, kUpdateBodyCap, left);
    } catch (const std::exception& e) {
      return {false, {}, e.what()};
    }
    if (got.ok) {
      return {true, std::move(got.body), {}};
    }
    if (got.location.empty()) {
      return {false, {}, RequestFault(address, got.error)};
    }
    target = ResolveLocation(address, got.location);
    if (!target.address) {
      return {false, {}, "invalid redirect address: " + target.error};
    }
  }
  return {false, {}, "more than " + std::to_string(kMaxRedirects) + " redirects"};
}

namespace {

// Why the answer names no version this check can use; empty when it does.
std::string DocumentFault(const UpdateAnswer& answer, const nlohmann::json* document,
                          const std::string& version) {
  if (!answer.ok) {
    return answer.error;
  }
  if (answer.body.empty()) {
    return "the service sent an empty answer";
  }
  if (document == nullptr) {
    return "the answer is no JSON document";
  }
  if (version.empty()) {
    return "the answer names no version";
  }
  if (!IsVersionText(version)) {
    return "the announced version is no version number: " +
           Shortened(version, kMaxVersionLength, 32);
  }
  return {};
}

}  // namespace

UpdateCheckResult EvaluateUpdateAnswer(const std::string& programVersion,
                                       const UpdateAnswer& answer) {
  UpdateCheckResult result;
  result.Ran = true;
  const std::unique_ptr<nlohmann::json> document =
      answer.ok ? ParseUpdateDocument(answer.body) : nullptr;
  result.Version = FetchJS("version", document.get());
  result.DownloadURL = FetchJS("download", document.get());

  result.Failure = DocumentFault(answer, document.get(), result.Version);
  if (!result.Failure.empty()) {
    LogEvent(LogLevel::Error, "Update", "update check failed: " + result.Failure);
  } else if (IsVersionText(programVersion) ? IsLaterVersion(result.Version, programVersion)
                                           : result.Version != programVersion) {
    LogEvent(LogLevel::Warning, "Update",
             "A new version of this tool is avaliable: " + result.Version);
    result.BadgeVisible = true;
  } else {
    if (result.Version != programVersion) {
      LogEvent(
          LogLevel::Info, "Update",
          "the service announces version " + result.Version + ", not later than " + programVersion);
    }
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
