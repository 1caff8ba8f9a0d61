#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "util/terminal_text.h"
#include "util/web_address.h"

namespace lanspotter::test {
namespace {

using namespace std::string_literals;

TEST(TerminalText, WritesOutEveryControlAndKeepsPrintableText) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  const Case cases[] = {
      {"RX-300 1.0", "RX-300 1.0"},
      // Colour, title and clipboard sequences, cursor moves, the bell.
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
      {"\x1b]52;c;AAAA\x1b\\", "\\x1b]52;c;AAAA\\x1b\\"},
      {"a\0b"s, "a\\x00b"},
      {"tab\there\r\nline", "tab\\x09here\\x0d\\x0aline"},
      {"del\x7f", "del\\x7f"},
      // C1 controls in UTF-8: CSI, OSC, and the first and last of the block.
      {"\xc2\x9b"
       "2J",
       "\\u009b2J"},
      {"\xc2\x9d"
       "0;x\xc2\x9c",
       "\\u009d0;x\\u009c"},
      {"\xc2\x80\xc2\x9f", "\\u0080\\u009f"},
      // Not UTF-8: each byte is Latin-1, so 0x9B is the C1 CSI as well.
      {"\x9b"
       "2J \xe9",
       "\\u009b2J \xc3\xa9"},
      // Printable UTF-8 next to the C1 block stays as it is.
      {"\xc2\xa0\xc2\xa9 \xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa1",
       "\xc2\xa0\xc2\xa9 \xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa1"},
      {"back\\slash", "back\\slash"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TerminalText(c.bytes), c.shown) << c.shown;
  }
}

// Bidirectional controls and zero-width characters make one name read as another
// ("rx-\u202efoor-xr" shows as "rx-rx-roof"): they are written out, at each end of their
// ranges, and their printable neighbours stay.
TEST(TerminalText, WritesOutCharactersThatReorderOrHideText) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  const Case cases[] = {
      {"rx-\u202efoor-xr", "rx-\\u202efoor-xr"},
      {"\u202a\u202b\u202c\u202d", "\\u202a\\u202b\\u202c\\u202d"},
      {"\u2066a\u2067b\u2068c\u2069", "\\u2066a\\u2067b\\u2068c\\u2069"},
      {"\u200e\u200f\u061c", "\\u200e\\u200f\\u061c"},
      {"rx\u200b-\u200c\u200droof\u2060\ufeff", "rx\\u200b-\\u200c\\u200droof\\u2060\\ufeff"},
      // Line and paragraph separators, which some terminals and viewers take as line breaks.
      {"rx-roof\u2028rx-fake\u2029", "rx-roof\\u2028rx-fake\\u2029"},
      // Their neighbours in the same blocks are printable and stay.
      {"\u2010\u2027\u202f\u2065\u206a\u061b\ufefe\u0627",
       "\u2010\u2027\u202f\u2065\u206a\u061b\ufefe\u0627"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TerminalText(c.bytes), c.shown) << c.shown;
  }
}

// Columns on a terminal: wide characters take two, combining marks none.
TEST(TerminalWidth, CountsColumnsNotCodePoints) {
  struct Case {
    std::string utf8;
    std::size_t columns;
  };
  const Case cases[] = {
      {"", 0},
      {"rx-roof", 7},
      {"\u00e9t\u00e9", 3},
      {"e\u0301te\u0301", 3},
      {"\u53d7\u4fe1\u6a5f", 6},
      {"\uac00\ud7a3", 4},
      {"\uff21\uff22", 4},
      {"rx-\u53d7", 5},
      {"\U0001f4e1", 2},
      {"\U00020000", 2},
      {"a\u200bb", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TerminalWidth(c.utf8), c.columns) << c.utf8;
  }
}

TEST(TerminalText, KeepsLineBreaksOnlyWhenAsked) {
  EXPECT_EQ(TerminalText("a\r\nb\x1b", LineBreaks::Keep), "a\r\nb\\x1b");
  EXPECT_EQ(TerminalText("a\r\nb\x1b", LineBreaks::Escape), "a\\x0d\\x0ab\\x1b");
}

TEST(JsonTerminalSafe, EscapesWhatJsonWritersLeaveRawAndDecodesToTheSame) {
  const nlohmann::json value = {{"v",
                                 "a\x7f\xc2\x9b"
                                 "2J\xc3\xa9\x1b"}};
  const std::string raw = value.dump();
  ASSERT_NE(raw.find('\x7f'), std::string::npos) << "the writer escapes DEL itself now";
  const std::string safe = JsonTerminalSafe(raw);
  EXPECT_EQ(safe, R"({"v":"a\u007f\u009b2J)"
                  "\xc3\xa9"
                  R"(\u001b"})");
  EXPECT_EQ(nlohmann::json::parse(safe), value);
  // Characters that reorder or hide text, which the writer leaves raw as well.
  const nlohmann::json hidden = {{"v", "rx-\u202efoor\u200b\ufeff\u2028"}};
  EXPECT_EQ(JsonTerminalSafe(hidden.dump()), R"({"v":"rx-\u202efoor\u200b\ufeff\u2028"})");
  EXPECT_EQ(nlohmann::json::parse(JsonTerminalSafe(hidden.dump())), hidden);
  // Line breaks between members are the writer's own and stay.
  EXPECT_EQ(JsonTerminalSafe("[\n  1\n]"), "[\n  1\n]");
}

TEST(IsWebAddress, TakesHttpAndHttpsWithAHostOnly) {
  struct Case {
    std::string url;
    bool web;
  };
  const Case cases[] = {
      {"http://dl.example.com/lanspotter/", true},
      {"https://dl.example.com", true},
      {"HTTPS://DL.example.com:8443/x?y=1#z", true},
      {"http://user:pw@10.0.0.1:80/", true},
      {"http://[fe80::1]:8080/", true},
      {"http://host_1.local./", true},
      {"http://dl/x", true},
      {"", false},
      {"http://", false},
      {"https:///path", false},
      {"http://:80/", false},
      {"http://user@/", false},
      {"http:dl.example.com", false},
      {"ftp://dl.example.com/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"dl.example.com/download", false},
      {"http://dl.example.com:port/", false},
      {"http://dl.example.com:99999/", false},
      {"http://[fe80::1/", false},
      {"http://ex ample.com/", false},
      {"http://example.com/\x1b[2J", false},
      {"http://example.com/a\0b"s, false},
      {"http://example.com/\x7f", false},
      {"http://exa<mple>.com/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsWebAddress(c.url), c.web) << TerminalText(c.url);
  }
}

}  // namespace
}  // namespace lanspotter::test
