// The first-match scanner against std::regex: on every input short enough for the regex engine's
// recursion, both patterns must give the same first match, or none. Longer inputs are scanned
// too, for crashes and time.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>

#include "discovery/first_match.h"

using namespace lanspotter;

namespace {

// std::regex recurses once per character it matches: far below what overflows the stack.
constexpr std::size_t kRegexInputLimit = 512;

std::string RegexFirstMatch(const std::string& text, std::string_view pattern) {
  static const std::regex temperature{std::string(kTemperaturePattern)};
  static const std::regex firmware{std::string(kFirmwarePattern)};
  std::smatch match;
  if (std::regex_search(text, match, pattern == kTemperaturePattern ? temperature : firmware)) {
    return match.str(0);
  }
  return {};
}

void Compare(const std::string& text, std::string_view pattern) {
  const std::string expected = RegexFirstMatch(text, pattern);
  const std::string got = FirstMatch(text, pattern);
  if (got != expected) {
    std::fprintf(stderr, "pattern %.*s: std::regex gave \"%s\", FirstMatch gave \"%s\"\n",
                 static_cast<int>(pattern.size()), pattern.data(), expected.c_str(), got.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (size < kRegexInputLimit) {
    Compare(text, kTemperaturePattern);
    Compare(text, kFirmwarePattern);
  } else {
    FirstMatch(text, kTemperaturePattern);
    FirstMatch(text, kFirmwarePattern);
  }
  return 0;
}
