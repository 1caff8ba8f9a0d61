// Which program holds a UDP port, as Windows tells it: a port this test binds names this
// program and process; a port nobody holds names none.
// winsock2.h first: the other headers build on it.
#include <winsock2.h>

#include <windows.h>

#include <gtest/gtest.h>

#include "net/port_holder.h"

namespace lanspotter::test {
namespace {

// A UDP socket bound to a free port of 127.0.0.1, closed at the end.
class BoundSocket {
 public:
  BoundSocket() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    socket_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    int length = sizeof address;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // A datagram to itself: Wine hands the socket to this process only once it is used, and
    // names a port's owner only then.
    const char byte = 0;
    sendto(socket_, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    char received = 1;
    recv(socket_, &received, 1, 0);
  }
  ~BoundSocket() {
    Close();
    WSACleanup();
  }
  void Close() {
    if (socket_ != INVALID_SOCKET) {
      closesocket(socket_);
      socket_ = INVALID_SOCKET;
    }
  }
  std::uint16_t Port() const { return port_; }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  std::uint16_t port_ = 0;
};

TEST(PortHolderWin, NamesTheProgramThatHoldsThePortAndNoneForAFreeOne) {
  BoundSocket held;
  ASSERT_NE(held.Port(), 0);
  const std::optional<PortHolder> holder = FindUdpPortHolder(held.Port());
  ASSERT_TRUE(holder.has_value());
  EXPECT_EQ(holder->ProcessId, static_cast<long long>(GetCurrentProcessId()));
  EXPECT_EQ(holder->Program, "core_tests.exe");

  held.Close();
  EXPECT_FALSE(FindUdpPortHolder(held.Port()).has_value());
}

}  // namespace
}  // namespace lanspotter::test
