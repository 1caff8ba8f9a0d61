#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace lanspotter {

// What one update check found, for whoever asked to show.
struct UpdateCheckResult {
  bool Ran = false;           // false when the program version is empty: nothing changes
  std::string DownloadURL;    // the new DownloadURL (may be empty)
  bool BadgeVisible = false;  // show (true) or hide (false) the update badge
  std::string Version;        // the version the service named (empty if none)
};

// Largest answer of the update service taken; a larger one counts as no answer.
inline constexpr std::size_t kUpdateBodyCap = 256 * 1024;

// "LanSpotter-<version>-<platform>", with "-debug" once the debug console's unlock count has
// reached its limit.
std::string UpdateUserAgent(const std::string& programVersion, int debugUnlockCount);

// LANSPOTTER_UPDATE_URL when set, else the service on the build's update host.
std::string UpdateURL();

// The service's answer as a document; nothing when it is empty or, after a logged failure,
// not JSON the parser can hold.
std::unique_ptr<nlohmann::json> ParseUpdateDocument(const std::string& answer);

// The member `name` of this platform's member of `document`, as text; empty after a logged
// failure (also when there is no document).
std::string FetchJS(const std::string& name, const nlohmann::json* document);

// Asks the update service whether another version is current. Blocks for up to the HTTP
// time-outs; safe on any thread. Writes its own log entries.
UpdateCheckResult RunUpdateCheck(const std::string& programVersion, int debugUnlockCount);

}  // namespace lanspotter
