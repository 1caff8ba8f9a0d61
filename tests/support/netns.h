#pragma once

#include <string>
#include <vector>

namespace lanspotter::test {

// True when this process sees no network interface but loopback, so that nothing it sends can
// reach a real network. Tests that send refuse to run elsewhere.
bool IsIsolatedNetwork();

// Hosts of a test LAN: network namespaces wired with veth pairs, named after the test
// process's id and deleted when the lab goes, also after a failed test.
class NetnsLab {
 public:
  NetnsLab();
  ~NetnsLab();
  NetnsLab(const NetnsLab&) = delete;
  NetnsLab& operator=(const NetnsLab&) = delete;

  // Makes a host with its loopback up; returns the namespace's name.
  std::string AddHost(const std::string& host);
  // A cable between two hosts: interface `ifA` in `hostA` with `cidrA`, and so on. An empty
  // CIDR leaves that end without an address.
  void Link(const std::string& hostA, const std::string& ifA, const std::string& cidrA,
            const std::string& hostB, const std::string& ifB, const std::string& cidrB);
  // Runs a shell command on a host; throws when it fails.
  void Exec(const std::string& host, const std::string& command);
  // `argv` run on a host, for ChildProcess.
  std::vector<std::string> On(const std::string& host, std::vector<std::string> argv) const;

  std::string Namespace(const std::string& host) const;

 private:
  std::string prefix_;
  std::vector<std::string> namespaces_;
};

}  // namespace lanspotter::test
