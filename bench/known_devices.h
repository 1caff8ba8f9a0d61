#pragma once

#include <string>
#include <vector>

namespace lanspotter::bench {

inline constexpr int kKnownDevices = 1000;

// A device of the benches: its address and a reply with every field filled.
struct BenchDevice {
  std::string address;
  std::string reply;
};

// `count` devices with addresses `prefix`.x.y, x and y counting from 1.
inline std::vector<BenchDevice> MakeDevices(const std::string& prefix, int count = kKnownDevices) {
  std::vector<BenchDevice> devices;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    devices.push_back(
        {prefix + "." + std::to_string(i / 250 + 1) + "." + std::to_string(i % 250 + 1),
         "Receiver,host-" + n + ",x,1.0." + n + ",AA:BB:CC:00:" + n + ",12d 03:04,41.5"});
  }
  return devices;
}

}  // namespace lanspotter::bench
