#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lanspotter::test {

// One UDP socket that sends each datagram from whichever of this host's addresses the caller
// names, as many devices would: on loopback every 127.x.y.z is one of them.
class DeviceSender {
 public:
  DeviceSender();
  ~DeviceSender();
  DeviceSender(const DeviceSender&) = delete;
  DeviceSender& operator=(const DeviceSender&) = delete;

  // Throws std::runtime_error with the system's message when the datagram cannot go out.
  void Send(const std::string& from, const std::string& to, std::uint16_t port,
            std::string_view text) const;

 private:
  int fd_;
};

}  // namespace lanspotter::test
