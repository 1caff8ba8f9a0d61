#include "gui/start_options.h"

namespace lanspotter {

namespace {

bool Matches(std::string_view argument, std::string_view name) {
  if (argument.starts_with("--")) {
    argument.remove_prefix(2);
    return argument.substr(0, argument.find('=')) == name;
  }
  return argument.starts_with('-') && argument.substr(1) == name;
}

}  // namespace

bool HasStartOption(const std::vector<std::string>& arguments, std::string_view name) {
  for (const std::string& argument : arguments) {
    if (Matches(argument, name)) {
      return true;
    }
  }
  return false;
}

StartOptions ParseStartOptions(const std::vector<std::string>& arguments) {
  return {HasStartOption(arguments, "EnableFr24"), HasStartOption(arguments, "DebugMode")};
}

}  // namespace lanspotter
