// The UDP socket on POSIX systems: poll() on the socket and an eventfd that wakes the reader,
// recvmmsg() for a batch of queued datagrams, the kernel's drop count from SO_RXQ_OVFL.
#include <arpa/inet.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "discovery/udp_socket.h"
#include "net/udp_bind.h"

namespace lanspotter {

namespace {

std::string SystemMessage(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

constexpr std::size_t kControlSize = CMSG_SPACE(sizeof(std::uint32_t));

}  // namespace

struct UdpSocket::State {
  int fd = -1;
  int wakeFd = -1;
  int granted = 0;
  std::uint32_t drops = 0;
  // Each datagram of a batch has a buffer and a control area of its own.
  std::vector<char> buffers;
  std::vector<char> controls;
  std::vector<iovec> parts;
  std::vector<sockaddr_in> senders;
  std::vector<mmsghdr> batch;

  // Counts only go forward: a datagram queued before a later reading of the count carries an
  // older one.
  void SeeDrops(std::uint32_t seen) {
    if (static_cast<std::int32_t>(seen - drops) > 0) {
      drops = seen;
    }
  }
};

UdpSocket::UdpSocket() = default;

UdpSocket::~UdpSocket() {
  Close();
}

std::uint16_t UdpSocket::Open(std::uint16_t port, int receiveBuffer) {
  UdpBindRequest request;
  request.port = port;
  request.broadcast = true;
  // Not shared: a second instance must fail to bind rather than share the port.
  request.countDrops = true;
  // What the system granted is read back below.
  request.receiveBuffer = receiveBuffer;
  int fd = -1;
  try {
    fd = OpenBoundUdpSocket(request, &port);
  } catch (const UdpBindError& error) {
    throw EndpointError(error.what());
  }
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    const int error = errno;
    close(fd);
    throw EndpointError(SystemMessage("Could not create wake-up event", error));
  }
  auto state = std::make_unique<State>();
  state->fd = fd;
  state->wakeFd = wake;
  socklen_t grantedLength = sizeof state->granted;
  getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &state->granted, &grantedLength);
  state->buffers.resize(kReceiveBufferSize * kDatagramsPerRead);
  state->controls.resize(kControlSize * kDatagramsPerRead);
  state->parts.resize(kDatagramsPerRead);
  state->senders.resize(kDatagramsPerRead);
  state->batch.resize(kDatagramsPerRead);
  for (std::size_t i = 0; i < kDatagramsPerRead; ++i) {
    state->parts[i] = {state->buffers.data() + i * kReceiveBufferSize, kReceiveBufferSize};
    state->batch[i].msg_hdr.msg_iov = &state->parts[i];
    state->batch[i].msg_hdr.msg_iovlen = 1;
    state->batch[i].msg_hdr.msg_name = &state->senders[i];
  }
  state_ = std::move(state);
  return port;
}

int UdpSocket::ReceiveBufferGranted() const {
  return state_ ? state_->granted : 0;
}

bool UdpSocket::SendTo(const std::string& host, std::uint16_t port, std::string_view data) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  // Numeric addresses only: a name lookup would block the caller and could go anywhere.
  if (inet_pton(AF_INET, host.c_str(), &target.sin_addr) != 1) {
    throw EndpointError(NotNumericAddressMessage(host));
  }
  // Never waits for room: datagrams to unresolved addresses hold the send buffer for seconds,
  // and the caller is the window's event loop or a watch that must honour a stop at once.
  const ssize_t sent = sendto(state_->fd, data.data(), data.size(), MSG_DONTWAIT,
                              reinterpret_cast<const sockaddr*>(&target), sizeof target);
  if (sent < 0) {
    const int error = errno;
    // ENOBUFS: the queue of an address that is being resolved is full, as transient.
    if (error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS) {
      return false;
    }
    throw EndpointError(SystemMessage("Could not send", error));
  }
  return true;
}

bool UdpSocket::WaitReadable() {
  pollfd fds[2] = {{state_->fd, POLLIN, 0}, {state_->wakeFd, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (fds[1].revents != 0) {
      return false;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      return true;
    }
  }
}

std::size_t UdpSocket::ReceiveQueued(const Sink& sink) {
  State& s = *state_;
  for (std::size_t i = 0; i < kDatagramsPerRead; ++i) {
    msghdr& header = s.batch[i].msg_hdr;
    header.msg_namelen = sizeof(sockaddr_in);
    header.msg_control = s.controls.data() + i * kControlSize;
    header.msg_controllen = kControlSize;
  }
  const int count = recvmmsg(s.fd, s.batch.data(), kDatagramsPerRead, MSG_DONTWAIT, nullptr);
  const std::size_t received = count > 0 ? static_cast<std::size_t>(count) : 0;
  for (std::size_t at = 0; at < received; ++at) {
    msghdr& header = s.batch[at].msg_hdr;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
        std::uint32_t seen = 0;
        std::memcpy(&seen, CMSG_DATA(c), sizeof seen);
        s.SeeDrops(seen);
      }
    }
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &s.senders[at].sin_addr, address, sizeof address);
    sink(address,
         std::string_view(static_cast<const char*>(s.parts[at].iov_base), s.batch[at].msg_len));
  }
  // Drops at the end of a burst come with no later datagram to tell of them, and a full read
  // may have emptied the queue as well as a short one: the count is read from the socket
  // itself after every read, one call per batch.
  std::array<std::uint32_t, SK_MEMINFO_VARS> memory{};
  socklen_t length = sizeof memory;
  if (getsockopt(s.fd, SOL_SOCKET, SO_MEMINFO, memory.data(), &length) == 0 &&
      length >= (SK_MEMINFO_DROPS + 1) * sizeof(std::uint32_t)) {
    s.SeeDrops(memory[SK_MEMINFO_DROPS]);
  }
  return received;
}

std::optional<std::size_t> UdpSocket::QueuedBytes() const {
  std::array<std::uint32_t, SK_MEMINFO_VARS> memory{};
  socklen_t length = sizeof memory;
  if (!state_ || getsockopt(state_->fd, SOL_SOCKET, SO_MEMINFO, memory.data(), &length) != 0 ||
      length < (SK_MEMINFO_RMEM_ALLOC + 1) * sizeof(std::uint32_t)) {
    return std::nullopt;
  }
  return memory[SK_MEMINFO_RMEM_ALLOC];
}

std::uint32_t UdpSocket::DropsSoFar() const {
  return state_ ? state_->drops : 0;
}

void UdpSocket::Wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(state_->wakeFd, &one, sizeof one);
}

void UdpSocket::Close() {
  if (!state_) {
    return;
  }
  close(state_->fd);
  close(state_->wakeFd);
  state_.reset();
}

}  // namespace lanspotter
