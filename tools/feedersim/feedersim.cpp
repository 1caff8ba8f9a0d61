// A simulated Flightradar24 feeder box for tests: answers "PING" on its UDP port with a
// four-character datagram and serves "/status.php" and "/index.php" over HTTP.
//
//   lanspotter-feedersim [--udp-port P] [--sign TEXT] [--http-address A] [--http-port P]
//                        [--status TEXT | --status-file F] [--index TEXT | --index-file F]
//                        [--stall-index | --trickle-index | --no-http] [--duration S]
//
// TEXT understands \r and \n. --stall-index never answers the index page, --trickle-index
// sends it one byte every 200 ms, --no-http serves no HTTP at all. Prints "ready" once it
// listens; ends after S seconds (default 3600) or on SIGTERM/SIGINT.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/udp_bind.h"
#include "tools/common/sim_socket.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) {
  gStop = 1;
}

enum class IndexMode { Normal, Stall, Trickle };

struct Options {
  std::uint16_t udpPort = 15191;
  std::string sign = "FR24";
  std::string httpAddress = "0.0.0.0";
  int httpPort = 80;
  std::string status = "00:11:22:33:44:55\r\n1.0.0\r\nfeeder\r\n";
  std::string index = "F/W VERSION: 1.0.5\r\nUPTIME: 3 days 04:05\r\nTEMPERATURE: 48.3 C\r\n";
  IndexMode indexMode = IndexMode::Normal;
  bool http = true;
  double duration = 3600;
};

std::string Unescape(const std::string& in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '\\' && i + 1 < in.size() && (in[i + 1] == 'r' || in[i + 1] == 'n')) {
      out.push_back(in[++i] == 'r' ? '\r' : '\n');
    } else {
      out.push_back(in[i]);
    }
  }
  return out;
}

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  text = content.str();
  return static_cast<bool>(file);
}

bool Stopping(Clock::time_point end) {
  return gStop != 0 || Clock::now() >= end;
}

void ServePages(httplib::Server& server, const Options& options, Clock::time_point end) {
  server.Get("/status.php", [&options](const httplib::Request&, httplib::Response& res) {
    res.set_content(options.status, "text/plain");
  });
  server.Get("/index.php", [&options, end](const httplib::Request&, httplib::Response& res) {
    switch (options.indexMode) {
      case IndexMode::Normal:
        res.set_content(options.index, "text/html");
        break;
      case IndexMode::Stall:
        while (!Stopping(end)) {
          std::this_thread::sleep_for(50ms);
        }
        break;
      case IndexMode::Trickle:
        res.set_chunked_content_provider(
            "text/html", [&options, end](std::size_t offset, httplib::DataSink& sink) {
              std::this_thread::sleep_for(200ms);
              if (Stopping(end)) {
                return false;
              }
              if (offset >= options.index.size()) {
                sink.done();
                return true;
              }
              return sink.write(options.index.data() + offset, 1);
            });
        break;
    }
  });
}

int OpenUdp(std::uint16_t port) {
  lanspotter::UdpBindRequest request;
  request.port = port;
  try {
    return lanspotter::OpenBoundUdpSocket(request);
  } catch (const lanspotter::UdpBindError& error) {
    std::fprintf(stderr, "feedersim: %s\n", error.what());
    return -1;
  }
}

// Answers every "PING" with the sign until the end.
void AnswerPings(int fd, const std::string& sign, Clock::time_point end) {
  while (!Stopping(end)) {
    const auto sender = lanspotter::sim::ReceivePing(fd, std::chrono::milliseconds(100));
    if (sender && sendto(fd, sign.data(), sign.size(), 0,
                         reinterpret_cast<const sockaddr*>(&*sender), sizeof *sender) < 0) {
      std::perror("feedersim: send");
    }
  }
}

int Usage() {
  std::cerr << "usage: lanspotter-feedersim [--udp-port P] [--sign TEXT] [--http-address A]\n"
               "         [--http-port P] [--status TEXT | --status-file F]\n"
               "         [--index TEXT | --index-file F]\n"
               "         [--stall-index | --trickle-index | --no-http] [--duration S]\n";
  return 2;
}

bool ParseOptions(const std::vector<std::string>& args, Options& o) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    const bool hasValue = i + 1 < args.size();
    if (name == "--stall-index") {
      o.indexMode = IndexMode::Stall;
    } else if (name == "--trickle-index") {
      o.indexMode = IndexMode::Trickle;
    } else if (name == "--no-http") {
      o.http = false;
    } else if (!hasValue) {
      return false;
    } else if (name == "--udp-port") {
      o.udpPort = static_cast<std::uint16_t>(std::stoi(args[++i]));
    } else if (name == "--sign") {
      o.sign = Unescape(args[++i]);
    } else if (name == "--http-address") {
      o.httpAddress = args[++i];
    } else if (name == "--http-port") {
      o.httpPort = std::stoi(args[++i]);
    } else if (name == "--status") {
      o.status = Unescape(args[++i]);
    } else if (name == "--index") {
      o.index = Unescape(args[++i]);
    } else if (name == "--status-file") {
      if (!ReadFile(args[++i], o.status)) {
        return false;
      }
    } else if (name == "--index-file") {
      if (!ReadFile(args[++i], o.index)) {
        return false;
      }
    } else if (name == "--duration") {
      o.duration = std::stod(args[++i]);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  Options options;
  if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options)) {
    return Usage();
  }
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(options.duration));
  const int udp = OpenUdp(options.udpPort);
  if (udp < 0) {
    return 1;
  }
  httplib::Server server;
  std::thread http;
  if (options.http) {
    ServePages(server, options, end);
    if (!server.bind_to_port(options.httpAddress, options.httpPort)) {
      std::cerr << "feedersim: cannot listen on " << options.httpAddress << ":" << options.httpPort
                << "\n";
      close(udp);
      return 1;
    }
    // Bound means listening: connections queue until the server thread takes them.
    http = std::thread([&server] { server.listen_after_bind(); });
  }
  std::cout << "ready" << std::endl;
  AnswerPings(udp, options.sign, end);
  close(udp);
  if (http.joinable()) {
    server.stop();
    http.join();
  }
  return 0;
}
