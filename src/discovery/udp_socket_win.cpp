// The UDP socket on Windows (Winsock 2): an event signalled by FD_READ and a second event that
// wakes the reader, recvfrom() in a loop for the queued datagrams (Windows has no recvmmsg).
// Windows does not tell how many datagrams it dropped on a socket (Linux's SO_RXQ_OVFL has no
// counterpart), so DropsSoFar stays 0 and only the queue's own losses are counted here.
// winsock2.h first: the other headers build on it.
#include <winsock2.h>

#include <mswsock.h>
#include <ws2tcpip.h>

#include <vector>

#include "discovery/udp_socket.h"
#include "util/system_error_text.h"

namespace lanspotter {

namespace {

std::string SystemMessage(const std::string& what, int error) {
  return what + ": " + SystemErrorText(static_cast<unsigned long>(error));
}

}  // namespace

struct UdpSocket::State {
  SOCKET socket = INVALID_SOCKET;
  WSAEVENT readable = WSA_INVALID_EVENT;
  WSAEVENT wake = WSA_INVALID_EVENT;
  int granted = 0;
  std::vector<char> buffer = std::vector<char>(kReceiveBufferSize);
};

UdpSocket::UdpSocket() = default;

UdpSocket::~UdpSocket() {
  Close();
}

std::uint16_t UdpSocket::Open(std::uint16_t port, int receiveBuffer) {
  WSADATA data;
  if (const int error = WSAStartup(MAKEWORD(2, 2), &data); error != 0) {
    throw EndpointError(SystemMessage("Could not start Windows Sockets", error));
  }
  auto state = std::make_unique<State>();
  // Everything made so far goes again when a later step fails.
  const auto fail = [&state](const std::string& what, int error) {
    if (state->socket != INVALID_SOCKET) {
      closesocket(state->socket);
    }
    if (state->readable != WSA_INVALID_EVENT) {
      WSACloseEvent(state->readable);
    }
    WSACleanup();
    throw EndpointError(SystemMessage(what, error));
  };
  state->socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (state->socket == INVALID_SOCKET) {
    fail("Could not create socket", WSAGetLastError());
  }
  const BOOL on = TRUE;
  const auto option = [&state](int name, const void* value, int size) {
    return setsockopt(state->socket, SOL_SOCKET, name, static_cast<const char*>(value), size);
  };
  // Windows lets a second socket share a port unless the first one claims it exclusively:
  // a second instance must fail to bind.
  if (option(SO_EXCLUSIVEADDRUSE, &on, sizeof on) != 0) {
    fail("Could not claim the port exclusively", WSAGetLastError());
  }
  if (option(SO_BROADCAST, &on, sizeof on) != 0) {
    fail("Could not allow broadcast", WSAGetLastError());
  }
  option(SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  int grantedLength = sizeof state->granted;
  getsockopt(state->socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&state->granted),
             &grantedLength);
  // An ICMP "port unreachable" for an earlier send would otherwise fail the next receive.
  BOOL report = FALSE;
  DWORD returned = 0;
  WSAIoctl(state->socket, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr,
           nullptr);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(port);
  if (bind(state->socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    fail("Could not bind socket to port " + std::to_string(port), WSAGetLastError());
  }
  sockaddr_in bound{};
  int boundLength = sizeof bound;
  if (getsockname(state->socket, reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0) {
    port = ntohs(bound.sin_port);
  }
  state->readable = WSACreateEvent();
  if (state->readable == WSA_INVALID_EVENT ||
      WSAEventSelect(state->socket, state->readable, FD_READ) != 0) {
    fail("Could not create wake-up event", WSAGetLastError());
  }
  state->wake = WSACreateEvent();
  if (state->wake == WSA_INVALID_EVENT) {
    fail("Could not create wake-up event", WSAGetLastError());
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
  // The event selection made the socket non-blocking; a full send buffer is not waited out:
  // datagrams to unresolved addresses hold it for seconds, and the caller must not stall.
  const int sent = sendto(state_->socket, data.data(), static_cast<int>(data.size()), 0,
                          reinterpret_cast<const sockaddr*>(&target), sizeof target);
  if (sent != SOCKET_ERROR) {
    return true;
  }
  const int error = WSAGetLastError();
  if (error == WSAEWOULDBLOCK) {
    return false;
  }
  throw EndpointError(SystemMessage("Could not send", error));
}

bool UdpSocket::WaitReadable() {
  // The wake-up event comes first: when both are set, the lower index is reported.
  const WSAEVENT events[2] = {state_->wake, state_->readable};
  const DWORD which = WSAWaitForMultipleEvents(2, events, FALSE, WSA_INFINITE, FALSE);
  if (which != WSA_WAIT_EVENT_0 + 1) {
    return false;
  }
  WSANETWORKEVENTS happened;
  WSAEnumNetworkEvents(state_->socket, state_->readable, &happened);
  return true;
}

std::size_t UdpSocket::ReceiveQueued(const Sink& sink) {
  State& s = *state_;
  std::size_t handed = 0;
  for (std::size_t i = 0; i < kDatagramsPerRead; ++i) {
    sockaddr_in sender{};
    int senderLength = sizeof sender;
    int received = recvfrom(s.socket, s.buffer.data(), static_cast<int>(s.buffer.size()), 0,
                            reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (received == SOCKET_ERROR) {
      const int error = WSAGetLastError();
      if (error == WSAEMSGSIZE) {
        // Longer than the buffer: the part that fits arrived.
        received = static_cast<int>(s.buffer.size());
      } else if (error == WSAECONNRESET) {
        continue;
      } else {
        break;  // WSAEWOULDBLOCK: the queue is empty; FD_READ signals the next datagram
      }
    }
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &sender.sin_addr, address, sizeof address);
    sink(address, std::string_view(s.buffer.data(), static_cast<std::size_t>(received)));
    ++handed;
  }
  return handed;
}

std::uint32_t UdpSocket::DropsSoFar() const {
  return 0;
}

std::optional<std::size_t> UdpSocket::QueuedBytes() const {
  return std::nullopt;
}

void UdpSocket::Wake() {
  WSASetEvent(state_->wake);
}

void UdpSocket::Close() {
  if (!state_) {
    return;
  }
  closesocket(state_->socket);
  WSACloseEvent(state_->readable);
  WSACloseEvent(state_->wake);
  WSACleanup();
  state_.reset();
}

}  // namespace lanspotter
