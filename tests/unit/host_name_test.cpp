#include <gtest/gtest.h>

#include <string>

#include "util/host_name.h"

namespace lanspotter::test {
namespace {

TEST(HostNameRule, AcceptsNamesThatCannotChangeTheAddress) {
  const std::string label63(63, 'a');
  // 63 + 1 + 63 + 1 + 63 + 1 + 61 = 253 characters.
  const std::string longest = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  struct Case {
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      // Letters, digits, '-', '_' and dots.
      {"rx_four", true},
      {"rx-roof", true},
      {"RX-300.lan", true},
      {"_rx._udp.lan", true},
      {"10.0.0.1", true},
      {"a", true},
      // A trailing dot ends a fully qualified name.
      {"rx-roof.", true},
      {"rx-roof.lan.", true},
      // Length: 253 characters, plus a trailing dot.
      {longest, true},
      {longest + ".", true},
      {longest + "b", false},
      {label63, true},
      {std::string(64, 'a'), false},
      // Characters that would reach the address's structure, and blanks and controls.
      {"", false},
      {"n/a", false},
      {"N/A", false},
      {"evil.example/x", false},
      {"host:8080", false},
      {"user@host", false},
      {"rx?x=1", false},
      {"rx#frag", false},
      {"rx%2fx", false},
      {"rx roof", false},
      {" rx", false},
      {"rx\t", false},
      {std::string("rx\0x", 4), false},
      {"rx\x1b[31m", false},
      {"rx\x7f", false},
      {"h\xc3\xa4st", false},
      {"javascript:alert(1)", false},
      // Empty labels and hyphens at a label's ends: no URL can hold them.
      {".", false},
      {"..", false},
      {".lan", false},
      {"a..b", false},
      {"rx-roof..", false},
      {"-radar", false},
      {"radar-", false},
      {"rx.-roof", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidHostName(c.name), c.valid) << "'" << c.name << "'";
  }
}

}  // namespace
}  // namespace lanspotter::test
