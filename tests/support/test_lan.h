#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/netns.h"
#include "support/process.h"

namespace lanspotter::test {

// The programs a test LAN runs.
const std::string& ScannerProgram();
const std::string& DeviceSimulator();
const std::string& FeederSimulator();

// A LAN of network namespaces for end-to-end tests: the host that runs the program under test
// (the main host), device hosts cabled to it, and the simulators and the scanner started on
// them. Every host and whatever still runs on it goes with the object, also after a failure.
class TestLan {
 public:
  explicit TestLan(std::string mainHost = "scan");

  // A device host cabled to the main host: the main host's `mainIf` gets `subnet`.1/24, the
  // device host's eth0 `subnet`.2/24 and `subnet`.N/24 for each N of `moreAddresses`. The main
  // host is made with the first cable.
  void AddDeviceHost(const std::string& host, const std::string& mainIf, const std::string& subnet,
                     const std::vector<int>& moreAddresses = {});
  // The main host's default route through `mainIf`, so that 255.255.255.255 has a way out.
  void RouteOut(const std::string& mainIf = "eth0");

  // Runs a shell command on a host; throws when it fails.
  void Exec(const std::string& host, const std::string& command) { lab_.Exec(host, command); }
  // `argv` run on a host, for ChildProcess.
  std::vector<std::string> On(const std::string& host, std::vector<std::string> argv) const {
    return lab_.On(host, std::move(argv));
  }
  // The scanner with `args`, run on the main host.
  std::vector<std::string> Scanner(const std::vector<std::string>& args) const;

  // `argv` started on a host, once it has said "ready"; the test fails when it does not
  // within `wait`.
  std::unique_ptr<ChildProcess> StartReady(const std::string& host,
                                           const std::vector<std::string>& argv,
                                           std::chrono::milliseconds wait);
  // Simulated receivers on a host for `seconds`; `answers` are the simulator's further
  // arguments (pairs of address and reply, options before them).
  std::unique_ptr<ChildProcess> StartDevices(const std::string& host, const std::string& seconds,
                                             const std::vector<std::string>& answers);
  // One datagram from `from` (an address of `host`) to `to` ("address:port"); the test fails
  // when it cannot be sent.
  void Send(const std::string& host, const std::string& from, const std::string& to,
            const std::string& text);

  NetnsLab& Lab() { return lab_; }
  const std::string& MainHost() const { return mainHost_; }

 private:
  NetnsLab lab_;
  std::string mainHost_;
  bool mainHostMade_ = false;
};

// The base of LAN tests: skipped outside a private network namespace, so that nothing they
// send reaches a real network. A fixture's SetUp calls this one first and returns when the
// test is skipped.
class LanFixture : public ::testing::Test {
 protected:
  void SetUp() override;

  TestLan lan_;
};

}  // namespace lanspotter::test
