#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lanspotter {

// The longest host name that goes into an address, not counting a trailing dot.
inline constexpr std::size_t kMaxHostNameLength = 253;

// Why a host name from a device's reply may not go into a URL, in words for the user; empty
// when it may. It may when it is letters, digits, '-' and '_' in labels separated by single
// dots, a trailing dot allowed, at most kMaxHostNameLength characters. Nothing else can reach
// the address's structure ('/', ':', '@', '?', '#', '%', blanks, control characters). A label
// is 1 to 63 characters and neither begins nor ends with '-': the browser's URL parser refuses
// such a host, and the page would not open at all. A name in other scripts is checked in its
// ASCII (IDNA) form; its bytes past ASCII count as outside characters here.
std::string HostNameFault(std::string_view name);

bool IsValidHostName(std::string_view name);

// The first character of `name` below 0x80 that no host name may hold (the reason in words),
// or empty: what rules a name out before its other characters are turned into ASCII.
std::string ForbiddenAsciiInHostName(std::string_view name);

}  // namespace lanspotter
