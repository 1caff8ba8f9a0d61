#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "discovery/udp_endpoint.h"

namespace lanspotter {

namespace {

std::string SystemMessage(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// Room for a burst of replies from a large network while the listener is busy.
constexpr int kSocketReceiveBuffer = 4 * 1024 * 1024;
constexpr std::size_t kDatagramsPerRead = 64;

}  // namespace

UdpEndpoint::UdpEndpoint(std::uint16_t port) : port_(port) {}

UdpEndpoint::~UdpEndpoint() {
  Stop();
}

void UdpEndpoint::Activate(Handler handler, std::function<void()> onStop) {
  if (fd_ >= 0) {
    return;
  }
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    throw EndpointError(SystemMessage("Could not create socket", errno));
  }
  const int on = 1;
  // No SO_REUSEADDR: a second instance must fail to bind rather than share the port.
  if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    const int error = errno;
    close(fd);
    throw EndpointError(SystemMessage("Could not allow broadcast", error));
  }
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSocketReceiveBuffer, sizeof kSocketReceiveBuffer);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(port_);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    const int error = errno;
    close(fd);
    const std::string what = "Could not bind socket to port " + std::to_string(port_);
    throw EndpointError(SystemMessage(what.c_str(), error));
  }
  sockaddr_in bound{};
  socklen_t boundLength = sizeof bound;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0) {
    port_ = ntohs(bound.sin_port);
  }
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    const int error = errno;
    close(fd);
    throw EndpointError(SystemMessage("Could not create wake-up event", error));
  }
  fd_ = fd;
  wakeFd_ = wake;
  handler_ = std::move(handler);
  onStop_ = std::move(onStop);
  listener_ = std::thread([this] { Listen(); });
}

void UdpEndpoint::Listen() {
  // One read takes up to a batch of queued datagrams: a system call per datagram cost more than
  // the handling of the reply itself. Each datagram has a buffer of its own, longer ones arrive
  // cut to its size.
  std::vector<char> buffers(kReceiveBufferSize * kDatagramsPerRead);
  std::vector<iovec> parts(kDatagramsPerRead);
  std::vector<sockaddr_in> senders(kDatagramsPerRead);
  std::vector<mmsghdr> batch(kDatagramsPerRead);
  for (std::size_t i = 0; i < kDatagramsPerRead; ++i) {
    parts[i] = {buffers.data() + i * kReceiveBufferSize, kReceiveBufferSize};
    batch[i].msg_hdr.msg_iov = &parts[i];
    batch[i].msg_hdr.msg_iovlen = 1;
    batch[i].msg_hdr.msg_name = &senders[i];
  }
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  for (;;) {
    fds[0].revents = 0;
    fds[1].revents = 0;
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    // Stop has priority over a queue that never runs dry: it is checked between batches.
    if (fds[1].revents != 0) {
      return;
    }
    if ((fds[0].revents & POLLIN) == 0) {
      continue;
    }
    for (mmsghdr& message : batch) {
      message.msg_hdr.msg_namelen = sizeof(sockaddr_in);
    }
    const int count = recvmmsg(fd_, batch.data(), kDatagramsPerRead, MSG_DONTWAIT, nullptr);
    for (int i = 0; i < count; ++i) {
      const auto at = static_cast<std::size_t>(i);
      char address[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &senders[at].sin_addr, address, sizeof address);
      if (handler_) {
        handler_(address,
                 std::string_view(static_cast<const char*>(parts[at].iov_base), batch[at].msg_len));
      }
    }
  }
}

void UdpEndpoint::Send(const std::string& host, std::uint16_t port, std::string_view data) {
  if (fd_ < 0) {
    throw EndpointError("Endpoint is not open");
  }
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  // Numeric addresses only: a name lookup would block the caller and could go anywhere.
  if (inet_pton(AF_INET, host.c_str(), &target.sin_addr) != 1) {
    throw EndpointError("Not a numeric IPv4 address: \"" + host + "\"");
  }
  const ssize_t sent = sendto(fd_, data.data(), data.size(), 0,
                              reinterpret_cast<const sockaddr*>(&target), sizeof target);
  if (sent < 0) {
    throw EndpointError(SystemMessage("Could not send", errno));
  }
}

void UdpEndpoint::Stop() {
  if (fd_ < 0) {
    return;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
  if (listener_.joinable()) {
    listener_.join();
  }
  close(fd_);
  close(wakeFd_);
  fd_ = -1;
  wakeFd_ = -1;
  if (onStop_) {
    std::exchange(onStop_, {})();
  }
}

}  // namespace lanspotter
