#include "support/netns.h"

#include <ifaddrs.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "support/process.h"

namespace lanspotter::test {

bool IsIsolatedNetwork() {
  ifaddrs* head = nullptr;
  if (getifaddrs(&head) != 0) {
    return false;
  }
  bool isolated = true;
  for (const ifaddrs* item = head; item != nullptr; item = item->ifa_next) {
    if (std::strcmp(item->ifa_name, "lo") != 0) {
      isolated = false;
    }
  }
  freeifaddrs(head);
  return isolated;
}

NetnsLab::NetnsLab() : prefix_("ls" + std::to_string(getpid()) + "-") {}

NetnsLab::~NetnsLab() {
  for (const std::string& ns : namespaces_) {
    // Ends whatever still runs there, then removes the namespace.
    std::system(("ip netns pids " + ns + " 2>/dev/null | xargs -r kill -9 2>/dev/null").c_str());
    std::system(("ip netns delete " + ns + " 2>/dev/null").c_str());
  }
}

std::string NetnsLab::Namespace(const std::string& host) const {
  return prefix_ + host;
}

std::string NetnsLab::AddHost(const std::string& host) {
  const std::string ns = Namespace(host);
  RunOrThrow("ip netns add " + ns);
  namespaces_.push_back(ns);
  RunOrThrow("ip -n " + ns + " link set lo up");
  return ns;
}

void NetnsLab::Link(const std::string& hostA, const std::string& ifA, const std::string& cidrA,
                    const std::string& hostB, const std::string& ifB, const std::string& cidrB) {
  const std::string nsA = Namespace(hostA);
  const std::string nsB = Namespace(hostB);
  RunOrThrow("ip link add " + ifA + " netns " + nsA + " type veth peer name " + ifB + " netns " +
             nsB);
  if (!cidrA.empty()) {
    RunOrThrow("ip -n " + nsA + " addr add " + cidrA + " dev " + ifA);
  }
  if (!cidrB.empty()) {
    RunOrThrow("ip -n " + nsB + " addr add " + cidrB + " dev " + ifB);
  }
  RunOrThrow("ip -n " + nsA + " link set " + ifA + " up");
  RunOrThrow("ip -n " + nsB + " link set " + ifB + " up");
}

void NetnsLab::Exec(const std::string& host, const std::string& command) {
  RunOrThrow("ip netns exec " + Namespace(host) + " sh -c '" + command + "'");
}

std::vector<std::string> NetnsLab::On(const std::string& host,
                                      std::vector<std::string> argv) const {
  std::vector<std::string> full{"ip", "netns", "exec", Namespace(host)};
  full.insert(full.end(), argv.begin(), argv.end());
  return full;
}

}  // namespace lanspotter::test
