#pragma once

#include <string_view>

namespace lanspotter::agent {

// A file of the live page (src/agent/page), built into the program; empty for an unknown name.
std::string_view PageFile(std::string_view name);

}  // namespace lanspotter::agent
