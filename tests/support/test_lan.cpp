#include "support/test_lan.h"

namespace lanspotter::test {

using namespace std::chrono_literals;

const std::string& ScannerProgram() {
  static const std::string path = LANSPOTTER_SCAN_BIN;
  return path;
}

const std::string& DeviceSimulator() {
  static const std::string path = LANSPOTTER_DEVSIM_BIN;
  return path;
}

const std::string& FeederSimulator() {
  static const std::string path = LANSPOTTER_FEEDERSIM_BIN;
  return path;
}

TestLan::TestLan(std::string mainHost) : mainHost_(std::move(mainHost)) {}

void TestLan::AddDeviceHost(const std::string& host, const std::string& mainIf,
                            const std::string& subnet, const std::vector<int>& moreAddresses) {
  if (!mainHostMade_) {
    lab_.AddHost(mainHost_);
    mainHostMade_ = true;
  }
  lab_.AddHost(host);
  lab_.Link(mainHost_, mainIf, subnet + ".1/24", host, "eth0", subnet + ".2/24");
  std::string more;
  for (const int address : moreAddresses) {
    more += (more.empty() ? "" : " && ") + std::string("ip addr add ") + subnet + "." +
            std::to_string(address) + "/24 dev eth0";
  }
  if (!more.empty()) {
    lab_.Exec(host, more);
  }
}

void TestLan::RouteOut(const std::string& mainIf) {
  lab_.Exec(mainHost_, "ip route add default dev " + mainIf);
}

std::vector<std::string> TestLan::Scanner(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{ScannerProgram()};
  argv.insert(argv.end(), args.begin(), args.end());
  return lab_.On(mainHost_, argv);
}

std::unique_ptr<ChildProcess> TestLan::StartReady(const std::string& host,
                                                  const std::vector<std::string>& argv,
                                                  std::chrono::milliseconds wait) {
  auto process = std::make_unique<ChildProcess>(lab_.On(host, argv));
  EXPECT_TRUE(process->WaitForOutput("ready", wait)) << process->Stderr();
  return process;
}

std::unique_ptr<ChildProcess> TestLan::StartDevices(const std::string& host,
                                                    const std::string& seconds,
                                                    const std::vector<std::string>& answers) {
  std::vector<std::string> argv{DeviceSimulator(), "answer", "--duration", seconds};
  argv.insert(argv.end(), answers.begin(), answers.end());
  return StartReady(host, argv, 5s);
}

void TestLan::Send(const std::string& host, const std::string& from, const std::string& to,
                   const std::string& text) {
  ChildProcess sender(lab_.On(host, {DeviceSimulator(), "send", "--from", from, "--to", to, text}));
  ASSERT_EQ(sender.Wait(5s), 0) << sender.Stderr();
}

void LanFixture::SetUp() {
  if (!IsIsolatedNetwork()) {
    GTEST_SKIP() << "runs only inside a private network namespace (scripts/test.sh)";
  }
}

}  // namespace lanspotter::test
