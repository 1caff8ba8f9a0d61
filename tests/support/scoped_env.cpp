#include "support/scoped_env.h"

#include <cstdlib>

namespace lanspotter::test {

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
  Remember();
  setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnv::ScopedEnv(std::string name, std::nullopt_t) : name_(std::move(name)) {
  Remember();
  unsetenv(name_.c_str());
}

void ScopedEnv::Remember() {
  if (const char* old = std::getenv(name_.c_str())) {
    before_ = old;
  }
}

ScopedEnv::~ScopedEnv() {
  if (before_) {
    setenv(name_.c_str(), before_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

}  // namespace lanspotter::test
