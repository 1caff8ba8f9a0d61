#include "net/port_holder.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace lanspotter {

namespace {

// The inodes of the sockets bound to `port` in one of the kernel's socket tables, whose lines
// read "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout
// inode ..." with the local address as hex "address:port".
void CollectSocketInodes(const char* table, std::uint16_t port, std::vector<std::string>& inodes) {
  std::ifstream file(table);
  std::string line;
  std::getline(file, line);
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode)) {
      continue;
    }
    const std::size_t colon = local.rfind(':');
    if (colon == std::string::npos) {
      continue;
    }
    unsigned long localPort = 0;
    try {
      localPort = std::stoul(local.substr(colon + 1), nullptr, 16);
    } catch (const std::exception&) {
      continue;
    }
    if (localPort == port && inode != "0") {
      inodes.push_back("socket:[" + inode + "]");
    }
  }
}

std::string ProgramName(const std::filesystem::path& process) {
  std::ifstream comm(process / "comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace

std::optional<PortHolder> FindUdpPortHolder(std::uint16_t port) {
  std::vector<std::string> inodes;
  CollectSocketInodes("/proc/net/udp", port, inodes);
  CollectSocketInodes("/proc/net/udp6", port, inodes);
  if (inodes.empty()) {
    return std::nullopt;
  }
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid = process.path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    // Another user's descriptors cannot be read: that process is passed over.
    std::error_code fdError;
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", fdError)) {
      std::error_code linkError;
      const std::string target = std::filesystem::read_symlink(fd.path(), linkError).string();
      if (linkError) {
        continue;
      }
      for (const std::string& inode : inodes) {
        if (target == inode) {
          return PortHolder{ProgramName(process.path()), std::stoll(pid)};
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace lanspotter
