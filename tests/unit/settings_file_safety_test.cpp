// The settings file as people keep it: behind a symlink, private, damaged, or with something
// else than a file in its place. Real files, FIFOs, directories and device nodes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "config/settings_file.h"
#include "support/bounded.h"
#include "support/files.h"
#include "tests/unit/core_fixture.h"

namespace lanspotter::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr DesktopRect kDesktop{0, 0, 1920, 1080};
constexpr WindowPlacement kCurrent{100, 100, 850, 567, 0};
// Reading or writing a settings file takes milliseconds; a FIFO used to hold it for good.
constexpr auto kHangBound = 5000ms;

unsigned Bits(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class SettingsFileSafety : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    fs::create_directories(dir_ / "LanSpotter");
    path_ = (dir_ / "LanSpotter" / "lanspotter.ini").string();
  }
  // Options that differ from the start values of the five first ones, to see that a read set
  // them and that a write stores what it was given.
  static Settings NonDefaults() {
    return {false, false, false, true, true, true, false, false, true, {}};
  }
  // Whether the last bounded read gave every option its start value; a write after a read
  // stores read_, as the window does.
  bool OptionsAreDefaults() const { return read_ == Settings{}; }

  // ReadSettings and WriteSettingsFile with a bound; false when they did not return in time.
  bool BoundedRead(WindowPlacement& placement) {
    auto result = std::make_shared<StoredSettings>();
    result->settings = NonDefaults();
    const std::string path = path_;
    const bool finished =
        FinishesWithin(kHangBound, [=] { *result = ReadSettings(path, kCurrent, kDesktop); });
    placement = result->placement;
    read_ = result->settings;
    return finished;
  }
  bool BoundedWrite(bool& written) {
    auto result = std::make_shared<bool>(false);
    const std::string path = path_;
    const bool finished = FinishesWithin(kHangBound, [=] {
      *result = WriteSettingsFile(path, NonDefaults(), {5, 6, 700, 500, 0});
    });
    written = *result;
    return finished;
  }

  TempDir dir_{"safety"};
  std::string path_;
  Settings read_;
};

TEST_F(SettingsFileSafety, ASymlinkStaysASymlinkAndItsTargetIsWritten) {
  struct Case {
    const char* name;
    // Makes the link at `path` and returns the file that it leads to.
    std::function<fs::path(const fs::path& dir, const fs::path& path)> link;
    bool targetExists;
  };
  const Case cases[] = {
      {"relative link",
       [](const fs::path& dir, const fs::path& path) {
         fs::create_directories(dir / "dotfiles");
         fs::create_symlink("../dotfiles/lanspotter.ini", path);
         return dir / "dotfiles" / "lanspotter.ini";
       },
       true},
      {"absolute link",
       [](const fs::path& dir, const fs::path& path) {
         fs::create_directories(dir / "dotfiles");
         fs::create_symlink(dir / "dotfiles" / "settings", path);
         return dir / "dotfiles" / "settings";
       },
       true},
      {"link to a link",
       [](const fs::path& dir, const fs::path& path) {
         fs::create_directories(dir / "dotfiles" / "real");
         fs::create_symlink("real/lanspotter.ini", dir / "dotfiles" / "lanspotter.ini");
         fs::create_symlink(dir / "dotfiles" / "lanspotter.ini", path);
         return dir / "dotfiles" / "real" / "lanspotter.ini";
       },
       true},
      {"dangling link",
       [](const fs::path& dir, const fs::path& path) {
         fs::create_directories(dir / "dotfiles");
         fs::create_symlink("../dotfiles/not-yet.ini", path);
         return dir / "dotfiles" / "not-yet.ini";
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "dotfiles");
    fs::remove(path_);
    const fs::path target = c.link(dir_.Path(), path_);
    const fs::path linkTarget = fs::read_symlink(path_);
    if (c.targetExists) {
      WriteAll(target, "[extra]\nkeep=me\n[gui]\nleft=1\n");
    }
    ASSERT_TRUE(WriteSettingsFile(path_, NonDefaults(), {5, 6, 700, 500, 0}));
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(fs::read_symlink(path_), linkTarget);
    const std::string written = ReadAll(target);
    EXPECT_NE(written.find("pos=0"), std::string::npos) << written;
    EXPECT_EQ(written.find("keep=me") != std::string::npos, c.targetExists) << written;
    for (const fs::path& d : {dir_ / "LanSpotter", target.parent_path()}) {
      EXPECT_FALSE(fs::exists(d / "lanspotter.ini.tmp"));
      for (const auto& entry : fs::directory_iterator(d)) {
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
      }
    }
  }
}

TEST_F(SettingsFileSafety, ThePermissionBitsAreKept) {
  struct Case {
    const char* name;
    unsigned bits;
    bool throughLink;
  };
  const Case cases[] = {
      {"private", 0600, false},
      {"group readable", 0640, false},
      {"everyone", 0644, false},
      {"read only for others", 0604, false},
      {"private behind a link", 0600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path_);
    fs::remove(dir_ / "kept.ini");
    const fs::path file = c.throughLink ? dir_ / "kept.ini" : fs::path(path_);
    WriteAll(file, "[gui]\npos=1\n");
    ASSERT_EQ(::chmod(file.c_str(), c.bits), 0);
    if (c.throughLink) {
      fs::create_symlink(file, path_);
    }
    ASSERT_TRUE(WriteSettingsFile(path_, NonDefaults(), {5, 6, 700, 500, 0}));
    EXPECT_EQ(Bits(file), c.bits);
    EXPECT_NE(ReadAll(file).find("move=0"), std::string::npos);
  }
}

TEST_F(SettingsFileSafety, ANewFileGetsTheDefaultBits) {
  const mode_t mask = ::umask(022);
  const bool written = WriteSettingsFile(path_, NonDefaults(), {5, 6, 700, 500, 0});
  ::umask(mask);
  ASSERT_TRUE(written);
  EXPECT_EQ(Bits(path_), 0644u);
}

// Only a regular file is read: something else in its place is logged, the defaults are used,
// and nothing is written over it at close.
TEST_F(SettingsFileSafety, SomethingElseInThePlaceOfTheFileIsNeitherReadNorReplaced) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
    std::function<bool(const std::string& path)> stillThere;
  };
  const Case cases[] = {
      {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       [](const std::string& p) { return fs::is_fifo(p); }},
      {"directory",
       [](const std::string& p) {
         fs::create_directory(p);
         WriteAll(fs::path(p) / "inside", "x");
       },
       [](const std::string& p) { return fs::is_directory(p) && ReadAll(p + "/inside") == "x"; }},
      {"device behind a symlink", [](const std::string& p) { fs::create_symlink("/dev/null", p); },
       [](const std::string& p) {
         return fs::is_symlink(p) && fs::read_symlink(p) == "/dev/null" &&
                fs::is_character_file("/dev/null");
       }},
      {"FIFO behind a symlink",
       [](const std::string& p) {
         ASSERT_EQ(::mkfifo((p + ".fifo").c_str(), 0600), 0);
         fs::create_symlink(p + ".fifo", p);
       },
       [](const std::string& p) { return fs::is_symlink(p) && fs::is_fifo(p + ".fifo"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "LanSpotter");
    fs::create_directories(dir_ / "LanSpotter");
    c.make(path_);
    EventLog().Reset();

    WindowPlacement placement;
    ASSERT_TRUE(BoundedRead(placement)) << "ReadSettings did not return";
    EXPECT_TRUE(OptionsAreDefaults());
    EXPECT_EQ(placement, kCurrent);
    EXPECT_EQ(LogTail(),
              (std::vector<std::string>{"[e] ReadSettings: " + path_ + ": not a regular file"}));

    bool written = true;
    ASSERT_TRUE(BoundedWrite(written)) << "WriteSettingsFile did not return";
    EXPECT_FALSE(written);
    EXPECT_TRUE(c.stillThere(path_));
    EXPECT_FALSE(fs::exists(path_ + ".bak"));
    EXPECT_FALSE(fs::exists(path_ + ".tmp"));
    EXPECT_TRUE(Contains(
        LogTail(), "[e] WriteSettings: " + path_ + ": not a regular file, settings not written"));
  }
}

// A file the INI reader would not keep whole goes to lanspotter.ini.bak, byte for byte and
// with its bits, before the new one is written; what could be read is read and kept.
TEST_F(SettingsFileSafety, ADamagedFileIsKeptAsBackupBeforeItIsReplaced) {
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"a line that is no setting", "[gui]\nleft=33\nmy note about this file\n"},
      {"a section without its bracket", "[gui]\nleft=33\n[table\nColUp=1\n"},
      {"a key missing", "[gui]\nleft=33\n=1\n"},
      {"a NUL byte", std::string("[gui]\nleft=33\nto\0p=5\n", 21)},
      {"cut short", "[gui]\nleft=33\nto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path_);
    fs::remove(path_ + ".bak");
    WriteAll(path_, c.content);
    ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
    EventLog().Reset();

    WindowPlacement placement;
    ASSERT_TRUE(BoundedRead(placement));
    EXPECT_EQ(placement.Left, 33) << "the lines that can be read are read";
    EXPECT_TRUE(Contains(LogTail(), "[e] ReadSettings: " + path_ +
                                        ": lines that are not settings; the file is kept as " +
                                        path_ + ".bak when the settings are written"));

    ASSERT_TRUE(WriteSettingsFile(path_, read_, {5, 6, 700, 500, 0}));
    EXPECT_EQ(ReadAll(path_ + ".bak"), c.content);
    EXPECT_EQ(Bits(path_ + ".bak"), 0600u);
    EXPECT_EQ(Bits(path_), 0600u);
    const std::string written = ReadAll(path_);
    EXPECT_NE(written.find("left=5"), std::string::npos) << written;
    EXPECT_TRUE(IsIniKeptWhole(written)) << written;
    EXPECT_TRUE(Contains(LogTail(), "[i] WriteSettings: " + path_ + " kept as " + path_ + ".bak"));

    // The new file is whole: the next write keeps the backup as it is.
    WriteAll(path_ + ".bak", "older");
    ASSERT_TRUE(WriteSettingsFile(path_, read_, {7, 8, 700, 500, 0}));
    EXPECT_EQ(ReadAll(path_ + ".bak"), "older");
  }
}

TEST_F(SettingsFileSafety, AGoodFileLeavesNoBackup) {
  // With the UTF-8 signature that some editors write first.
  WriteAll(
      path_,
      "\xEF\xBB\xBF; the user's note\n[gui]\n  pos = 1\nleft=3\n\n# another\n[table]\nColUp=1\r\n");
  const StoredSettings read = ReadSettings(path_, kCurrent, kDesktop);
  EXPECT_TRUE(LogTail().empty());
  ASSERT_TRUE(WriteSettingsFile(path_, read.settings, {5, 6, 700, 500, 0}));
  EXPECT_FALSE(fs::exists(path_ + ".bak"));
  EXPECT_TRUE(LogTail().empty());
  const std::string written = ReadAll(path_);
  EXPECT_NE(written.find("; the user's note"), std::string::npos) << written;
  EXPECT_NE(written.find("left=5"), std::string::npos) << written;
}

// A regular file whose reading fails: the defaults are used, and since it can be neither read
// nor linked to for a backup, it is not replaced.
TEST_F(SettingsFileSafety, AFileThatCannotBeReadIsNotReplacedWithoutABackup) {
  // Reading a process's memory from offset 0 fails (nothing is mapped there).
  fs::create_symlink("/proc/self/mem", path_);
  ASSERT_TRUE(fs::is_regular_file(path_));
  WindowPlacement placement;
  ASSERT_TRUE(BoundedRead(placement));
  EXPECT_TRUE(OptionsAreDefaults());
  ASSERT_EQ(LogTail().size(), 1u);
  EXPECT_EQ(LogTail()[0].rfind("[e] ReadSettings: " + path_ + ": ", 0), 0u) << LogTail()[0];

  bool written = true;
  ASSERT_TRUE(BoundedWrite(written));
  EXPECT_FALSE(written);
  EXPECT_TRUE(fs::is_symlink(path_));
  EXPECT_FALSE(fs::exists(path_ + ".bak"));
  EXPECT_EQ(LogTail().back().rfind(
                "[e] WriteSettings: " + path_ + ": cannot be kept as " + path_ + ".bak: ", 0),
            0u)
      << LogTail().back();
}

TEST(IniKeptWhole, TellsWhichFilesTheReaderKeepsWhole) {
  struct Case {
    std::string content;
    bool whole;
  };
  const Case cases[] = {
      {"", true},
      {"\n\r\n  \t\n", true},
      {"[gui]\npos=1\n", true},
      {"[gui] \n  left = -5 \r\n;c\n#c\n", true},
      {"[gui]\nempty=\n", true},
      {"[gui]\npos=1", true},
      {"\xEF\xBB\xBF[gui]\npos=1\n", true},
      {"[gui]\n\xEF\xBB\xBF[table]\n", false},
      {"word\n", false},
      {"[gui\n", false},
      {"=1\n", false},
      {"  =1\n", false},
      {std::string("pos=1\0", 6), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsIniKeptWhole(c.content), c.whole) << "'" << c.content << "'";
  }
}

}  // namespace
}  // namespace lanspotter::test
