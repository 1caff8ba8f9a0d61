#include "config/settings_file.h"

// Texts are kept as bytes; no wide-character converter is needed.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "config/file_access.h"
#include "diag/event_log.h"

namespace lanspotter {

namespace {

constexpr const char* kGui = "gui";
constexpr const char* kTable = "table";
constexpr const char* kHistory = "history";
constexpr std::string_view kReadTag = "ReadSettings";
constexpr std::string_view kWriteTag = "WriteSettings";

std::string BackupPath(const std::string& path) {
  return path + ".bak";
}

// The UTF-8 signature that some editors put first, which the INI reader passes over.
std::string_view WithoutSignature(std::string_view content) {
  constexpr std::string_view kSignature = "\xEF\xBB\xBF";
  if (content.substr(0, kSignature.size()) == kSignature) {
    content.remove_prefix(kSignature.size());
  }
  return content;
}

// A settings line as the INI reader takes it: blank, comment, "[section]", or key=value.
bool IsKeptLine(std::string_view line) {
  const auto start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    return true;
  }
  line.remove_prefix(start);
  switch (line.front()) {
    case ';':
    case '#':
      return true;
    case '[':
      return line.find(']') != std::string_view::npos;
    case '=':
      return false;
    default:
      return line.find('=') != std::string_view::npos;
  }
}

bool ReadBoolean(const CSimpleIniA& ini, const char* section, const char* key, bool fallback) {
  return ParseIniBoolean(ini.GetValue(section, key, "")).value_or(fallback);
}

int ReadInteger(const CSimpleIniA& ini, const char* section, const char* key, int fallback) {
  return ParseIniInteger(ini.GetValue(section, key, "")).value_or(fallback);
}

void WriteBoolean(CSimpleIniA& ini, const char* section, const char* key, bool value) {
  ini.SetValue(section, key, value ? "1" : "0");
}

// An option added later is written once it differs from its default or the file has it, so
// that the files of users who never touched it stay as they were.
void WriteLaterBoolean(CSimpleIniA& ini, const char* section, const char* key, bool value,
                       bool defaultValue) {
  if (value != defaultValue || ini.GetValue(section, key) != nullptr) {
    WriteBoolean(ini, section, key, value);
  }
}

// A folder name fits a settings line when it holds no control character: a line break would
// end the value and start a line of its own.
bool IsStorableFolder(std::string_view folder) {
  return !folder.empty() && std::none_of(folder.begin(), folder.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

std::string ReadFolder(const CSimpleIniA& ini, const char* section, const char* key) {
  const char* value = ini.GetValue(section, key);
  return value != nullptr && IsStorableFolder(value) ? value : "";
}

void WriteInteger(CSimpleIniA& ini, const char* section, const char* key, int value) {
  ini.SetValue(section, key, std::to_string(value).c_str());
}

// The layout keys, in the section of the placement.
constexpr const char* kColumnWidths = "ColumnWidths";
constexpr const char* kColumnOrder = "ColumnOrder";
constexpr const char* kSortColumn = "SortColumn";
constexpr const char* kSortOrder = "SortOrder";
constexpr const char* kLastSeenColumn = "LastSeenColumn";
constexpr const char* kHiddenColumns = "HiddenColumns";

TableLayout ReadTableLayout(const CSimpleIniA& ini) {
  TableLayout layout;
  layout.Widths = ParseColumnWidths(ini.GetValue(kGui, kColumnWidths, ""));
  layout.Order = ParseColumnOrder(ini.GetValue(kGui, kColumnOrder, ""));
  layout.SortField = ParseSortColumn(ini.GetValue(kGui, kSortColumn, ""));
  layout.SortDescending =
      layout.SortField >= 0 && ParseSortDescending(ini.GetValue(kGui, kSortOrder, ""));
  layout.LastSeen = ReadBoolean(ini, kGui, kLastSeenColumn, false);
  layout.Hidden = ParseHiddenColumns(ini.GetValue(kGui, kHiddenColumns, ""));
  return layout;
}

// A key with nothing to keep is not written, and leaves the file where it was there.
void WriteLayoutKey(CSimpleIniA& ini, const char* key, const std::string& value) {
  if (!value.empty()) {
    ini.SetValue(kGui, key, value.c_str());
  } else if (ini.GetValue(kGui, key) != nullptr) {
    ini.Delete(kGui, key);
  }
}

void WriteTableLayout(CSimpleIniA& ini, const TableLayout& layout) {
  WriteLayoutKey(ini, kColumnWidths, FormatColumnWidths(layout.Widths));
  WriteLayoutKey(ini, kColumnOrder, FormatColumnOrder(layout.Order));
  WriteLayoutKey(ini, kSortColumn, FormatSortColumn(layout.SortField));
  WriteLayoutKey(ini, kSortOrder,
                 layout.SortField >= 0 ? FormatSortOrder(layout.SortDescending) : std::string());
  WriteLaterBoolean(ini, kGui, kLastSeenColumn, layout.LastSeen, false);
  WriteLayoutKey(ini, kHiddenColumns, FormatHiddenColumns(layout.Hidden));
}

bool MakeDirectory(const std::string& dir) {
  std::error_code error;
  if (std::filesystem::is_directory(dir, error)) {
    return true;
  }
  return std::filesystem::create_directory(dir, error);
}

}  // namespace

std::optional<bool> ParseIniBoolean(std::string_view value) {
  if (value.empty()) {
    return std::nullopt;
  }
  return value.front() == '1';
}

std::optional<int> ParseIniInteger(std::string_view value) {
  if (!value.empty() && value.front() == '+') {
    value.remove_prefix(1);
    if (!value.empty() && value.front() == '-') {
      return std::nullopt;
    }
  }
  int result = 0;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, result);
  if (value.empty() || error != std::errc() || stop != end) {
    return std::nullopt;
  }
  return result;
}

WindowPlacement KeepOnDesktop(WindowPlacement p, const DesktopRect& d) {
  // The stored numbers are whatever the file holds, so the sums are taken in 64 bits. Every
  // position that changes ends inside the desktop or below the one it replaced: it fits an int.
  using Wide = std::int64_t;
  Wide left = p.Left;
  Wide top = p.Top;
  if (left + p.Width > Wide{d.Left} + d.Width) {
    left = Wide{d.Left} + d.Width - p.Width - 20;
  }
  if (left < d.Left) {
    left = Wide{d.Left} + 10;
  }
  if (top + p.Height > Wide{d.Top} + d.Height) {
    top = Wide{d.Top} + d.Height - p.Height - 100;
  }
  if (top < d.Top) {
    top = Wide{d.Top} + 10;
  }
  p.Left = static_cast<int>(left);
  p.Top = static_cast<int>(top);
  return p;
}

std::string SettingsFilePath(const ConfigDirs& dirs) {
  return JoinPath(dirs.ConfigDir, std::string(kSettingsFileName));
}

bool IsIniKeptWhole(std::string_view content) {
  if (content.find('\0') != std::string_view::npos) {
    return false;
  }
  content = WithoutSignature(content);
  while (!content.empty()) {
    const auto end = content.find_first_of("\r\n");
    if (!IsKeptLine(content.substr(0, end))) {
      return false;
    }
    if (end == std::string_view::npos) {
      break;
    }
    content.remove_prefix(end + 1);
  }
  return true;
}

namespace {

// The lines of a damaged file that the INI reader takes whole, up to a NUL byte: what it made
// of the others can be worse than nothing (an unclosed "[section" spills into the next key).
std::string KeptLines(std::string_view content) {
  content = content.substr(0, content.find('\0'));
  const std::string_view body = WithoutSignature(content);
  std::string kept(content.substr(0, content.size() - body.size()));
  content = body;
  while (!content.empty()) {
    const auto end = content.find_first_of("\r\n");
    const std::string_view line = content.substr(0, end);
    if (IsKeptLine(line)) {
      kept.append(line).append("\n");
    }
    if (end == std::string_view::npos) {
      break;
    }
    content.remove_prefix(end + 1);
  }
  return kept;
}

// Loads a file that was read; a damaged one only with its whole lines.
void LoadRead(CSimpleIniA& ini, const std::string& content) {
  if (IsIniKeptWhole(content)) {
    ini.LoadData(content);
  } else {
    ini.LoadData(KeptLines(content));
  }
}

}  // namespace

StoredSettings ReadSettings(const std::string& path, const WindowPlacement& current,
                            const DesktopRect& desktop) {
  CSimpleIniA ini;
  // A missing file, and one that cannot be read, reads as empty: every key takes its default.
  const FileRead file = ReadRegularFile(path);
  if (file.Status == FileReadStatus::Read) {
    if (!IsIniKeptWhole(file.Content)) {
      LogEvent(LogLevel::Error, kReadTag,
               path + ": lines that are not settings; the file is kept as " + BackupPath(path) +
                   " when the settings are written");
    }
    LoadRead(ini, file.Content);
  } else if (file.Status != FileReadStatus::Missing) {
    LogEvent(LogLevel::Error, kReadTag, path + ": " + file.Error);
  }

  Settings settings;
  WindowPlacement placement = current;
  settings.rememberPosition = ReadBoolean(ini, kGui, "pos", true);
  if (settings.rememberPosition) {
    placement.Left = ReadInteger(ini, kGui, "left", placement.Left);
    placement.Top = ReadInteger(ini, kGui, "top", placement.Top);
    placement.Height = ReadInteger(ini, kGui, "height", placement.Height);
    placement.Width = ReadInteger(ini, kGui, "width", placement.Width);
    placement.State = ReadInteger(ini, kGui, "state", 0);
  }
  settings.keepOnScreen = ReadBoolean(ini, kGui, "move", true);
  if (settings.keepOnScreen) {
    placement = KeepOnDesktop(placement, desktop);
  }
  settings.showUptime = ReadBoolean(ini, kTable, "ColUp", false);
  settings.showTemperature = ReadBoolean(ini, kTable, "ColTemp", false);
  settings.autoWidth = ReadBoolean(ini, kGui, "AutoWidth", true);
  settings.checkForUpdate = ReadBoolean(ini, kGui, "CheckUpdate", true);
  settings.notify = ReadBoolean(ini, kGui, "Notify", false);
  settings.keepSilent = ReadBoolean(ini, kTable, "KeepSilent", false);
  settings.keepHistory = ReadBoolean(ini, kHistory, "Keep", true);
  settings.saveFolder = ReadFolder(ini, kGui, "SaveFolder");
  return {settings, placement, ReadTableLayout(ini)};
}

bool EnsureConfigDir(const std::string& baseDir, const std::string& dir) {
  return MakeDirectory(baseDir) && MakeDirectory(dir);
}

bool WriteSettingsFile(const std::string& path, const Settings& settings,
                       const WindowPlacement& placement, StoredPosition position,
                       const TableLayout* layout) {
  CSimpleIniA ini;
  ini.SetSpaces(false);
  const FileRead file = ReadRegularFile(path);
  if (file.Status == FileReadStatus::NotRegular) {
    LogEvent(LogLevel::Error, kWriteTag, path + ": " + file.Error + ", settings not written");
    return false;
  }
  const bool damaged = file.Status == FileReadStatus::Failed ||
                       (file.Status == FileReadStatus::Read && !IsIniKeptWhole(file.Content));
  if (damaged) {
    std::string error;
    if (!KeepAsBackup(path, BackupPath(path), file, error)) {
      LogEvent(LogLevel::Error, kWriteTag,
               path + ": cannot be kept as " + BackupPath(path) + ": " + error +
                   ", settings not written");
      return false;
    }
    LogEvent(LogLevel::Info, kWriteTag, path + " kept as " + BackupPath(path));
  }
  if (file.Status == FileReadStatus::Read) {
    LoadRead(ini, file.Content);
  }

  WriteBoolean(ini, kGui, "pos", settings.rememberPosition);
  if (settings.rememberPosition) {
    if (position == StoredPosition::Replaced) {
      WriteInteger(ini, kGui, "left", placement.Left);
      WriteInteger(ini, kGui, "top", placement.Top);
    }
    WriteInteger(ini, kGui, "height", placement.Height);
    WriteInteger(ini, kGui, "width", placement.Width);
    WriteInteger(ini, kGui, "state", placement.State);
  }
  WriteBoolean(ini, kGui, "move", settings.keepOnScreen);
  WriteBoolean(ini, kTable, "ColUp", settings.showUptime);
  WriteBoolean(ini, kTable, "ColTemp", settings.showTemperature);
  WriteBoolean(ini, kGui, "AutoWidth", settings.autoWidth);
  WriteLaterBoolean(ini, kGui, "CheckUpdate", settings.checkForUpdate, true);
  WriteLaterBoolean(ini, kGui, "Notify", settings.notify, false);
  WriteLaterBoolean(ini, kTable, "KeepSilent", settings.keepSilent, false);
  WriteLaterBoolean(ini, kHistory, "Keep", settings.keepHistory, true);
  if (IsStorableFolder(settings.saveFolder)) {
    ini.SetValue(kGui, "SaveFolder", settings.saveFolder.c_str());
  }
  if (layout != nullptr) {
    WriteTableLayout(ini, *layout);
  }

  std::string content;
  if (ini.Save(content) < 0) {
    return false;
  }
  std::string error;
  if (!ReplaceFileAtomically(path, content, error)) {
    LogEvent(LogLevel::Error, kWriteTag, path + ": " + error);
    return false;
  }
  return true;
}

bool WriteSettings(const ConfigDirs& dirs, const Settings& settings,
                   const WindowPlacement& placement, bool settingsWereRead, StoredPosition position,
                   const TableLayout* layout) {
  if (!settingsWereRead || !EnsureConfigDir(dirs.ConfigBaseDir, dirs.ConfigDir)) {
    return false;
  }
  return WriteSettingsFile(SettingsFilePath(dirs), settings, placement, position, layout);
}

}  // namespace lanspotter
