#pragma once

#include <string>
#include <string_view>

namespace lanspotter {

// The two patterns the feeder pages are searched with.
inline constexpr std::string_view kTemperaturePattern = R"([-+]?[0-9]*\.?[0-9]+)";
inline constexpr std::string_view kFirmwarePattern = R"(\d+)";

// The leftmost match of `pattern`, one of the two above, in `text`, or an empty text. The
// match is the one an ECMAScript regular expression search gives, found in one pass over the
// text without recursion, however long the text. Any other pattern throws
// std::invalid_argument.
std::string FirstMatch(std::string_view text, std::string_view pattern);

}  // namespace lanspotter
