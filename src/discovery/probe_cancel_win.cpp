// Canceling a feeder probe on Windows: the request's socket is duplicated with
// WSADuplicateSocket, so that shutting the duplicate down wakes the client wherever it waits,
// and no socket number that the client has closed meanwhile is ever touched.
#include <winsock2.h>

#include "discovery/feeder_probe.h"

namespace lanspotter {

namespace {

SOCKET Duplicate(SOCKET socket) {
  WSAPROTOCOL_INFOA info{};
  if (WSADuplicateSocketA(socket, GetCurrentProcessId(), &info) != 0) {
    return INVALID_SOCKET;
  }
  return WSASocketA(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0, 0);
}

}  // namespace

ProbeCancel::~ProbeCancel() {
  Unwatch();
}

void ProbeCancel::Cancel() {
  std::lock_guard lock(mutex_);
  canceled_ = true;
  if (socket_ != kNoSocket) {
    shutdown(static_cast<SOCKET>(socket_), SD_BOTH);
  }
}

bool ProbeCancel::Canceled() const {
  std::lock_guard lock(mutex_);
  return canceled_;
}

void ProbeCancel::Watch(NativeSocket socket) {
  std::lock_guard lock(mutex_);
  if (socket_ != kNoSocket) {
    closesocket(static_cast<SOCKET>(socket_));
    socket_ = kNoSocket;
  }
  if (canceled_) {
    // Canceled between the probe's last look and this request's start: end it before it begins.
    shutdown(static_cast<SOCKET>(socket), SD_BOTH);
    return;
  }
  const SOCKET copy = Duplicate(static_cast<SOCKET>(socket));
  socket_ = copy == INVALID_SOCKET ? kNoSocket : static_cast<NativeSocket>(copy);
}

void ProbeCancel::Unwatch() {
  std::lock_guard lock(mutex_);
  if (socket_ != kNoSocket) {
    closesocket(static_cast<SOCKET>(socket_));
    socket_ = kNoSocket;
  }
}

}  // namespace lanspotter
