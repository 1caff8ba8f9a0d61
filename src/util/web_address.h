#pragma once

#include <string_view>

namespace lanspotter {

// Whether `url` is an http or https address with a host, the only kind the program opens:
// the scheme in any letter case, "//", an optional user part, a host of letters, digits, '-',
// '.' and '_' (or an IPv6 address in brackets), an optional numeric port, then an optional
// path, query or fragment; no blank or control character anywhere.
bool IsWebAddress(std::string_view url);

}  // namespace lanspotter
