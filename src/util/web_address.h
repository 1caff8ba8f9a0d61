#pragma once

#include <string>
#include <string_view>

namespace lanspotter {

// Whether `url` is an http or https address with a host, the only kind the program opens:
// the scheme in any letter case, "//", an optional user part, a host of letters, digits, '-',
// '.' and '_' (or an IPv6 address in brackets), an optional numeric port, then an optional
// path, query or fragment; no blank or control character anywhere.
bool IsWebAddress(std::string_view url);

// A device's web page on `host` (an address or a name fit for a URL): what the window opens
// and what the agent hands to Home Assistant. An IPv6 address goes in brackets.
std::string DevicePage(std::string_view host);

}  // namespace lanspotter
