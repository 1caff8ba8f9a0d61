#include "config/interfaces_file.h"

#include <vector>

#include "config/config_dir.h"
#include "config/file_access.h"
#include "diag/event_log.h"
#include "net/address.h"
#include "util/text.h"

namespace lanspotter {

namespace {
constexpr std::string_view kTag = "ReadInterfacesFile";
}  // namespace

std::pair<std::string, std::string> SplitInterfacesLine(std::string_view line) {
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) {
    return {std::string(), std::string(line)};
  }
  return {std::string(line.substr(0, eq)), std::string(line.substr(eq + 1))};
}

void AddInterfacesText(std::string_view content, BroadcastTargetList& list) {
  std::vector<std::string> lines;
  SplitText("\r\n", content, lines);
  std::size_t notAddresses = 0;
  std::size_t firstLine = 0;
  for (std::size_t at = 0; at < lines.size(); ++at) {
    auto [key, value] = SplitInterfacesLine(lines[at]);
    list.AddTarget(key, value);
    LogEvent(LogLevel::Debug, kTag, key + " -> " + value);
    if (!lines[at].empty() && !IsDottedIPv4(value)) {
      firstLine = notAddresses++ == 0 ? at + 1 : firstLine;
    }
  }
  // One line for all of them: a PING to such a value fails every round.
  if (notAddresses > 0) {
    LogEvent(LogLevel::Warning, kTag,
             std::to_string(notAddresses) + (notAddresses == 1 ? " line names" : " lines name") +
                 " no IPv4 address after \"=\" (first: line " + std::to_string(firstLine) +
                 "); no PING can go there");
  }
}

void ReadInterfacesFile(const std::string& path, BroadcastTargetList& list) {
  FileRead file = ReadRegularFile(path, kInterfacesFileLimit);
  if (file.Status == FileReadStatus::Missing) {
    return;
  }
  if (file.Status != FileReadStatus::Read) {
    LogEvent(LogLevel::Error, kTag, path + ": " + file.Error);
    return;
  }
  if (file.Truncated) {
    // A line cut at the limit could name a different address: it goes with the rest.
    const auto lastBreak = file.Content.find_last_of("\r\n");
    file.Content.resize(lastBreak == std::string::npos ? 0 : lastBreak + 1);
  }
  AddInterfacesText(file.Content, list);
  // Logged after the lines, so that the log's bulk clear does not take it away at once.
  if (file.Truncated) {
    LogEvent(LogLevel::Warning, kTag,
             path + ": larger than " + std::to_string(kInterfacesFileLimit) +
                 " bytes; the rest of the file is not read");
  }
}

}  // namespace lanspotter
