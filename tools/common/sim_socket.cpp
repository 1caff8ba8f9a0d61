#include "tools/common/sim_socket.h"

#include <poll.h>
#include <sys/socket.h>

#include <cstring>

namespace lanspotter::sim {

bool SendFrom(int fd, const in_addr& from, const sockaddr_in& to, std::string_view data) {
  iovec iov{const_cast<char*>(data.data()), data.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr message{};
  message.msg_name = const_cast<sockaddr_in*>(&to);
  message.msg_namelen = sizeof to;
  message.msg_iov = &iov;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = IPPROTO_IP;
  header->cmsg_type = IP_PKTINFO;
  header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo info{};
  info.ipi_spec_dst = from;
  std::memcpy(CMSG_DATA(header), &info, sizeof info);
  return sendmsg(fd, &message, 0) >= 0;
}

std::optional<sockaddr_in> ReceivePing(int fd, std::chrono::milliseconds wait) {
  pollfd pfd{fd, POLLIN, 0};
  if (poll(&pfd, 1, static_cast<int>(wait.count())) <= 0) {
    return std::nullopt;
  }
  char buffer[2048];
  sockaddr_in sender{};
  socklen_t length = sizeof sender;
  const ssize_t n =
      recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &length);
  if (n != 4 || std::memcmp(buffer, "PING", 4) != 0) {
    return std::nullopt;
  }
  return sender;
}

std::optional<ReceivedPing> ReceivePingTo(int fd, std::chrono::milliseconds wait) {
  pollfd pfd{fd, POLLIN, 0};
  if (poll(&pfd, 1, static_cast<int>(wait.count())) <= 0) {
    return std::nullopt;
  }
  char buffer[2048];
  ReceivedPing ping;
  iovec iov{buffer, sizeof buffer};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr message{};
  message.msg_name = &ping.sender;
  message.msg_namelen = sizeof ping.sender;
  message.msg_iov = &iov;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t n = recvmsg(fd, &message, 0);
  if (n != 4 || std::memcmp(buffer, "PING", 4) != 0) {
    return std::nullopt;
  }
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      in_pktinfo info{};
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      ping.destination = info.ipi_addr;
    }
  }
  return ping;
}

}  // namespace lanspotter::sim
