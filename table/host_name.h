#pragma once

#include <string_view>

namespace lanspotter {

// Whether a host name from a device's reply may go into a URL: DNS labels of letters, digits
// and '-' (not at a label's ends), separated by single dots, at most 253 characters.
bool IsValidHostName(std::string_view name);

}  // namespace lanspotter
