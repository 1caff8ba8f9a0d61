#pragma once

#include <cstddef>
#include <string_view>

namespace lanspotter {

// The longest host name that goes into an address, not counting a trailing dot.
inline constexpr std::size_t kMaxHostNameLength = 253;

// Whether a host name from a device's reply may go into a URL: letters, digits, '-' and '_' in
// labels separated by single dots, a trailing dot allowed, at most kMaxHostNameLength
// characters. Nothing else can reach the address's structure ('/', ':', '@', '?', '#', '%',
// blanks, control characters). A label is 1 to 63 characters and neither begins nor ends with
// '-': the browser's URL parser refuses such a host, and the page would not open at all.
bool IsValidHostName(std::string_view name);

}  // namespace lanspotter
