#pragma once

#include <optional>
#include <string>

namespace lanspotter::test {

// Sets an environment variable for the life of the object and then puts back what was there
// before (its old value, or no variable), also when the test fails by an exception.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value);
  // Removes the variable for the life of the object.
  ScopedEnv(std::string name, std::nullopt_t);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  void Remember();

  std::optional<std::string> before_;
};

}  // namespace lanspotter::test
