// A simulator of networked receivers for tests: answers every "PING" with the reply lines it
// was given, each from its own source address, or sends single datagrams.
//
//   lanspotter-devsim answer [--port P] [--duration S] [--holdoff MS] [--file F] [ADDR REPLY]...
//   lanspotter-devsim send --from ADDR --to ADDR:PORT TEXT
//   lanspotter-devsim flood --to ADDR:PORT --rate N [--duration S] [--file F] [ADDR REPLY]...
//
// REPLY and TEXT understand \r, \n, \\ and \xHH. A file holds one "ADDR REPLY" per line.
// Every source address must be one of this host's. "answer" prints "ready" once it listens.
// A PING to a broadcast address is answered with every reply line; one to an address of this
// host only with the lines of that address (none when there is none), as a LAN of separate
// devices answers a PING sent to one of them.
// --holdoff MS leaves broadcast PINGs unanswered for MS milliseconds after each answered one, so
// that a round's PINGs to several broadcast addresses get a single burst of replies.
// "flood" sends the replies unasked, one after the other and over again, N datagrams a second:
// a hostile LAN whose spoofed senders keep a scanner's registry full.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "net/udp_bind.h"
#include "tools/common/sim_socket.h"

namespace {

struct Reply {
  in_addr from{};
  std::string text;
};

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) {
  gStop = 1;
}

std::string Unescape(const std::string& in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\' || i + 1 >= in.size()) {
      out.push_back(in[i]);
      continue;
    }
    const char c = in[++i];
    if (c == 'r') {
      out.push_back('\r');
    } else if (c == 'n') {
      out.push_back('\n');
    } else if (c == 'x' && i + 2 < in.size()) {
      out.push_back(static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool ParseAddress(const std::string& text, in_addr& address) {
  return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

int OpenSocket(std::uint16_t port) {
  lanspotter::UdpBindRequest request;
  request.port = port;
  request.broadcast = true;
  // Several simulators on one host answer on the same port.
  request.sharePort = true;
  try {
    return lanspotter::OpenBoundUdpSocket(request);
  } catch (const lanspotter::UdpBindError& error) {
    std::cerr << "devsim: " << error.what() << "\n";
    std::exit(1);
  }
}

// The IPv4 addresses of this host's interfaces.
std::unordered_set<std::uint32_t> HostAddresses() {
  std::unordered_set<std::uint32_t> addresses;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    return addresses;
  }
  for (const ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
    if (item->ifa_addr != nullptr && item->ifa_addr->sa_family == AF_INET) {
      addresses.insert(reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr.s_addr);
    }
  }
  freeifaddrs(list);
  return addresses;
}

int Answer(std::uint16_t port, double duration, std::chrono::milliseconds holdoff,
           const std::vector<Reply>& replies) {
  using Clock = std::chrono::steady_clock;
  const int fd = OpenSocket(port);
  const int on = 1;
  setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
  const std::unordered_set<std::uint32_t> own = HostAddresses();
  std::unordered_map<std::uint32_t, std::vector<const Reply*>> byAddress;
  for (const Reply& reply : replies) {
    byAddress[reply.from.s_addr].push_back(&reply);
  }
  std::cout << "ready" << std::endl;
  const auto end = Clock::now() + std::chrono::duration<double>(duration);
  std::optional<Clock::time_point> lastAnswer;
  while (gStop == 0 && Clock::now() < end) {
    const auto ping = lanspotter::sim::ReceivePingTo(fd, std::chrono::milliseconds(100));
    if (!ping) {
      continue;
    }
    if (own.contains(ping->destination.s_addr)) {
      const auto device = byAddress.find(ping->destination.s_addr);
      if (device != byAddress.end()) {
        for (const Reply* reply : device->second) {
          if (!lanspotter::sim::SendFrom(fd, reply->from, ping->sender, reply->text)) {
            std::perror("devsim: send");
          }
        }
      }
      continue;
    }
    const auto now = Clock::now();
    if (lastAnswer && now - *lastAnswer < holdoff) {
      continue;
    }
    lastAnswer = now;
    for (const Reply& reply : replies) {
      if (!lanspotter::sim::SendFrom(fd, reply.from, ping->sender, reply.text)) {
        std::perror("devsim: send");
      }
    }
  }
  close(fd);
  return 0;
}

int Flood(const sockaddr_in& target, double rate, double duration,
          const std::vector<Reply>& replies) {
  using Clock = std::chrono::steady_clock;
  if (replies.empty() || rate <= 0) {
    return 2;
  }
  const int fd = OpenSocket(0);
  std::cout << "ready" << std::endl;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(duration);
  std::uint64_t sent = 0;
  while (gStop == 0 && Clock::now() < end) {
    // Each datagram at its due time: the rate holds on average however long a send takes.
    const auto due = start + std::chrono::duration<double>(static_cast<double>(sent) / rate);
    std::this_thread::sleep_until(due);
    const Reply& reply = replies[sent % replies.size()];
    lanspotter::sim::SendFrom(fd, reply.from, target, reply.text);
    ++sent;
  }
  close(fd);
  std::cout << sent << " sent" << std::endl;
  return 0;
}

int Usage() {
  std::cerr
      << "usage: lanspotter-devsim answer [--port P] [--duration S] [--holdoff MS] [--file F]\n"
         "                                [ADDR REPLY]...\n"
         "       lanspotter-devsim send --from ADDR --to ADDR:PORT TEXT\n"
         "       lanspotter-devsim flood --to ADDR:PORT --rate N [--duration S] [--file F]\n"
         "                               [ADDR REPLY]...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    return Usage();
  }
  const std::string mode = args[0];
  if (mode == "answer" || mode == "flood") {
    std::uint16_t port = 15192;
    double duration = 3600;
    double rate = 0;
    std::string to;
    std::chrono::milliseconds holdoff{0};
    std::vector<Reply> replies;
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--port" && i + 1 < args.size()) {
        port = static_cast<std::uint16_t>(std::stoi(args[++i]));
      } else if (args[i] == "--duration" && i + 1 < args.size()) {
        duration = std::stod(args[++i]);
      } else if (args[i] == "--holdoff" && i + 1 < args.size()) {
        holdoff = std::chrono::milliseconds(std::stoi(args[++i]));
      } else if (args[i] == "--rate" && i + 1 < args.size()) {
        rate = std::stod(args[++i]);
      } else if (args[i] == "--to" && i + 1 < args.size()) {
        to = args[++i];
      } else if (args[i] == "--file" && i + 1 < args.size()) {
        std::ifstream file(args[++i]);
        std::string line;
        while (std::getline(file, line)) {
          const auto blank = line.find(' ');
          Reply reply;
          if (blank == std::string::npos || !ParseAddress(line.substr(0, blank), reply.from)) {
            continue;
          }
          reply.text = Unescape(line.substr(blank + 1));
          replies.push_back(reply);
        }
      } else if (i + 1 < args.size()) {
        Reply reply;
        if (!ParseAddress(args[i], reply.from)) {
          return Usage();
        }
        reply.text = Unescape(args[++i]);
        replies.push_back(reply);
      } else {
        return Usage();
      }
    }
    if (mode == "answer") {
      return Answer(port, duration, holdoff, replies);
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    const auto colon = to.rfind(':');
    if (colon == std::string::npos || !ParseAddress(to.substr(0, colon), target.sin_addr)) {
      return Usage();
    }
    target.sin_port = htons(static_cast<std::uint16_t>(std::stoi(to.substr(colon + 1))));
    return Flood(target, rate, duration, replies) == 0 ? 0 : Usage();
  }
  if (mode == "send") {
    std::string from;
    std::string to;
    std::string text;
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--from" && i + 1 < args.size()) {
        from = args[++i];
      } else if (args[i] == "--to" && i + 1 < args.size()) {
        to = args[++i];
      } else {
        text = Unescape(args[i]);
      }
    }
    const auto colon = to.rfind(':');
    in_addr source{};
    sockaddr_in target{};
    target.sin_family = AF_INET;
    if (colon == std::string::npos || !ParseAddress(from, source) ||
        !ParseAddress(to.substr(0, colon), target.sin_addr)) {
      return Usage();
    }
    target.sin_port = htons(static_cast<std::uint16_t>(std::stoi(to.substr(colon + 1))));
    const int fd = OpenSocket(0);
    const bool sent = lanspotter::sim::SendFrom(fd, source, target, text);
    close(fd);
    if (!sent) {
      std::perror("devsim: send");
      return 1;
    }
    return 0;
  }
  return Usage();
}
