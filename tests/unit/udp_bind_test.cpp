#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "net/udp_bind.h"

namespace lanspotter::test {
namespace {

// Closes the descriptor when the test is done with it.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) {
      close(fd);
    }
  }
};

int Option(int fd, int name) {
  int value = 0;
  socklen_t length = sizeof value;
  EXPECT_EQ(getsockopt(fd, SOL_SOCKET, name, &value, &length), 0);
  return value;
}

TEST(UdpBind, AFreePortIsChosenAndTheOptionsAreSet) {
  UdpBindRequest request;
  request.address = "127.0.0.1";
  request.broadcast = true;
  request.receiveBuffer = 64 * 1024;
  std::uint16_t port = 0;
  const Fd socket{OpenBoundUdpSocket(request, &port)};
  EXPECT_GT(port, 0);
  EXPECT_NE(Option(socket.fd, SO_BROADCAST), 0);
  EXPECT_EQ(Option(socket.fd, SO_REUSEADDR), 0);
  // Linux reports twice the size asked for.
  EXPECT_GE(Option(socket.fd, SO_RCVBUF), 64 * 1024);

  UdpBindRequest plain;
  const Fd other{OpenBoundUdpSocket(plain)};
  EXPECT_EQ(Option(other.fd, SO_BROADCAST), 0);
}

TEST(UdpBind, ATakenPortFailsUnlessEverySocketShares) {
  UdpBindRequest first;
  first.address = "127.0.0.1";
  std::uint16_t port = 0;
  const Fd taken{OpenBoundUdpSocket(first, &port)};
  UdpBindRequest second = first;
  second.port = port;
  try {
    const Fd again{OpenBoundUdpSocket(second)};
    ADD_FAILURE() << "a second socket got port " << port;
  } catch (const UdpBindError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Could not bind socket to port " + std::to_string(port) + ": Address already in use");
  }

  UdpBindRequest shared = first;
  shared.sharePort = true;
  std::uint16_t sharedPort = 0;
  const Fd one{OpenBoundUdpSocket(shared, &sharedPort)};
  shared.port = sharedPort;
  const Fd two{OpenBoundUdpSocket(shared)};
  EXPECT_GE(two.fd, 0);
}

TEST(UdpBind, ANameIsNoAddress) {
  UdpBindRequest request;
  request.address = "localhost";
  EXPECT_THROW(OpenBoundUdpSocket(request), UdpBindError);
}

}  // namespace
}  // namespace lanspotter::test
