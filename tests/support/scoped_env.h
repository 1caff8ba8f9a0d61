#pragma once

#include <optional>
#include <string>

namespace lanspotter::test {

// Sets an environment variable for the life of the object, or removes it when `value` is
// nothing, and then puts back what was there before (its old value, or no variable), also
// when the test fails by an exception.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  static void Put(const std::string& name, const std::optional<std::string>& value);

  std::string name_;
  std::optional<std::string> before_;
};

}  // namespace lanspotter::test
