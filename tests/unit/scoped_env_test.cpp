// ScopedEnv, which the tests use to change the environment without leaking the change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/scoped_env.h"

namespace lanspotter::test {
namespace {

const char* const kName = "LANSPOTTER_SCOPED_ENV_TEST";

std::optional<std::string> Read() {
  const char* value = std::getenv(kName);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// Every mix of what was there before and what the scope sets: inside the scope the variable
// is as set, after it as before, also when the scope ends by an exception.
TEST(ScopedEnv, SetsOrRemovesAndPutsBackWhatWasThere) {
  const std::optional<std::string> values[] = {std::nullopt, "", "before"};
  const std::optional<std::string> sets[] = {std::nullopt, "", "set"};
  for (const auto& before : values) {
    for (const auto& set : sets) {
      for (const bool thrown : {false, true}) {
        SCOPED_TRACE(before.value_or("(none)") + " / " + set.value_or("(none)") +
                     (thrown ? " / thrown" : ""));
        const ScopedEnv stage(kName, before);
        try {
          const ScopedEnv scoped(kName, set);
          EXPECT_EQ(Read(), set);
          if (thrown) {
            throw std::runtime_error("the test failed");
          }
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(Read(), before);
      }
    }
  }
}

// Nested scopes on one variable unwind in order (which the case above relies on).
TEST(ScopedEnv, NestedScopesUnwindInOrder) {
  const ScopedEnv none(kName, std::nullopt);
  {
    const ScopedEnv outer(kName, "outer");
    {
      const ScopedEnv inner(kName, std::nullopt);
      EXPECT_EQ(Read(), std::nullopt);
    }
    EXPECT_EQ(Read(), "outer");
  }
  EXPECT_EQ(Read(), std::nullopt);
}

}  // namespace
}  // namespace lanspotter::test
