// The settings file's reading and replacing on Windows, on real files in the temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "config/file_access.h"

namespace lanspotter::test {
namespace {

namespace fs = std::filesystem;

class FileAccessWin : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / "lanspotter-file-access";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  static std::string Content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  fs::path dir_;
};

TEST_F(FileAccessWin, ReadsOnlyRegularFilesUpToTheLimit) {
  std::ofstream(Path("a.ini"), std::ios::binary) << "[gui]\r\npos=1\r\n";
  struct Case {
    std::string path;
    std::size_t limit;
    FileReadStatus status;
    std::string content;
    bool truncated;
  };
  const Case cases[] = {
      {Path("a.ini"), 100, FileReadStatus::Read, "[gui]\r\npos=1\r\n", false},
      {Path("a.ini"), 5, FileReadStatus::Read, "[gui]", true},
      {Path("missing.ini"), 100, FileReadStatus::Missing, "", false},
      {Path("no-folder\\x.ini"), 100, FileReadStatus::Missing, "", false},
      {dir_.string(), 100, FileReadStatus::NotRegular, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const FileRead read = ReadRegularFile(c.path, c.limit);
    EXPECT_EQ(read.Status, c.status) << read.Error;
    EXPECT_EQ(read.Content, c.content);
    EXPECT_EQ(read.Truncated, c.truncated);
  }
}

TEST_F(FileAccessWin, ReplacesAFileWholeAndLeavesNoTemporaryFile) {
  std::string error;
  ASSERT_TRUE(ReplaceFileAtomically(Path("s.ini"), "first", error)) << error;
  EXPECT_EQ(Content(Path("s.ini")), "first");
  // Over an existing file, and over a leftover temporary file of an interrupted write.
  std::ofstream(Path("s.ini.tmp")) << "leftover";
  ASSERT_TRUE(ReplaceFileAtomically(Path("s.ini"), "second", error)) << error;
  EXPECT_EQ(Content(Path("s.ini")), "second");
  EXPECT_FALSE(fs::exists(Path("s.ini.tmp")));
  EXPECT_FALSE(ReplaceFileAtomically(dir_.string(), "x", error));
  EXPECT_EQ(error, "not a regular file");
}

TEST_F(FileAccessWin, KeepsABackupReplacingAnOlderOne) {
  std::ofstream(Path("s.ini"), std::ios::binary) << "damaged";
  std::ofstream(Path("s.ini.bak"), std::ios::binary) << "older";
  const FileRead read = ReadRegularFile(Path("s.ini"));
  std::string error;
  ASSERT_TRUE(KeepAsBackup(Path("s.ini"), Path("s.ini.bak"), read, error)) << error;
  EXPECT_EQ(Content(Path("s.ini.bak")), "damaged");
  std::string replaceError;
  ASSERT_TRUE(ReplaceFileAtomically(Path("s.ini"), "new", replaceError)) << replaceError;
  EXPECT_EQ(Content(Path("s.ini.bak")), "damaged");
}

}  // namespace
}  // namespace lanspotter::test
