#pragma once

#include "config/settings_file.h"

namespace lanspotter {

// The placement shrunk and moved as little as needed to lie inside `area` (a screen's
// available geometry): a side longer than the area takes the area's length, then an edge
// outside the area comes back to it. A size below one pixel becomes one.
WindowPlacement FitInside(WindowPlacement placement, const DesktopRect& area);

}  // namespace lanspotter
