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

}  // namespace
}  // namespace lanspotter::test
