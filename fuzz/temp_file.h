#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace lanspotter::fuzz {

// A file of this process's own for targets whose parser reads from a path; removed with the
// object, so that neither a fuzz run nor the corpus replay leaves files behind.
class TempFile {
 public:
  TempFile(const std::string& name, const std::uint8_t* data, std::size_t size)
      : path_("/tmp/lanspotter-fuzz-" + std::to_string(getpid()) + "-" + name) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  ~TempFile() { std::remove(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace lanspotter::fuzz
