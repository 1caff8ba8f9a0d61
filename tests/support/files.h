#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lanspotter::test {

// The whole content of a file, byte for byte; empty when it cannot be read.
std::string ReadAll(const std::filesystem::path& path);
// Replaces the file's content with `content`, byte for byte.
void WriteAll(const std::filesystem::path& path, std::string_view content);

// A fresh, empty directory of the test's own in the system's temporary folder (/tmp), removed
// with all it holds when the object goes, whatever the test did. Its name carries `label` for
// whoever finds one left over.
class TempDir {
 public:
  explicit TempDir(std::string_view label = "test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace lanspotter::test
