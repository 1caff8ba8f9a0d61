#include "gui/start_options.h"

namespace lanspotter {

std::string MissingDisplayMessage(const std::vector<std::string>& arguments,
                                  EnvironmentReader environment) {
  const auto set = [environment](const char* name) {
    const char* value = environment(name);
    return value != nullptr && *value != '\0';
  };
  // A platform chosen on purpose (offscreen, xcb, ...) finds its own display or needs none.
  if (set("QT_QPA_PLATFORM")) {
    return {};
  }
  for (const std::string& argument : arguments) {
    if (argument == "-platform" || argument == "--platform") {
      return {};
    }
  }
  if (set("DISPLAY") || set("WAYLAND_DISPLAY")) {
    return {};
  }
  return "LanSpotter needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set. Start it on a "
         "desktop, or use lanspotter-scan on a terminal.";
}

}  // namespace lanspotter
