#pragma once

#include <string>

namespace lanspotter {

// The system's text for a Windows or Windows Sockets error code, without the line end, and
// the code itself: "<text> (<code>)", or "error <code>" when the system has no text for it.
std::string SystemErrorText(unsigned long code);

}  // namespace lanspotter
