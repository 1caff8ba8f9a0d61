#include "discovery/first_match.h"

#include <stdexcept>

namespace lanspotter {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::size_t DigitsFrom(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && IsDigit(text[end])) {
    ++end;
  }
  return end;
}

std::string_view FirstDigits(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (IsDigit(text[at])) {
      return text.substr(at, DigitsFrom(text, at) - at);
    }
  }
  return {};
}

// The end of a match of [0-9]*\.?[0-9]+ that begins at `at`, or `at` when there is none. The
// backtracking matcher tries the longest run of digits first: a point after the run counts only
// when a digit follows it, otherwise the match is the run itself.
std::size_t UnsignedNumberEnd(std::string_view text, std::size_t at) {
  const std::size_t digitsEnd = DigitsFrom(text, at);
  if (digitsEnd < text.size() && text[digitsEnd] == '.') {
    const std::size_t fractionEnd = DigitsFrom(text, digitsEnd + 1);
    if (fractionEnd > digitsEnd + 1) {
      return fractionEnd;
    }
  }
  return digitsEnd;
}

// A start that fails has looked at no more than three characters, and the first start that
// matches ends the search: one pass over the text in all.
std::string_view FirstNumber(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    // A sign is taken when it is there; leaving it out cannot match, as the rest of the pattern
    // cannot begin with a sign.
    const std::size_t body = (text[at] == '-' || text[at] == '+') ? at + 1 : at;
    const std::size_t end = UnsignedNumberEnd(text, body);
    if (end > body) {
      return text.substr(at, end - at);
    }
  }
  return {};
}

}  // namespace

std::string FirstMatch(std::string_view text, std::string_view pattern) {
  if (pattern == kTemperaturePattern) {
    return std::string(FirstNumber(text));
  }
  if (pattern == kFirmwarePattern) {
    return std::string(FirstDigits(text));
  }
  throw std::invalid_argument("unsupported pattern: " + std::string(pattern));
}

}  // namespace lanspotter
