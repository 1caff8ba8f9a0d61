// The user's files on Windows. A file is replaced with ReplaceFile, which keeps the replaced
// file's attributes and access rights; symbolic links, rare there and reserved to
// administrators by default, are not followed by the program itself.
#include <windows.h>

#include "config/file_access.h"
#include "util/system_error_text.h"

#include <algorithm>

namespace lanspotter {

namespace {

std::string LastErrorText() {
  return SystemErrorText(GetLastError());
}

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Closes a handle on every path out.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) {
      CloseHandle(handle_);
    }
  }
  HANDLE get() const { return handle_; }
  bool Close() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

// Writes `content` to a temporary file next to `target` and puts it in the target's place.
bool WriteAndReplace(const std::string& target, std::string_view content, bool exists,
                     std::string& error) {
  const std::string temporary = target + ".tmp";
  DeleteFileA(temporary.c_str());
  Handle file(CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    error = LastErrorText();
    return false;
  }
  std::string failure;
  while (!content.empty() && failure.empty()) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 20));
    if (!WriteFile(file.get(), content.data(), chunk, &written, nullptr)) {
      failure = LastErrorText();
    }
    content.remove_prefix(written);
  }
  if (failure.empty() && !FlushFileBuffers(file.get())) {
    failure = LastErrorText();
  }
  if (!file.Close() && failure.empty()) {
    failure = LastErrorText();
  }
  if (failure.empty()) {
    const bool replaced =
        exists ? ReplaceFileA(target.c_str(), temporary.c_str(), nullptr,
                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
               : MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    if (!replaced) {
      failure = LastErrorText();
    }
  }
  if (!failure.empty()) {
    error = failure;
    DeleteFileA(temporary.c_str());
    return false;
  }
  return true;
}

// Whether `path` names a regular file, a missing one or something else; the error code when
// it cannot be told.
enum class Kind { Missing, Regular, Other, Failed };

Kind KindOf(const std::string& path, DWORD& error) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = GetLastError();
    return IsMissing(error) ? Kind::Missing : Kind::Failed;
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return Kind::Other;
  }
  return Kind::Regular;
}

}  // namespace

FileRead ReadRegularFile(const std::string& path, std::size_t limit) {
  FileRead result;
  DWORD error = 0;
  switch (KindOf(path, error)) {
    case Kind::Missing:
      return result;
    case Kind::Failed:
      result.Status = FileReadStatus::Failed;
      result.Error = SystemErrorText(error);
      return result;
    case Kind::Other:
      result.Status = FileReadStatus::NotRegular;
      result.Error = "not a regular file";
      return result;
    case Kind::Regular:
      break;
  }
  Handle file(CreateFileA(path.c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    if (!IsMissing(error)) {
      result.Status = FileReadStatus::Failed;
      result.Error = SystemErrorText(error);
    }
    return result;
  }
  // Something else may have taken the file's place since: only a disk file is read.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    result.Status = FileReadStatus::NotRegular;
    result.Error = "not a regular file";
    return result;
  }
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
      result.Status = FileReadStatus::Failed;
      result.Error = LastErrorText();
      result.Content.clear();
      return result;
    }
    if (got == 0) {
      break;
    }
    const std::size_t room = limit - result.Content.size();
    if (got > room) {
      result.Content.append(buffer, room);
      result.Truncated = true;
      break;
    }
    result.Content.append(buffer, got);
  }
  result.Status = FileReadStatus::Read;
  return result;
}

std::string FollowSymlinks(const std::string& path) {
  return path;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view content, std::string& error) {
  DWORD code = 0;
  const Kind kind = KindOf(path, code);
  if (kind == Kind::Other) {
    error = "not a regular file";
    return false;
  }
  return WriteAndReplace(path, content, kind == Kind::Regular, error);
}

bool KeepAsBackup(const std::string& path, const std::string& backup, const FileRead& read,
                  std::string& error) {
  if (!DeleteFileA(backup.c_str()) && !IsMissing(GetLastError())) {
    error = LastErrorText();
    return false;
  }
  if (CreateHardLinkA(backup.c_str(), path.c_str(), nullptr)) {
    return true;
  }
  error = LastErrorText();
  // A file system without hard links: a copy of what was read.
  if (read.Status != FileReadStatus::Read) {
    return false;
  }
  return WriteAndReplace(backup, read.Content, false, error);
}

}  // namespace lanspotter
