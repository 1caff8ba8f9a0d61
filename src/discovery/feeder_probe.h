#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/first_match.h"
#include "discovery/receiver.h"

namespace lanspotter {

inline constexpr std::string_view kFeederDeviceType = "Fr24-Receiver";

// Largest page body a feeder may send; a larger one fails the request.
inline constexpr std::size_t kFeederBodyCap = 256 * 1024;

// Ends a running probe from another thread: the request it has open is cut at once, also
// while it connects, and no further request starts.
class ProbeCancel {
 public:
  ProbeCancel() = default;
  ~ProbeCancel();
  ProbeCancel(const ProbeCancel&) = delete;
  ProbeCancel& operator=(const ProbeCancel&) = delete;

  void Cancel();
  bool Canceled() const;

#ifdef _WIN32
  using NativeSocket = std::uintptr_t;  // SOCKET
#else
  using NativeSocket = int;
#endif

  // For the probe, on the thread that makes the request: `socket` belongs to that request until
  // Unwatch. A write after a cancel then fails (EPIPE) rather than raising a signal.
  void Watch(NativeSocket socket);
  void Unwatch();

 private:
  mutable std::mutex mutex_;
  bool canceled_ = false;
  // A duplicate of the request's socket, owned here: the client may close its own at any time,
  // and a number closed there could meanwhile name another thread's socket.
  NativeSocket socket_ = kNoSocket;
  static constexpr NativeSocket kNoSocket = static_cast<NativeSocket>(-1);
};

// Takes the lines of "/status.php": exactly three make `sender` a feeder, with its MAC address
// (line 0) and version (line 1) in `receiver`. Returns whether they did.
bool AcceptStatusLines(const std::vector<std::string>& lines, const std::string& sender,
                       DeviceRecord& receiver);

// Applies the TEMPERATURE, UPTIME and F/W VERSION tests to one line of "/index.php".
void ScanIndexLine(const std::string& line, DeviceRecord& receiver);

// The feeders' HTTP port.
inline constexpr std::uint16_t kFeederHttpPort = 80;

// What a feeder probe reads and records into: parts of the engine, which outlives its probes.
// The sender was judged where its datagram came in (DiscoveryEngine::HandleMessage): an address
// the targets admit and none of this machine's own.
struct FeederProbeParts {
  // Feeder discovery is on; switched on the GUI thread.
  const std::atomic<bool>& enabled;
  DeviceRegistry& registry;
  // kFeederHttpPort, or a test's server.
  const std::atomic<std::uint16_t>& httpPort;
};

// Probes `sender` as a feeder box and merges what it found; logs every failure. With `cancel`,
// another thread can end the probe early; it then logs "probe canceled" as its failure.
void ProbeFeederPage(const FeederProbeParts& parts, const std::string& sender,
                     ProbeCancel* cancel = nullptr);

}  // namespace lanspotter
