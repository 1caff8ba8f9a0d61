#pragma once

#include <string_view>

namespace lanspotter {

// Settings of the build, fixed at configure time.
extern const std::string_view kWebHost;
extern const std::string_view kWikiHost;
extern const std::string_view kUpdateHost;
extern const std::string_view kContactMail;
extern const int DebugUnlockLimit;

// "linux64", "win64" or "macos": the platform's name in the log and towards the update service.
extern const std::string_view PlatformName;

}  // namespace lanspotter
