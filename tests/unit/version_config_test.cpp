#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "config/config_dir.h"
#include "config/interfaces_file.h"
#include "diag/program_version.h"
#include "support/files.h"
#include "tests/unit/core_fixture.h"

namespace lanspotter::test {
namespace {

TEST(ProgramVersion, ComesFromTheFileVersionEntry) {
  struct Case {
    const char* name;
    std::function<VersionResource()> reader;
    VersionInfo expected;
  };
  const Case cases[] = {
      {"present",
       [] {
         return VersionResource{{"ProductName", "x"}, {"fileversion", "2.1-rc"}};
       },
       {"2.1-rc", false, "init failed"}},
      {"absent",
       [] {
         return VersionResource{{"ProductName", "x"}};
       },
       {"", false, "init failed"}},
      {"unreadable",
       []() -> VersionResource { throw std::runtime_error("no version resource"); },
       {"", true, "no version resource"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VersionInfo info = ReadProgramVersion(c.reader);
    EXPECT_EQ(info.ProgramVersion, c.expected.ProgramVersion);
    EXPECT_EQ(info.VersionInitFailed, c.expected.VersionInitFailed);
    EXPECT_EQ(info.VersionErrorText, c.expected.VersionErrorText);
  }
  EXPECT_EQ(ProgramVersionInfo().ProgramVersion, LANSPOTTER_PROJECT_VERSION);
}

#ifdef _WIN32
TEST(ConfigDirs, AreTheLocalApplicationDataFolder) {
  struct Case {
    const char *folder, *base;
  };
  const Case cases[] = {
      {"C:\\Users\\u\\AppData\\Local", "C:\\Users\\u\\AppData\\Local\\"},
      {"C:\\Users\\u\\AppData\\Local\\", "C:\\Users\\u\\AppData\\Local\\"},
  };
  for (const Case& c : cases) {
    const ConfigDirs dirs = ComputeConfigDirs(c.folder);
    EXPECT_EQ(dirs.ConfigBaseDir, c.base);
    EXPECT_EQ(dirs.ConfigDir, std::string(c.base) + "LanSpotter");
  }
  // This user's folder, as the system tells it.
  const ConfigDirs& own = ConfigDirectories();
  std::string lower = own.ConfigBaseDir;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  EXPECT_NE(lower.find("\\appdata\\local\\"), std::string::npos) << own.ConfigBaseDir;
  EXPECT_EQ(lower.back(), '\\');
  EXPECT_EQ(own.ConfigDir, own.ConfigBaseDir + "LanSpotter");
  EXPECT_EQ(JoinPath(own.ConfigDir, "lanspotter.ini"), own.ConfigDir + "\\lanspotter.ini");
}
#else
TEST(ConfigDirs, FollowTheXdgRules) {
  struct Case {
    const char *xdg, *home, *base;
  };
  const Case cases[] = {
      {"/x/conf", "/home/u", "/x/conf/"},
      {"/x/conf/", "/home/u", "/x/conf/"},
      {nullptr, "/home/u", "/home/u/.config/"},
      {"", "/home/u", "/home/u/.config/"},
      {"relative/path", "/home/u", "/home/u/.config/"},
  };
  for (const Case& c : cases) {
    const ConfigDirs dirs = ComputeConfigDirs(c.xdg, c.home);
    EXPECT_EQ(dirs.ConfigBaseDir, c.base);
    EXPECT_EQ(dirs.ConfigDir, std::string(c.base) + "LanSpotter");
  }
}
#endif

TEST(InterfacesLine, SplitsAtTheFirstEquals) {
  using Pair = std::pair<std::string, std::string>;
  EXPECT_EQ(SplitInterfacesLine("10.0.0.7=10.0.0.255"), (Pair{"10.0.0.7", "10.0.0.255"}));
  EXPECT_EQ(SplitInterfacesLine("a=b=c"), (Pair{"a", "b=c"}));
  EXPECT_EQ(SplitInterfacesLine("10.0.0.255"), (Pair{"", "10.0.0.255"}));
  EXPECT_EQ(SplitInterfacesLine(""), (Pair{"", ""}));
}

class InterfacesFileTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    path_ = dir_ / "interfaces";
  }
  TempDir dir_{"if"};
  std::filesystem::path path_;
};

TEST_F(InterfacesFileTest, AddsAndLogsEveryLine) {
  std::ofstream(path_, std::ios::binary)
      << "10.0.0.7=10.0.0.255\r\n10.0.0.5=10.9.9.255\n\nlonely\rx=127.0.0.1\r\n";
  BroadcastTargetList list;
  list.AddTarget("10.0.0.5", "10.0.0.255");
  ReadInterfacesFile(path_.string(), list);
  EXPECT_EQ(list.Entries(),
            (std::vector<std::string>{"10.0.0.5=10.0.0.255", "10.0.0.7=10.0.0.255", "=lonely"}));
  EXPECT_EQ(LogTail(), (std::vector<std::string>{
                           "[b] ReadInterfacesFile: 10.0.0.7 -> 10.0.0.255",
                           "[b] ReadInterfacesFile: 10.0.0.5 -> 10.9.9.255",
                           "[b] ReadInterfacesFile:  -> ",
                           "[b] ReadInterfacesFile:  -> lonely",
                           "[b] ReadInterfacesFile: x -> 127.0.0.1",
                           "[w] ReadInterfacesFile: 1 line names no IPv4 address after \"=\" "
                           "(first: line 4); no PING can go there",
                       }));
}

// Values are checked as they are read: one warning however many lines are wrong.
TEST_F(InterfacesFileTest, WarnsOnceOfTheValuesThatAreNoAddress) {
  struct Case {
    std::string content;
    std::string warning;  // empty: none
  };
  const Case cases[] = {
      {"10.0.0.7=10.0.0.255\n192.168.1.255\n\n", ""},
      {"a=0.0.0.0\nb=255.255.255.255\n", ""},
      {"a=gateway\n", "1 line names no IPv4 address after \"=\" (first: line 1)"},
      {"a=10.0.0.255\nb=10.0.0\nc=10.0.0.256\nd=010.0.0.1\ne= 10.0.0.1\nf=10.0.0.1.\n",
       "5 lines name no IPv4 address after \"=\" (first: line 2)"},
      {"\n\nx=\n", "1 line names no IPv4 address after \"=\" (first: line 3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    EventLog().Reset();
    std::ofstream(path_, std::ios::binary) << c.content;
    BroadcastTargetList list;
    ReadInterfacesFile(path_.string(), list);
    std::vector<std::string> warnings;
    for (const std::string& line : LogTail()) {
      if (line.rfind("[w] ", 0) == 0) {
        warnings.push_back(line);
      }
    }
    if (c.warning.empty()) {
      EXPECT_TRUE(warnings.empty()) << warnings.front();
    } else {
      EXPECT_EQ(warnings, (std::vector<std::string>{"[w] ReadInterfacesFile: " + c.warning +
                                                    "; no PING can go there"}));
    }
  }
}

TEST_F(InterfacesFileTest, AMissingFileDoesNothing) {
  BroadcastTargetList list;
  ReadInterfacesFile(path_.string(), list);
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_TRUE(LogTail().empty());
}

}  // namespace
}  // namespace lanspotter::test
