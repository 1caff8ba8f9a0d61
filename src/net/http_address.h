#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lanspotter {

// Where one HTTP request goes, taken apart by hand: the HTTP client's own parser is a
// regular expression that recurses once per character and overflows the stack on a long host.
struct HttpAddress {
  bool https = false;
  std::string host;   // a name, dotted IPv4 (written out from any inet_aton form) or IPv6
  bool ipv6 = false;  // host is an IPv6 address, written in brackets in a URL
  int port = 0;
  std::string path;  // from the first '/', query included, fragment dropped

  // "scheme://host:port", the base of a path.
  std::string Origin() const;
};

// An address or why it is none. The reason names no part of the text, which may be huge.
struct HttpAddressParse {
  std::optional<HttpAddress> address;
  std::string error;
};

// Longest host name DNS can carry.
inline constexpr std::size_t kMaxHostLength = 253;

// An absolute http or https URL without user information, with a host of letters, digits,
// '-', '_' and '.' (at most 253 bytes) or an IPv6 address in brackets, and an optional port.
// A host whose last label is a number must be an IPv4 address in one of inet_aton's forms
// ("2130706433", "0x7f.1"), as browsers read it.
HttpAddressParse ParseHttpAddress(std::string_view url);

// Where a redirect's Location leads from `from`: absolute, scheme-relative ("//host/..."),
// absolute path or relative path.
HttpAddressParse ResolveLocation(const HttpAddress& from, std::string_view location);

// IPv4 text in one of inet_aton's forms (one to four parts, each decimal, octal with a leading
// 0 or hexadecimal with 0x); nothing for any other text.
std::optional<std::uint32_t> ParseInetAton(std::string_view text);

}  // namespace lanspotter
