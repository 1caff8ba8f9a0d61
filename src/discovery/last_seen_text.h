#pragma once

#include <cstdint>
#include <string>

namespace lanspotter {

// A record's LastSeen stamp as local date and time, "YYYY-MM-DD HH:MM:SS". The stamp keeps only
// the low 32 bits of NowSeconds (local wall-clock seconds); `now`, a full NowSeconds value,
// supplies the rest, so that the text stays right past the end of the signed 32-bit range.
std::string LastSeenText(std::int64_t now, std::int32_t lastSeen);

// Unix seconds as UTC date and time in ISO 8601, "2026-12-17T16:53:19Z".
std::string UtcTimeText(std::int64_t unixSeconds);

}  // namespace lanspotter
