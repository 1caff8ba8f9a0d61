#include "support/log_line.h"

#include <algorithm>

namespace lanspotter::test {
namespace {

bool IsTime(std::string_view time) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (time.size() != 6 || !std::all_of(time.begin(), time.end(), digit)) {
    return false;
  }
  const auto field = [&](std::size_t at) { return (time[at] - '0') * 10 + (time[at + 1] - '0'); };
  // A leap second may stamp a line with second 60.
  return field(0) < 24 && field(2) < 60 && field(4) <= 60;
}

}  // namespace

std::string ParsedLogLine::Untimed() const {
  return std::string("[") + level + "] " + tag + ": " + text;
}

std::optional<ParsedLogLine> ParseLogLine(std::string_view line) {
  // "hhnnss [l] " is eleven characters; the tag ends at the first ": ".
  constexpr std::size_t kTagStart = 11;
  if (line.size() < kTagStart || !IsTime(line.substr(0, 6)) || line.substr(6, 2) != " [" ||
      line.substr(9, 2) != "] ") {
    return std::nullopt;
  }
  const std::size_t tagEnd = line.find(": ", kTagStart);
  if (tagEnd == std::string_view::npos) {
    return std::nullopt;
  }
  ParsedLogLine parsed;
  parsed.time = line.substr(0, 6);
  parsed.level = line[8];
  parsed.tag = line.substr(kTagStart, tagEnd - kTagStart);
  parsed.text = line.substr(tagEnd + 2);
  return parsed;
}

std::string WithoutTime(std::string_view line) {
  const std::optional<ParsedLogLine> parsed = ParseLogLine(line);
  return parsed ? parsed->Untimed() : std::string(line);
}

std::vector<ParsedLogLine> ParseLogLines(std::string_view output) {
  std::vector<ParsedLogLine> lines;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    if (auto parsed = ParseLogLine(output.substr(0, end))) {
      lines.push_back(std::move(*parsed));
    }
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
  }
  return lines;
}

std::size_t CountLogLines(std::string_view output, char level, std::string_view tag,
                          std::string_view textStart) {
  const std::vector<ParsedLogLine> lines = ParseLogLines(output);
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
    return l.level == level && l.tag == tag && l.text.starts_with(textStart);
  }));
}

}  // namespace lanspotter::test
