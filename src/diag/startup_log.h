#pragma once

#include <string>

namespace lanspotter {

// Writes the entries every front end starts with: "version" (or its failure), "platform",
// "date" and "config".
void LogStartupFacts(const std::string& configDir);

// Today's local date as "yyyy.mm.dd".
std::string TodayText();

}  // namespace lanspotter
