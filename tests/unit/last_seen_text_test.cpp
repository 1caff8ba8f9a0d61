#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "discovery/last_seen_text.h"

namespace lanspotter::test {
namespace {

TEST(LastSeenText, ReadsTheStampAsLocalDateAndTime) {
  // A stamp that crossed the end of the signed 32-bit range is stored wrapped: `now` gives it back.
  constexpr std::int64_t kAfter2038 = 2147483647LL + 3;
  struct Case {
    std::int64_t now;
    std::int64_t seen;
    std::string text;
  };
  const Case cases[] = {
      {0, 0, "1970-01-01 00:00:00"},
      {1796000000, 1795999999, "2026-11-30 00:53:19"},
      {1796000000 + 86400, 1796000000, "2026-11-30 00:53:20"},
      {kAfter2038, kAfter2038 - 1, "2038-01-19 03:14:09"},
      {kAfter2038 + 10, kAfter2038, "2038-01-19 03:14:10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LastSeenText(c.now, static_cast<std::int32_t>(static_cast<std::uint32_t>(c.seen))),
              c.text);
  }
}

}  // namespace
}  // namespace lanspotter::test
