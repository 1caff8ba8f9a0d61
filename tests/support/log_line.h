#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanspotter::test {

// One event log line, "hhnnss [l] tag: text", taken apart.
struct ParsedLogLine {
  std::string time;  // "hhnnss"
  char level = 0;
  std::string tag;
  std::string text;

  // "[l] tag: text": the line as written without its time, to compare lines of any time.
  std::string Untimed() const;
  bool operator==(const ParsedLogLine&) const = default;
};

// The parts of `line`, or nothing when it is no log line.
std::optional<ParsedLogLine> ParseLogLine(std::string_view line);

// The line without its time; anything that is no log line comes back unchanged, so that a
// failed comparison shows it.
std::string WithoutTime(std::string_view line);

// The log lines of an output, one per text line; other lines are left out.
std::vector<ParsedLogLine> ParseLogLines(std::string_view output);

// How many log lines of an output have this level and tag and a text that begins with
// `textStart`.
std::size_t CountLogLines(std::string_view output, char level, std::string_view tag,
                          std::string_view textStart = "");

}  // namespace lanspotter::test
