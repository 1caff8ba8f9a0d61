#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/text.h"

namespace lanspotter::test {
namespace {

using Pieces = std::vector<std::string>;

TEST(SplitText, CutsAtEverySeparator) {
  struct Case {
    std::string separator, text;
    Pieces expected;
  };
  const Case cases[] = {
      {",", "a,b,,c", {"a", "b", "", "c"}},
      {",", "a,b,c,", {"a", "b", "c"}},
      {",", ",,,,", {"", "", "", ""}},
      {",", ",a", {"", "a"}},
      {",", "", {}},
      {",", " a , b", {" a ", " b"}},
      {": ", "UPTIME: 3 days: 04:05", {"UPTIME", "3 days", "04:05"}},
      {"\r\n", "a\r\nb\r\nc\r\n", {"a", "b", "c"}},
      {"\r\n", "a\nb\nc", {"a", "b", "c"}},
      {"\r\n", "a\rb\r\nc\n\n", {"a", "b", "c", ""}},
      {"\r\n", "\r\n", {""}},
      {"\r\n", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Pieces pieces{"old content"};
    SplitText(c.separator, c.text, pieces);
    EXPECT_EQ(pieces, c.expected);
  }
}

// The window shows a mark where a character would reorder or hide the text around it.
TEST(VisibleText, MarksCharactersThatReorderOrHideText) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  const Case cases[] = {
      {"rx-\u202efoor-xr", "rx-\ufffdfoor-xr"},
      {"rx\u200broof\ufeff", "rx\ufffdroof\ufffd"},
      {"\u2066\u2069\u200e\u200f\u061c\u2060\u200c\u200d", std::string()},
      {"\u2010\u202f\u00e9", "\u2010\u202f\u00e9"},
      // Not UTF-8: Latin-1, where none of them can occur.
      {"\xe2\x80\xae\xff", "\u00e2\u0080\u00ae\u00ff"},
  };
  for (const Case& c : cases) {
    std::string expected = c.shown;
    if (expected.empty()) {
      for (int i = 0; i < 8; ++i) {
        expected += "\ufffd";
      }
    }
    EXPECT_EQ(VisibleText(c.bytes), expected) << c.shown;
  }
}

}  // namespace
}  // namespace lanspotter::test
