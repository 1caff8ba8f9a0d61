#pragma once

#include <cstddef>
#include <string>

namespace lanspotter {

// Longest version text the update check accepts.
inline constexpr std::size_t kMaxVersionLength = 64;

// Dotted numbers ("2.1.0") with an optional suffix of letters, digits and ".+-_~" that does not
// begin with a digit or a dot ("2.1.0-rc1", "2.0b"), at most kMaxVersionLength bytes.
bool IsVersionText(const std::string& text);

// Whether `announced` is a later version than `current`, both valid version texts: the
// numbers compare part by part, a missing part counts as 0 (2.0 equals 2.0.0.0); with equal
// numbers a version without suffix is later than one with a "-" suffix (a pre-release), a "+"
// suffix (build data) does not count, and suffixes compare with their digit runs as numbers.
bool IsLaterVersion(const std::string& announced, const std::string& current);

}  // namespace lanspotter
