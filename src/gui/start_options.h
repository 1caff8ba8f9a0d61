#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lanspotter {

struct StartOptions {
  bool EnableFr24 = false;
  bool DebugMode = false;
};

// Whether `name` is given: "-name" exactly, or "--name" optionally followed by "=value".
// Case-sensitive; `arguments` holds the arguments after the program's name.
bool HasStartOption(const std::vector<std::string>& arguments, std::string_view name);

StartOptions ParseStartOptions(const std::vector<std::string>& arguments);

}  // namespace lanspotter
