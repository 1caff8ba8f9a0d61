#include "config/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "support/files.h"

namespace lanspotter {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::TempDir;
using test::WriteAll;

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (dir_ / "lanspotter.ini").string();
    SetOptions(true, true, true, false, false);
  }

  // The options written; the later ones keep their defaults.
  void SetOptions(bool pos, bool move, bool autoWidth, bool up, bool temp) {
    settings_ = Settings{};
    settings_.rememberPosition = pos;
    settings_.keepOnScreen = move;
    settings_.autoWidth = autoWidth;
    settings_.showUptime = up;
    settings_.showTemperature = temp;
  }

  Settings settings_;
  TempDir dir_{"settings"};
  std::string path_;
};

constexpr DesktopRect kDesktop{0, 0, 1920, 1080};
constexpr WindowPlacement kCurrent{100, 100, 567, 378, 0};

TEST(IniReadRules, Booleans) {
  const struct {
    const char* value;
    std::optional<bool> expected;
  } cases[] = {{"1", true},    {"0", false},       {"1x", true}, {"true", false},
               {"yes", false}, {"", std::nullopt}, {"10", true}, {" 1", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(ParseIniBoolean(c.value), c.expected) << "value '" << c.value << "'";
  }
}

TEST(IniReadRules, Integers) {
  const struct {
    const char* value;
    std::optional<int> expected;
  } cases[] = {{"42", 42},
               {"-1920", -1920},
               {"+7", 7},
               {"0", 0},
               {"", std::nullopt},
               {"12px", std::nullopt},
               {"1.5", std::nullopt},
               {"x", std::nullopt},
               {"99999999999", std::nullopt},
               {"+-3", std::nullopt},
               {"-", std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(ParseIniInteger(c.value), c.expected) << "value '" << c.value << "'";
  }
}

TEST(DesktopSteps, KeepTheWindowOnTheDesktopInFourSteps) {
  const DesktopRect twoScreens{-1280, 0, 3200, 1080};
  const struct {
    WindowPlacement in;
    DesktopRect desktop;
    WindowPlacement expected;
  } cases[] = {
      // Inside: untouched.
      {{100, 100, 600, 400, 0}, kDesktop, {100, 100, 600, 400, 0}},
      // Right edge beyond the desktop: 20 pixels inside it.
      {{1500, 100, 600, 400, 0}, kDesktop, {1300, 100, 600, 400, 0}},
      // Exactly at the right end is not beyond (strict comparison).
      {{1320, 100, 600, 400, 0}, kDesktop, {1320, 100, 600, 400, 0}},
      // Left of the desktop: desktop left + 10.
      {{-50, 100, 600, 400, 0}, kDesktop, {10, 100, 600, 400, 0}},
      // Bottom beyond: up to DT + DH - H - 100.
      {{100, 900, 600, 400, 2}, kDesktop, {100, 580, 600, 400, 2}},
      // Above: desktop top + 10.
      {{100, -30, 600, 400, 0}, kDesktop, {100, 10, 600, 400, 0}},
      // Wider than the desktop: step 1 pushes it left, step 2 back to left + 10.
      {{0, 0, 2000, 400, 0}, kDesktop, {10, 0, 2000, 400, 0}},
      // Taller than the desktop: step 3 pushes it up, step 4 back to top + 10.
      {{0, 0, 600, 1200, 0}, kDesktop, {0, 10, 600, 1200, 0}},
      // A monitor left of the primary one keeps negative positions.
      {{-1000, 50, 600, 400, 0}, twoScreens, {-1000, 50, 600, 400, 0}},
      {{-1400, 50, 600, 400, 0}, twoScreens, {-1270, 50, 600, 400, 0}},
  };
  for (const auto& c : cases) {
    const WindowPlacement out = KeepOnDesktop(c.in, c.desktop);
    EXPECT_EQ(out, c.expected) << "from " << c.in.Left << "," << c.in.Top << " " << c.in.Width
                               << "x" << c.in.Height << " got " << out.Left << "," << out.Top;
  }
}

TEST_F(SettingsFileTest, MissingFileGivesDefaultsAndStillKeepsTheWindowOnTheDesktop) {
  const WindowPlacement offside{2000, 100, 567, 378, 0};
  const StoredSettings read = ReadSettings(path_, offside, kDesktop);
  EXPECT_TRUE(read.settings == Settings{});
  EXPECT_TRUE(read.settings.rememberPosition);
  EXPECT_TRUE(read.settings.keepOnScreen);
  EXPECT_TRUE(read.settings.autoWidth);
  EXPECT_FALSE(read.settings.showUptime);
  EXPECT_FALSE(read.settings.showTemperature);
  EXPECT_EQ(read.placement, (WindowPlacement{1920 - 567 - 20, 100, 567, 378, 0}));
}

TEST_F(SettingsFileTest, ReadsStoredValuesByTheReadRules) {
  WriteAll(path_,
           "[gui]\npos=1\nleft=30\ntop=40\nheight=500\nwidth=700\nstate=2\nmove=0\n"
           "AutoWidth=false\n[table]\nColUp=true\nColTemp=1x\n");
  const StoredSettings read = ReadSettings(path_, kCurrent, kDesktop);
  EXPECT_EQ(read.placement, (WindowPlacement{30, 40, 700, 500, 2}));
  EXPECT_TRUE(read.settings.rememberPosition);
  EXPECT_FALSE(read.settings.keepOnScreen);
  EXPECT_FALSE(read.settings.autoWidth);
  EXPECT_FALSE(read.settings.showUptime) << "\"true\" does not begin with 1";
  EXPECT_TRUE(read.settings.showTemperature) << "\"1x\" begins with 1";
}

TEST_F(SettingsFileTest, BadNumbersAndPosOffKeepTheCurrentPlacement) {
  WriteAll(path_, "[gui]\nleft=abc\ntop=\nwidth=12.5\nheight=300\n");
  EXPECT_EQ(ReadSettings(path_, kCurrent, kDesktop).placement,
            (WindowPlacement{100, 100, 567, 300, 0}));

  WriteAll(path_, "[gui]\npos=0\nleft=5\ntop=5\nstate=2\nmove=1\n");
  const WindowPlacement offside{-40, 100, 567, 378, 1};
  const StoredSettings read = ReadSettings(path_, offside, kDesktop);
  EXPECT_EQ(read.placement, (WindowPlacement{10, 100, 567, 378, 1}))
      << "pos=0: stored placement ignored, desktop steps still run";
  EXPECT_FALSE(read.settings.rememberPosition);
}

// SimpleIni puts two empty lines between sections.
TEST_F(SettingsFileTest, FileWrittenFromScratchHasTheKeysInOrder) {
  SetOptions(true, false, true, true, false);
  ASSERT_TRUE(WriteSettingsFile(path_, settings_, {-10, 20, 300, 400, 1}));
  EXPECT_EQ(ReadAll(path_),
            "[gui]\npos=1\nleft=-10\ntop=20\nheight=400\nwidth=300\nstate=1\nmove=0\n"
            "AutoWidth=1\n\n\n[table]\nColUp=1\nColTemp=0\n");
  EXPECT_FALSE(fs::exists(path_ + ".tmp"));
}

TEST_F(SettingsFileTest, PosOffWritesNoPlacementAndKeepsTheStoredOne) {
  WriteAll(path_, "[gui]\npos=1\nleft=11\ntop=22\nheight=333\nwidth=444\nstate=0\n");
  SetOptions(false, true, true, false, false);
  ASSERT_TRUE(WriteSettingsFile(path_, settings_, {1, 2, 3, 4, 2}));
  EXPECT_EQ(ReadAll(path_),
            "[gui]\npos=0\nleft=11\ntop=22\nheight=333\nwidth=444\nstate=0\nmove=1\n"
            "AutoWidth=1\n\n\n[table]\nColUp=0\nColTemp=0\n");
}

TEST_F(SettingsFileTest, AKeptPositionLeavesLeftAndTopAsTheFileHasThem) {
  const struct {
    std::string before;
    std::string after;
  } cases[] = {
      {"[gui]\npos=1\nleft=40\ntop=60\nheight=420\nwidth=700\nstate=0\n",
       "[gui]\npos=1\nleft=40\ntop=60\nheight=500\nwidth=640\nstate=2\nmove=1\nAutoWidth=1\n"},
      // Never stored: none is made up.
      {"", "[gui]\npos=1\nheight=500\nwidth=640\nstate=2\nmove=1\nAutoWidth=1\n"},
      {"[gui]\ntop=-7\n",
       "[gui]\ntop=-7\npos=1\nheight=500\nwidth=640\nstate=2\nmove=1\n"
       "AutoWidth=1\n"},
  };
  for (const auto& c : cases) {
    WriteAll(path_, c.before);
    SetOptions(true, true, true, false, false);
    ASSERT_TRUE(WriteSettingsFile(path_, settings_, {50, 50, 640, 500, 2}, StoredPosition::Kept));
    EXPECT_EQ(ReadAll(path_), c.after + "\n\n[table]\nColUp=0\nColTemp=0\n") << c.before;
  }
}

TEST_F(SettingsFileTest, ExistingKeysKeepTheirPlacesAndUnknownContentStays) {
  WriteAll(path_,
           "[extra]\nkeep=me\n\n[table]\nColTemp=1\nWidthHint=7\n\n[gui]\nAutoWidth=0\n"
           "state=0\ncustom=x\npos=1\n");
  SetOptions(true, true, true, true, false);
  ASSERT_TRUE(WriteSettingsFile(path_, settings_, {5, 6, 7, 8, 0}));
  EXPECT_EQ(ReadAll(path_),
            "[extra]\nkeep=me\n\n\n[table]\nColTemp=0\nWidthHint=7\nColUp=1\n\n\n[gui]\n"
            "AutoWidth=1\nstate=0\ncustom=x\npos=1\nleft=5\ntop=6\nheight=8\nwidth=7\nmove=1\n");
}

TEST_F(SettingsFileTest, RoundTripRestoresOptionsAndPlacement) {
  SetOptions(true, false, false, true, true);
  const WindowPlacement stored{-300, 45, 640, 480, 2};
  ASSERT_TRUE(WriteSettingsFile(path_, settings_, stored));
  const StoredSettings read = ReadSettings(path_, kCurrent, kDesktop);
  EXPECT_EQ(read.placement, stored);
  EXPECT_TRUE(read.settings == settings_);
  EXPECT_TRUE(read.settings.rememberPosition);
  EXPECT_FALSE(read.settings.keepOnScreen);
  EXPECT_FALSE(read.settings.autoWidth);
  EXPECT_TRUE(read.settings.showUptime);
  EXPECT_TRUE(read.settings.showTemperature);
}

TEST_F(SettingsFileTest, UnreadSettingsAreNeverWrittenOverTheStoredOnes) {
  const ConfigDirs dirs{(dir_ / "base").string() + "/", (dir_ / "base" / "LanSpotter").string()};
  fs::create_directories(dirs.ConfigDir);
  const std::string path = SettingsFilePath(dirs);
  const std::string stored = "[gui]\npos=1\nleft=1\n\n[table]\nColUp=1\n";
  WriteAll(path, stored);

  EXPECT_FALSE(WriteSettings(dirs, settings_, {9, 9, 9, 9, 0}, /*settingsWereRead=*/false));
  EXPECT_EQ(ReadAll(path), stored);

  EXPECT_TRUE(WriteSettings(dirs, settings_, {9, 9, 9, 9, 0}, /*settingsWereRead=*/true));
  EXPECT_NE(ReadAll(path), stored);
}

// The update check at start and the device notifications: read with their defaults (check on,
// notify off) from files that do not have them; written once they differ from the default or
// the file has them, so that an untouched file stays as it was.
TEST_F(SettingsFileTest, LaterOptionsKeepUntouchedFilesAsTheyWere) {
  // What WriteSettingsFile stores of the placement and the first options.
  const std::string options =
      "pos=1\nleft=1\ntop=2\nheight=4\nwidth=3\nstate=0\nmove=1\nAutoWidth=1\n";
  const struct {
    std::string before;
    bool checkRead;
    bool notifyRead;
    bool checkWritten;
    bool notifyWritten;
    std::string gui;  // the [gui] section written
  } cases[] = {
      {"", true, false, true, false, options},
      {"[gui]\nCheckUpdate=\nNotify=\n", true, false, true, false,
       "CheckUpdate=1\nNotify=0\n" + options},
      {"[gui]\nCheckUpdate=0\nNotify=1\n", false, true, false, true,
       "CheckUpdate=0\nNotify=1\n" + options},
      {"", true, false, false, true, options + "CheckUpdate=0\nNotify=1\n"},
      {"[gui]\nCheckUpdate=0\n", false, false, true, false, "CheckUpdate=1\n" + options},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    const auto restore = [&] {
      fs::remove(path_);
      if (!c.before.empty()) {
        WriteAll(path_, c.before);
      }
    };
    restore();
    const Settings read = ReadSettings(path_, kCurrent, kDesktop).settings;
    EXPECT_EQ(read.checkForUpdate, c.checkRead);
    EXPECT_EQ(read.notify, c.notifyRead);

    restore();
    SetOptions(true, true, true, false, false);
    settings_.checkForUpdate = c.checkWritten;
    settings_.notify = c.notifyWritten;
    ASSERT_TRUE(WriteSettingsFile(path_, settings_, {1, 2, 3, 4, 0}));
    EXPECT_EQ(ReadAll(path_), "[gui]\n" + c.gui + "\n\n[table]\nColUp=0\nColTemp=0\n");
  }
}

// Keeping silent devices lives with the table's options: off unless the file says 1, and
// written only once it is on or the file has it.
TEST_F(SettingsFileTest, KeepSilentIsATableOptionOffByDefault) {
  const std::string placement =
      "[gui]\npos=1\nleft=1\ntop=2\nheight=4\nwidth=3\nstate=0\nmove=1\nAutoWidth=1\n";
  const struct {
    std::string before;
    bool read;
    bool written;
    std::string table;  // the [table] section written
  } cases[] = {
      {"", false, false, "ColUp=0\nColTemp=0\n"},
      {"[table]\nKeepSilent=1\n", true, true, "KeepSilent=1\nColUp=0\nColTemp=0\n"},
      {"[table]\nKeepSilent=0\n", false, false, "KeepSilent=0\nColUp=0\nColTemp=0\n"},
      {"", false, true, "ColUp=0\nColTemp=0\nKeepSilent=1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    const auto restore = [&] {
      fs::remove(path_);
      if (!c.before.empty()) {
        WriteAll(path_, c.before);
      }
    };
    restore();
    EXPECT_EQ(ReadSettings(path_, kCurrent, kDesktop).settings.keepSilent, c.read);

    restore();
    SetOptions(true, true, true, false, false);
    settings_.keepSilent = c.written;
    ASSERT_TRUE(WriteSettingsFile(path_, settings_, {1, 2, 3, 4, 0}));
    const std::string written = ReadAll(path_);
    EXPECT_NE(written.find("[table]\n" + c.table), std::string::npos) << written;
    EXPECT_NE(written.find(placement), std::string::npos) << written;
  }
}

// Keeping a history is on unless the file says 0, and written only once it is off or the file
// has it, in a section of its own.
TEST_F(SettingsFileTest, KeepHistoryIsOnByDefault) {
  const struct {
    std::string before;
    bool read;
    bool written;
    std::string history;  // the [history] section written, empty for none
  } cases[] = {
      {"", true, true, ""},
      {"[history]\nKeep=0\n", false, false, "[history]\nKeep=0\n"},
      {"[history]\nKeep=1\n", true, true, "[history]\nKeep=1\n"},
      {"", true, false, "[history]\nKeep=0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before + (c.written ? " on" : " off"));
    const auto restore = [&] {
      fs::remove(path_);
      if (!c.before.empty()) {
        WriteAll(path_, c.before);
      }
    };
    restore();
    EXPECT_EQ(ReadSettings(path_, kCurrent, kDesktop).settings.keepHistory, c.read);

    restore();
    SetOptions(true, true, true, false, false);
    settings_.keepHistory = c.written;
    ASSERT_TRUE(WriteSettingsFile(path_, settings_, {1, 2, 3, 4, 0}));
    const std::string written = ReadAll(path_);
    if (c.history.empty()) {
      EXPECT_EQ(written.find("[history]"), std::string::npos) << written;
    } else {
      EXPECT_NE(written.find(c.history), std::string::npos) << written;
    }
  }
}

// The folder of the last saved list: written once there is one; a name that would break its
// line (a line break in it, from a file or from a folder so named) is neither read nor written.
TEST_F(SettingsFileTest, TheLastSaveFolderIsKeptWhenItFitsOnItsLine) {
  const struct {
    std::string before;
    std::string read;
    std::string written;
    bool inFile;
  } cases[] = {
      {"", "", "", false},
      {"[gui]\nSaveFolder=/home/ann/Lists\n", "/home/ann/Lists", "/home/ann/Lists", true},
      {"", "", "C:\\Users\\Ann\\Lists wired", true},
      {"", "", "/tmp/a\nleft=9", false},
      {"[gui]\nSaveFolder=/tmp/a\tb\n", "", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before + " | " + c.written);
    fs::remove(path_);
    if (!c.before.empty()) {
      WriteAll(path_, c.before);
    }
    EXPECT_EQ(ReadSettings(path_, kCurrent, kDesktop).settings.saveFolder, c.read);
    settings_.saveFolder = c.written;
    ASSERT_TRUE(WriteSettingsFile(path_, settings_, {1, 2, 3, 4, 0}));
    const std::string written = ReadAll(path_);
    EXPECT_EQ(written.find("SaveFolder=") != std::string::npos, c.inFile) << written;
    EXPECT_EQ(written.find("left=9"), std::string::npos) << written;
    if (!c.written.empty() && c.inFile) {
      EXPECT_EQ(ReadSettings(path_, kCurrent, kDesktop).settings.saveFolder, c.written);
    }
  }
}

TEST_F(SettingsFileTest, WriteCreatesBothDirectoriesOneLevelEach) {
  const ConfigDirs fresh{(dir_ / "base").string() + "/", (dir_ / "base" / "LanSpotter").string()};
  ASSERT_TRUE(WriteSettings(fresh, settings_, kCurrent, true));
  EXPECT_TRUE(fs::exists(SettingsFilePath(fresh)));

  // The base is only ever created one level deep: a missing parent means no file.
  const ConfigDirs deep{(dir_ / "no" / "such").string() + "/",
                        (dir_ / "no" / "such" / "LanSpotter").string()};
  EXPECT_FALSE(WriteSettings(deep, settings_, kCurrent, true));
  EXPECT_FALSE(fs::exists(dir_ / "no"));
}

}  // namespace
}  // namespace lanspotter
