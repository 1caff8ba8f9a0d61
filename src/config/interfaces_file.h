#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "net/broadcast_targets.h"

namespace lanspotter {

inline constexpr std::string_view kInterfacesFileName = "interfaces";
// Of a larger file only this much is read, up to its last whole line.
inline constexpr std::size_t kInterfacesFileLimit = 1024 * 1024;

// Key and value of one line: the text before and after the first "="; a line without "="
// has an empty key and the whole line as its value.
std::pair<std::string, std::string> SplitInterfacesLine(std::string_view line);

// Adds every line of `content` to `list` and logs it, then warns once of the lines whose value
// is no dotted IPv4 address.
void AddInterfacesText(std::string_view content, BroadcastTargetList& list);

// Adds every line of the file at `path` to `list` and logs it; a missing file does nothing.
// Of a file larger than kInterfacesFileLimit, the lines in its first kInterfacesFileLimit
// bytes are read, and the rest is logged as left out.
void ReadInterfacesFile(const std::string& path, BroadcastTargetList& list);

}  // namespace lanspotter
