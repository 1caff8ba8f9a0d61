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

// Reads an environment variable: its value, or nullptr when it is not set.
using EnvironmentReader = const char* (*)(const char* name);

// The line to print, instead of Qt's abort, when the window cannot have a display: no platform
// is chosen (QT_QPA_PLATFORM, or Qt's own "-platform" argument in `arguments`, the arguments
// after the program's name) and neither DISPLAY nor WAYLAND_DISPLAY is set. Empty when the
// window may start. Windows always has its desktop: there it is always empty.
std::string MissingDisplayMessage(const std::vector<std::string>& arguments,
                                  EnvironmentReader environment);

}  // namespace lanspotter
