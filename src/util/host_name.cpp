#include "util/host_name.h"

namespace lanspotter {

namespace {

bool IsLabelCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

bool IsValidLabel(std::string_view label) {
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
    return false;
  }
  for (char c : label) {
    if (!IsLabelCharacter(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsValidHostName(std::string_view name) {
  // The dot of a fully qualified name ("rx-roof.") ends the name; it is not a label.
  if (name.size() > 1 && name.back() == '.') {
    name.remove_suffix(1);
  }
  if (name.empty() || name.size() > kMaxHostNameLength) {
    return false;
  }
  while (true) {
    const auto dot = name.find('.');
    if (!IsValidLabel(name.substr(0, dot))) {
      return false;
    }
    if (dot == std::string_view::npos) {
      return true;
    }
    name.remove_prefix(dot + 1);
  }
}

}  // namespace lanspotter
