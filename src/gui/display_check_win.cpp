#include "gui/start_options.h"

namespace lanspotter {

// A Windows program always has the desktop of its session; DISPLAY means nothing there.
std::string MissingDisplayMessage(const std::vector<std::string>& /*arguments*/,
                                  EnvironmentReader /*environment*/) {
  return {};
}

}  // namespace lanspotter
