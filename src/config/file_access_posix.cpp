#include "config/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lanspotter {

namespace {

std::string ErrorText(int error) {
  return std::strerror(error);
}

// Closes a descriptor on every path out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int get() const { return fd_; }
  // Closes now, so that an error of the close is seen.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Writes `content` to a temporary file next to `target` and renames it over the target. With
// `keep`, the new file gets that file's owner (where allowed) and permission bits; without,
// the default bits of the process.
bool WriteAndRename(const std::string& target, std::string_view content, const struct stat* keep,
                    std::string& error) {
  const std::string temporary = target + ".tmp";
  // A leftover of an interrupted write goes; O_EXCL then never follows a link planted there.
  ::unlink(temporary.c_str());
  // Created private, so that a file kept at 0600 is never readable by others on the way.
  Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                       keep ? S_IRUSR | S_IWUSR : 0666));
  if (fd.get() < 0) {
    error = ErrorText(errno);
    return false;
  }
  std::string failure;
  if (!WriteAll(fd.get(), content)) {
    failure = ErrorText(errno);
  } else if (keep && (keep->st_uid != ::geteuid() || keep->st_gid != ::getegid()) &&
             ::fchown(fd.get(), keep->st_uid, keep->st_gid) != 0 && errno != EPERM) {
    // Only root may give a file away; for anyone else the file becomes theirs, as before.
    failure = ErrorText(errno);
  } else if (keep && ::fchmod(fd.get(), keep->st_mode & 07777) != 0) {
    failure = ErrorText(errno);
  } else if (::fsync(fd.get()) != 0) {
    failure = ErrorText(errno);
  }
  if (!fd.Close() && failure.empty()) {
    failure = ErrorText(errno);
  }
  if (failure.empty() && ::rename(temporary.c_str(), target.c_str()) != 0) {
    failure = ErrorText(errno);
  }
  if (!failure.empty()) {
    error = failure;
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

FileRead ReadRegularFile(const std::string& path, std::size_t limit) {
  FileRead result;
  struct stat info {};
  // Looked at before opening: opening a FIFO waits for a writer, opening a device may act.
  if (::stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) {
      result.Status = FileReadStatus::Failed;
      result.Error = ErrorText(errno);
    }
    return result;
  }
  if (!S_ISREG(info.st_mode)) {
    result.Status = FileReadStatus::NotRegular;
    result.Error = "not a regular file";
    return result;
  }
  // O_NONBLOCK: should something else have taken the file's place since, the open returns.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) {
      return result;
    }
    result.Status = FileReadStatus::Failed;
    result.Error = ErrorText(errno);
    return result;
  }
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    result.Status = FileReadStatus::NotRegular;
    result.Error = "not a regular file";
    return result;
  }
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      result.Status = FileReadStatus::Failed;
      result.Error = ErrorText(errno);
      result.Content.clear();
      return result;
    }
    if (got == 0) {
      break;
    }
    const std::size_t room = limit - result.Content.size();
    if (static_cast<std::size_t>(got) > room) {
      result.Content.append(buffer, room);
      result.Truncated = true;
      break;
    }
    result.Content.append(buffer, static_cast<std::size_t>(got));
  }
  result.Status = FileReadStatus::Read;
  return result;
}

std::string FollowSymlinks(const std::string& path) {
  std::string current = path;
  // As many links as the kernel itself follows before it gives up with ELOOP.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      return current;
    }
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096), '\0');
    const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
    if (length < 0) {
      return current;
    }
    target.resize(static_cast<std::size_t>(length));
    current = !target.empty() && target.front() == '/' ? target : DirectoryOf(current) + target;
  }
  return current;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view content, std::string& error) {
  const std::string target = FollowSymlinks(path);
  struct stat info {};
  const bool exists = ::stat(target.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    error = "not a regular file";
    return false;
  }
  return WriteAndRename(target, content, exists ? &info : nullptr, error);
}

bool KeepAsBackup(const std::string& path, const std::string& backup, const FileRead& read,
                  std::string& error) {
  const std::string target = FollowSymlinks(path);
  if (::unlink(backup.c_str()) != 0 && errno != ENOENT) {
    error = ErrorText(errno);
    return false;
  }
  if (::link(target.c_str(), backup.c_str()) == 0) {
    return true;
  }
  error = ErrorText(errno);
  // Another file system (a link to a dotfile folder), or one without hard links: a copy of
  // what was read, with the same bits.
  struct stat info {};
  if (read.Status != FileReadStatus::Read || ::stat(target.c_str(), &info) != 0) {
    return false;
  }
  return WriteAndRename(backup, read.Content, &info, error);
}

}  // namespace lanspotter
