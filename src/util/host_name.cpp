#include "util/host_name.h"

#include <cstdint>

namespace lanspotter {

namespace {

bool IsLabelCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

std::string CharacterFault(char c) {
  const auto byte = static_cast<std::uint8_t>(c);
  if (byte >= 0x80) {
    return "it holds characters outside ASCII";
  }
  if (byte <= 0x20 || byte == 0x7F) {
    return "it holds a blank or a control character";
  }
  return std::string("'") + c + "' cannot stand in a host name";
}

std::string LabelFault(std::string_view label) {
  if (label.empty()) {
    return "a part between dots is empty";
  }
  if (label.size() > 63) {
    return "a part between dots is longer than 63 characters";
  }
  if (label.front() == '-' || label.back() == '-') {
    return "a part between dots begins or ends with '-'";
  }
  return {};
}

bool IsNoNameMark(std::string_view name) {
  return name.size() == 3 && (name[0] == 'n' || name[0] == 'N') && name[1] == '/' &&
         (name[2] == 'a' || name[2] == 'A');
}

}  // namespace

std::string ForbiddenAsciiInHostName(std::string_view name) {
  if (IsNoNameMark(name)) {
    return "the device has no host name";
  }
  for (char c : name) {
    if (static_cast<std::uint8_t>(c) < 0x80 && c != '.' && !IsLabelCharacter(c)) {
      return CharacterFault(c);
    }
  }
  return {};
}

std::string HostNameFault(std::string_view name) {
  if (IsNoNameMark(name)) {
    return "the device has no host name";
  }
  // The dot of a fully qualified name ("rx-roof.") ends the name; it is not a label.
  if (name.size() > 1 && name.back() == '.') {
    name.remove_suffix(1);
  }
  if (name.empty()) {
    return "the device has no host name";
  }
  for (char c : name) {
    if (c != '.' && !IsLabelCharacter(c)) {
      return CharacterFault(c);
    }
  }
  if (name.size() > kMaxHostNameLength) {
    return "it is longer than 253 characters";
  }
  while (true) {
    const auto dot = name.find('.');
    if (std::string fault = LabelFault(name.substr(0, dot)); !fault.empty()) {
      return fault;
    }
    if (dot == std::string_view::npos) {
      return {};
    }
    name.remove_prefix(dot + 1);
  }
}

bool IsValidHostName(std::string_view name) {
  return HostNameFault(name).empty();
}

}  // namespace lanspotter
