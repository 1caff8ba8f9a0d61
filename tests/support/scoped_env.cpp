#include "support/scoped_env.h"

#include <cstdlib>

namespace lanspotter::test {

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) {
    before_ = old;
  }
  Put(name_, value);
}

ScopedEnv::~ScopedEnv() {
  Put(name_, before_);
}

void ScopedEnv::Put(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

}  // namespace lanspotter::test
