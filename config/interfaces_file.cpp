#include "config/interfaces_file.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "config/config_dir.h"
#include "diag/event_log.h"
#include "discovery/protocol.h"

namespace lanspotter {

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
    LogEvent(LogLevel::Debug, "ReadInterfacesFile", key + " -> " + value);
  }
}

void ReadInterfacesFile(const std::string& path, BroadcastTargetList& list) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return;
  }
  const std::string content((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
  AddInterfacesText(content, list);
}

void ReadInterfacesFile() {
  ReadInterfacesFile(JoinPath(ConfigDirectories().ConfigDir, std::string(kInterfacesFileName)),
                     SubnetBroadIPs());
}

}  // namespace lanspotter
