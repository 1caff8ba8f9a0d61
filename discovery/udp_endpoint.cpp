#include "discovery/udp_endpoint.h"

#include <utility>

namespace lanspotter {

UdpEndpoint::UdpEndpoint(std::uint16_t port) : port_(port) {}

UdpEndpoint::~UdpEndpoint() {
  Stop();
}

void UdpEndpoint::Activate(Handler handler, std::function<void()> onStop) {
  if (socket_.IsOpen()) {
    return;
  }
  port_ = socket_.Open(port_);
  handler_ = std::move(handler);
  onStop_ = std::move(onStop);
  listener_ = std::thread([this] { Listen(); });
}

void UdpEndpoint::Listen() {
  // Stop has priority over a queue that never runs dry: it is checked between batches.
  const UdpSocket::Sink sink = [this](const std::string& sender, std::string_view bytes) {
    if (handler_) {
      handler_(sender, bytes);
    }
  };
  while (socket_.WaitReadable()) {
    socket_.ReceiveQueued(sink);
  }
}

void UdpEndpoint::Send(const std::string& host, std::uint16_t port, std::string_view data) {
  if (!socket_.IsOpen()) {
    throw EndpointError("Endpoint is not open");
  }
  socket_.SendTo(host, port, data);
}

void UdpEndpoint::Stop() {
  if (!socket_.IsOpen()) {
    return;
  }
  socket_.Wake();
  if (listener_.joinable()) {
    listener_.join();
  }
  socket_.Close();
  if (onStop_) {
    std::exchange(onStop_, {})();
  }
}

}  // namespace lanspotter
