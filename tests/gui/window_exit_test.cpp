// The real program under Xvfb, on a LAN of network namespaces, against an update service that
// never finishes its answer: the interfaces file's targets get PINGs while the check waits, Esc
// ends the program at once, and a second instance started right after gets the port.
//
// The program runs on the host "pc"; the host "dev" holds the trickling update service and a
// socket that records every PING. LANSPOTTER_BIN runs the test against another build.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/header_trickler.h"
#include "support/netns.h"
#include "support/process.h"
#include "support/thread_netns.h"

namespace lanspotter::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kPort = 15192;
const std::string kPc = "10.77.9.1";
const std::string kServiceHost = "10.77.9.2";
// An address of "dev" outside the pc's subnet: only the interfaces file names it.
const std::string kFileTarget = "10.77.10.2";

// Every PING that reaches this host's port 15192: when, from where, to which address.
class PingRecorder {
 public:
  struct Ping {
    Clock::time_point at;
    std::string from;
    std::uint16_t fromPort;
    std::string to;
  };

  PingRecorder() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    const int on = 1;
    setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(kPort);
    bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    if (bound_) {
      thread_ = std::thread([this] { Record(); });
    }
  }
  ~PingRecorder() {
    stop_ = true;
    if (thread_.joinable()) {
      thread_.join();
    }
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  PingRecorder(const PingRecorder&) = delete;
  PingRecorder& operator=(const PingRecorder&) = delete;

  bool Bound() const { return bound_; }

  // The first PING after `since` that `match` accepts, waiting until `until`.
  template <typename Match>
  std::optional<Ping> WaitFor(Clock::time_point since, Clock::time_point until, Match match) {
    while (Clock::now() < until) {
      {
        std::lock_guard lock(mutex_);
        for (const Ping& ping : pings_) {
          if (ping.at >= since && match(ping)) {
            return ping;
          }
        }
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

 private:
  void Record() {
    while (!stop_) {
      pollfd pfd{fd_, POLLIN, 0};
      if (poll(&pfd, 1, 50) <= 0) {
        continue;
      }
      char data[64];
      char control[256];
      sockaddr_in sender{};
      iovec io{data, sizeof data};
      msghdr message{};
      message.msg_name = &sender;
      message.msg_namelen = sizeof sender;
      message.msg_iov = &io;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      const ssize_t length = recvmsg(fd_, &message, 0);
      if (length != 4 || std::string(data, 4) != "PING") {
        continue;
      }
      Ping ping{Clock::now(), Text(sender.sin_addr), ntohs(sender.sin_port), {}};
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
          in_pktinfo info{};
          std::memcpy(&info, CMSG_DATA(c), sizeof info);
          ping.to = Text(info.ipi_addr);
        }
      }
      std::lock_guard lock(mutex_);
      pings_.push_back(ping);
    }
  }

  static std::string Text(in_addr address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
  }

  int fd_;
  bool bound_ = false;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Ping> pings_;
  std::thread thread_;
};

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

class WindowExit : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!IsIsolatedNetwork()) {
      GTEST_SKIP() << "runs only inside a private network namespace";
    }
    lab_ = std::make_unique<NetnsLab>();
    lab_->AddHost("pc");
    lab_->AddHost("dev");
    lab_->Link("pc", "eth0", kPc + "/24", "dev", "eth0", kServiceHost + "/24");
    lab_->Exec("pc", "ip route add default dev eth0");
    lab_->Exec("dev", "ip addr add " + kFileTarget + "/24 dev eth0");
    {
      ThreadInNamespace dev(lab_->Namespace("dev"));
      ASSERT_TRUE(dev.Entered());
      trickler_ = std::make_unique<HeaderTrickler>(kServiceHost, 200ms);
      pings_ = std::make_unique<PingRecorder>();
    }
    ASSERT_GT(trickler_->Port(), 0);
    ASSERT_TRUE(pings_->Bound());

    // Xvfb on "pc", where the program runs, on its abstract socket only: that is private to
    // this test's namespace, so another X server on this machine with the same number cannot
    // interfere, and no socket file of another server in /tmp/.X11-unix is replaced. It picks
    // a free display of its own and tells its number. It does not reset when the first
    // instance, its last client, leaves, so the second one meets the same server.
    xvfb_ = std::make_unique<ChildProcess>(
        lab_->On("pc", {"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-nolisten", "unix",
                        "-noreset", "-screen", "0", "1280x800x24"}));
    ASSERT_TRUE(xvfb_->WaitForOutput("\n", 10s)) << xvfb_->Stderr();
    display_ = ":" + xvfb_->Stdout().substr(0, xvfb_->Stdout().find('\n'));
  }

  void TearDown() override {
    programs_.clear();
    xvfb_.reset();
    pings_.reset();
    trickler_.reset();
    lab_.reset();
  }

  // The program on "pc" with a fresh configuration directory of its own.
  ChildProcess& StartProgram(const std::string& name, const std::string& interfaces) {
    const std::string config = (home_ / name).string();
    std::filesystem::create_directories(config + "/LanSpotter");
    std::ofstream(config + "/LanSpotter/interfaces") << interfaces;
    const char* other = std::getenv("LANSPOTTER_BIN");
    programs_.push_back(std::make_unique<ChildProcess>(lab_->On(
        "pc", {"env", "DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + config,
               "LANSPOTTER_UPDATE_URL=http://" + kServiceHost + ":" +
                   std::to_string(trickler_->Port()) + "/lanspotter/lanspotter-maintain.php",
               other != nullptr ? other : LANSPOTTER_BIN})));
    return *programs_.back();
  }

  // Gives the main window the keyboard focus and presses Esc, as the user's keyboard would.
  void PressEscape() {
    // The key goes through XTEST to the focused window, as a real keyboard's would.
    const std::string x = "timeout 20 ip netns exec " + lab_->Namespace("pc") +
                          " env DISPLAY=" + display_ + " xdotool ";
    RunOrThrow("id=$(" + x + "search --sync --onlyvisible --name '^LanSpotter' | head -n 1) && " +
               "[ -n \"$id\" ] && " + x + "windowfocus --sync \"$id\" && " + x + "key Escape");
  }

  // The first PING sent from the endpoint's port on "pc" after `since`.
  std::optional<PingRecorder::Ping> PingFromPc(Clock::time_point since,
                                               Clock::duration wait = 10s) {
    return pings_->WaitFor(since, Clock::now() + wait, [](const PingRecorder::Ping& p) {
      return p.from == kPc && p.fromPort == kPort;
    });
  }

  std::unique_ptr<NetnsLab> lab_;
  std::unique_ptr<HeaderTrickler> trickler_;
  std::unique_ptr<PingRecorder> pings_;
  std::unique_ptr<ChildProcess> xvfb_;
  std::vector<std::unique_ptr<ChildProcess>> programs_;
  std::string display_;
  // Removed after the programs that use it have ended (TearDown).
  TempDir home_{"exit"};
};

TEST_F(WindowExit, EscDuringAStalledUpdateCheckEndsAtOnceAndFreesThePort) {
  const auto started = Clock::now();
  ChildProcess& first = StartProgram("first", "10.77.10.1=" + kFileTarget + "\n");
  ASSERT_TRUE(PingFromPc(started, 20s)) << first.Stderr();

  // The file is read five seconds after the start; the next detection sends to its target,
  // while the check still waits for the service.
  const auto fileTarget = pings_->WaitFor(
      started, started + 25s, [](const PingRecorder::Ping& p) { return p.to == kFileTarget; });
  EXPECT_TRUE(fileTarget) << "no PING to the interfaces file's target\n" << first.Stderr();
  EXPECT_EQ(trickler_->Connections(), 1) << "the update check never asked the service";
  if (fileTarget) {
    std::cout << "first PING to the interfaces file's target after "
              << Seconds(fileTarget->at - started) << " s\n";
  }

  PressEscape();
  const auto escaped = Clock::now();
  // Loose: the fault held the exit for as long as the service trickled.
  const int exitCode = first.Wait(5s);
  EXPECT_EQ(exitCode, 0) << (exitCode == -1 ? "still running 5 s after Esc\n"
                                            : "ended with an error after Esc\n")
                         << first.Stderr();
  if (exitCode == 0) {
    std::cout << "exit " << Seconds(Clock::now() - escaped) << " s after Esc\n";
  }

  const auto restarted = Clock::now();
  ChildProcess& second = StartProgram("second", "");
  // Its first detection sends from port 15192 only when it could open the endpoint.
  if (!PingFromPc(restarted, 20s)) {
    ChildProcess sockets(lab_->On("pc", {"ss", "-uanp"}));
    sockets.Wait(5s);
    ChildProcess threads(
        lab_->On("pc", {"ps", "-L", "-o", "tid,stat,wchan:32,comm", "-C", "lanspotter"}));
    threads.Wait(5s);
    ADD_FAILURE() << "the second instance sends no PING\nUDP sockets on pc:\n"
                  << sockets.Stdout() << "its threads:\n"
                  << threads.Stdout() << "its output:\n"
                  << second.Stdout() << second.Stderr();
  }
}

// Started with nothing but PATH and HOME, as from a console or a service of a machine without a
// desktop, the window says in one line that it needs a display and ends with 1 (Qt itself
// aborts).
TEST(WindowWithoutDisplay, SaysSoInOneLineAndEndsWithOne) {
  const TempDir home("no-display");
  const char* path = std::getenv("PATH");
  const char* other = std::getenv("LANSPOTTER_BIN");
  ChildProcess program({"env", "-i",
                        std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"),
                        "HOME=" + home.Path().string(), other != nullptr ? other : LANSPOTTER_BIN});
  EXPECT_EQ(program.Wait(20s), 1) << program.Stderr();
  EXPECT_EQ(program.Stderr(),
            "LanSpotter needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set. Start it on a "
            "desktop, or use lanspotter-scan on a terminal.\n");
  EXPECT_EQ(program.Stdout(), "");
}

}  // namespace
}  // namespace lanspotter::test
