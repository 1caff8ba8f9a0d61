#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/unit/core_fixture.h"
#include "update/update_check.h"

namespace lanspotter::test {
namespace {

using UpdateDocumentTest = CoreTest;

TEST_F(UpdateDocumentTest, AnAnswerTheParserCannotHoldIsNoDocumentAndOneLogEntry) {
  struct Case {
    std::string answer;
    bool document;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"", false, {}},
      {R"({"linux64":{"version":"2.1"}})", true, {}},
      {"{",
       false,
       {"[e] Update: [json.exception.parse_error.101] parse error at line 1, column 2: syntax "
        "error while parsing object key - unexpected end of input; expected string literal"}},
      // Syntactically fine, but too large for a double: the parser throws out_of_range.
      {"1e999",
       false,
       {"[e] Update: [json.exception.out_of_range.406] number overflow parsing '1e999'"}},
      {R"({"linux64":{"version":-1e400}})",
       false,
       {"[e] Update: [json.exception.out_of_range.406] number overflow parsing '-1e400'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    EventLog().Reset();
    EXPECT_EQ(ParseUpdateDocument(c.answer) != nullptr, c.document);
    EXPECT_EQ(LogTail(), c.log);
  }
}

}  // namespace
}  // namespace lanspotter::test
