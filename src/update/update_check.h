#pragma once

#include <chrono>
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
  std::string Failure;        // why the check could not tell; empty when the service named a
                              // version
};

// What the update service answered, or why it did not.
struct UpdateAnswer {
  bool ok = false;
  std::string body;   // the document, when ok
  std::string error;  // why there is none, when not ok; bounded, names no long text
};

// Largest answer of the update service taken; a larger one is a failure.
inline constexpr std::size_t kUpdateBodyCap = 256 * 1024;

// How long one check may take from its start to the end of the answer, redirects included.
// A healthy service sends a few hundred bytes within a second; 15 s leave room for a slow line
// and for lost connection attempts (Linux repeats one after 1, 3 and 7 s), yet a stalled or
// trickling service costs no more than a moment of the user's patience.
inline constexpr std::chrono::seconds kUpdateDeadline{15};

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

// The answer of the service at `url`, following redirects (none to this machine or its link
// unless `url` leads there); a failure when the request failed in any way or was not complete
// within `deadline`. Writes no log entries and touches no state of the program, so it may run
// on a thread that outlives whoever asked.
UpdateAnswer FetchUpdateAnswer(const std::string& url, const std::string& userAgent,
                               std::chrono::milliseconds deadline = kUpdateDeadline);

// What the service's answer means for a program of version `programVersion`: a later version
// shows the badge; a failed request, a document without a usable version or a version text
// that is no dotted version number is a failure. Writes the check's log entries.
UpdateCheckResult EvaluateUpdateAnswer(const std::string& programVersion,
                                       const UpdateAnswer& answer);

// Asks the update service whether another version is current: FetchUpdateAnswer, then
// EvaluateUpdateAnswer. Blocks for up to `deadline`; safe on any thread.
UpdateCheckResult RunUpdateCheck(const std::string& programVersion, int debugUnlockCount,
                                 std::chrono::milliseconds deadline = kUpdateDeadline);

}  // namespace lanspotter
