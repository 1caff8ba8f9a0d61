// The version resource that windres links into the executables, read as the program reads its
// own at start; fixtures beside the test program lack "FileVersion" or any resource.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "diag/program_version.h"

namespace lanspotter::test {
namespace {

std::filesystem::path BesideThisProgram(const std::string& name) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path() / name;
}

VersionInfo ReadFrom(const std::filesystem::path& file) {
  return ReadProgramVersion([&] { return ReadVersionResource(file.string()); });
}

TEST(VersionResourceWin, TheProgramReadsItsOwnFileVersion) {
  const VersionInfo& own = ProgramVersionInfo();
  EXPECT_FALSE(own.VersionInitFailed) << own.VersionErrorText;
  EXPECT_EQ(own.ProgramVersion, "2.0.0.0");
  EXPECT_EQ(own.VersionErrorText, "init failed");
}

TEST(VersionResourceWin, AResourceWithoutFileVersionGivesAnEmptyVersion) {
  const VersionInfo info = ReadFrom(BesideThisProgram("version_fixture_partial.exe"));
  EXPECT_FALSE(info.VersionInitFailed) << info.VersionErrorText;
  EXPECT_EQ(info.ProgramVersion, "");
}

TEST(VersionResourceWin, NoResourceFailsWithTheSystemsMessage) {
  const std::filesystem::path text =
      std::filesystem::temp_directory_path() / "lanspotter-not-a-program.txt";
  std::ofstream(text) << "no program";
  struct Case {
    std::filesystem::path file;
  };
  const Case cases[] = {
      {BesideThisProgram("version_fixture_plain.exe")},
      {text},
      {BesideThisProgram("no-such-file.exe")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    const VersionInfo info = ReadFrom(c.file);
    EXPECT_TRUE(info.VersionInitFailed);
    EXPECT_EQ(info.ProgramVersion, "");
    EXPECT_NE(info.VersionErrorText, "init failed");
    EXPECT_NE(info.VersionErrorText.find(" ("), std::string::npos) << info.VersionErrorText;
  }
  std::filesystem::remove(text);
}

}  // namespace
}  // namespace lanspotter::test
