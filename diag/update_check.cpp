#include "diag/update_check.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <regex>

#include <nlohmann/json.hpp>

#include "diag/build_settings.h"
#include "diag/event_log.h"
#include "net/http_get.h"

namespace lanspotter {

namespace {

constexpr std::chrono::seconds kConnectTimeout{30};
constexpr std::chrono::seconds kReadTimeout{30};

// The service's answer, or an empty text when the request failed in any way.
std::string FetchAnswer(const std::string& url, const std::string& userAgent) {
  static const std::regex kUrlParts(R"(^(https?://[^/?#]+)(.*)$)");
  std::smatch parts;
  if (!std::regex_match(url, parts, kUrlParts)) {
    return {};
  }
  const std::string path = parts[2].length() > 0 ? parts[2].str() : "/";
  try {
    httplib::Client client(parts[1].str());
    client.set_connection_timeout(kConnectTimeout);
    client.set_read_timeout(kReadTimeout);
    client.set_follow_location(true);
    return CappedGet(client, path, {{"User-Agent", userAgent}}, kUpdateBodyCap, std::nullopt).body;
  } catch (const std::exception&) {
    return {};
  }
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

UpdateCheckResult RunUpdateCheck(const std::string& programVersion, int debugUnlockCount) {
  UpdateCheckResult result;
  if (programVersion.empty()) {
    return result;
  }
  result.Ran = true;
  const std::string answer =
      FetchAnswer(UpdateURL(), UpdateUserAgent(programVersion, debugUnlockCount));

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

}  // namespace lanspotter
