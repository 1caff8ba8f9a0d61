#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace lanspotter::fuzz {

// A file of this process's own for targets whose parser reads from a path.
inline std::string WriteTempFile(const std::string& name, const std::uint8_t* data,
                                 std::size_t size) {
  const std::string path = "/tmp/lanspotter-fuzz-" + std::to_string(getpid()) + "-" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

}  // namespace lanspotter::fuzz
