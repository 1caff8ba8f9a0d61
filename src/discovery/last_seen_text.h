#pragma once

#include <cstdint>
#include <string>

namespace lanspotter {

// A record's LastSeen stamp as local date and time, "YYYY-MM-DD HH:MM:SS". The stamp keeps only
// the low 32 bits of NowSeconds (local wall-clock seconds); `now`, a full NowSeconds value,
// supplies the rest, so that the text stays right past the end of the signed 32-bit range.
std::string LastSeenText(std::int64_t now, std::int32_t lastSeen);

}  // namespace lanspotter
