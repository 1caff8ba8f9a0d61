#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace lanspotter {

// What became of reading a file of the user's.
enum class FileReadStatus {
  Missing,     // nothing at the path (a dangling symlink included)
  Read,        // a regular file, read
  NotRegular,  // a directory, FIFO, device or socket: never opened for reading
  Failed,      // a regular file that could not be opened or read
};

struct FileRead {
  FileReadStatus Status = FileReadStatus::Missing;
  std::string Content;
  // More than the limit was there; Content holds its first bytes.
  bool Truncated = false;
  // Why reading failed (Failed, NotRegular).
  std::string Error;
};

// Reads at most `limit` bytes of the regular file at `path`, following symlinks. Anything else
// in its place is not read, and a FIFO or device is not even opened, so it cannot block.
FileRead ReadRegularFile(const std::string& path,
                         std::size_t limit = std::numeric_limits<std::size_t>::max());

// Where a path leads once its symlinks (of the last component, repeatedly) are followed: the
// file that is to be replaced, also when the link dangles.
std::string FollowSymlinks(const std::string& path);

// Replaces the file `path` leads to by `content` in one step: a temporary file next to the
// target, renamed over it. A symlink stays a symlink; the file's permission bits (and, where
// allowed, its owner) are kept. A new file gets the default bits of the process.
bool ReplaceFileAtomically(const std::string& path, std::string_view content, std::string& error);

// Keeps the file `path` leads to as `backup`, replacing an older backup: a hard link where
// possible, which needs no read access; else a copy of `content` when it was read.
bool KeepAsBackup(const std::string& path, const std::string& backup, const FileRead& read,
                  std::string& error);

}  // namespace lanspotter
