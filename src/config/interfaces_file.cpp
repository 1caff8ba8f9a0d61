#include "config/interfaces_file.h"

#include <vector>

#include "config/config_dir.h"
#include "config/file_access.h"
#include "diag/event_log.h"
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
  for (const std::string& line : lines) {
    auto [key, value] = SplitInterfacesLine(line);
    list.AddSubnetBroadIP(key, value);
    LogEvent(LogLevel::Debug, kTag, key + " -> " + value);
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

void ReadInterfacesFile() {
  ReadInterfacesFile(JoinPath(ConfigDirectories().ConfigDir, std::string(kInterfacesFileName)),
                     SubnetBroadIPs());
}

}  // namespace lanspotter
