/*
 * Implements the FileSystem interface with POSIX calls and returns the Windows-style error codes
 * that the interface uses. FromErrno turns errno values into those codes, with a fallback that
 * each call chooses. MissingFileOrPath splits ENOENT into a missing file or a missing folder.
 * OpenForWriting hands out a PosixWritableFile, which owns its descriptor until Close or
 * destruction. Default returns one process-wide instance.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/file_system.h"

namespace platform {
namespace {

// Any errno not listed returns `otherwise`, so each caller keeps its own general fault: for
// example, EIO from a write gives ERROR_WRITE_FAULT, while ENOSPC gives ERROR_DISK_FULL.
long FromErrno(int err, long otherwise) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    default: return otherwise;
  }
}

// A missing file in a folder that does not exist either is a missing path, as on Windows.
long MissingFileOrPath(const std::string& path) {
  // The parent of a bare name such as "a.txt" is empty, so that name always counts as a missing
  // file. The error_code overload keeps is_directory from throwing, and an error counts as "not a
  // folder".
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::error_code ec;
  if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) return ERROR_PATH_NOT_FOUND;
  return ERROR_FILE_NOT_FOUND;
}

class PosixWritableFile : public WritableFile {
 public:
  // Takes over the descriptor; the file closes it at most once.
  explicit PosixWritableFile(int fd) : fd_(fd) {}
  ~PosixWritableFile() override { Close(); }

  long Append(std::string_view data) override {
    if (fd_ < 0) return ERROR_INVALID_HANDLE;
    // write may take fewer bytes than asked, so the written prefix is dropped and the rest is
    // retried. For example, 100 bytes accepted as 60 and then 40 finish in two passes, and EINTR
    // retries the same slice.
    while (!data.empty()) {
      const ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return FromErrno(errno, ERROR_WRITE_FAULT);
      }
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return ERROR_SUCCESS;
  }

  long Sync() override {
    if (fd_ < 0) return ERROR_INVALID_HANDLE;
    return ::fsync(fd_) == 0 ? ERROR_SUCCESS : FromErrno(errno, ERROR_WRITE_FAULT);
  }

  // After the first call fd_ is -1, so later calls, the destructor's included, return success
  // without closing anything.
  long Close() override {
    if (fd_ < 0) return ERROR_SUCCESS;
    const int rc = ::close(fd_);
    // fd_ is cleared whatever close returned, so the descriptor is never closed twice.
    fd_ = -1;
    // A file system that reports a failed write only at close (NFS) must not count as written.
    return rc == 0 || errno == EINTR ? ERROR_SUCCESS : FromErrno(errno, ERROR_WRITE_FAULT);
  }

 private:
  int fd_;
};

class PosixFileSystem : public FileSystem {
 public:
  long OpenForWriting(const std::string& path, WriteMode mode,
                      std::unique_ptr<WritableFile>& out) override {
    out.reset();
    // O_CREAT is set in every mode, so Truncate and Append also make a missing file. O_EXCL makes
    // CreateNew fail with EEXIST, which becomes ERROR_FILE_EXISTS. O_CLOEXEC keeps the descriptor
    // out of programs started by exec.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    switch (mode) {
      case WriteMode::Truncate: flags |= O_TRUNC; break;
      case WriteMode::Append: flags |= O_APPEND; break;
      case WriteMode::CreateNew: flags |= O_EXCL; break;
    }
    // The process umask still strips bits from 0666.
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
      const int err = errno;
      // With O_CREAT set, ENOENT can only mean that a folder on the path is missing.
      return err == ENOENT ? ERROR_PATH_NOT_FOUND : FromErrno(err, ERROR_WRITE_FAULT);
    }
    out = std::make_unique<PosixWritableFile>(fd);
    return ERROR_SUCCESS;
  }

  // Reads the whole file in 64 KiB steps. On a read error the code is returned, and `out` keeps
  // the bytes read up to that point.
  long ReadFile(const std::string& path, std::string& out) override {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      return err == ENOENT ? MissingFileOrPath(path) : FromErrno(err, ERROR_READ_FAULT);
    }
    char buf[65536];
    long result = ERROR_SUCCESS;
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        result = FromErrno(errno, ERROR_READ_FAULT);
        break;
      }
      out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return result;
  }

  // lstat does not follow the last link, so a dangling symlink exists here while IsFile and
  // IsFolder, which use stat, report false for it.
  bool Exists(const std::string& path) override {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
  }
  bool IsFile(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
  bool IsFolder(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  // Only the owner's execute bit counts, not the group's or others'.
  bool IsProgramFile(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0;
  }

  long FileSize(const std::string& path, std::uint64_t& size) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      const int err = errno;
      return err == ENOENT ? MissingFileOrPath(path) : FromErrno(err, ERROR_READ_FAULT);
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return ERROR_SUCCESS;
  }

  long CreateFolders(const std::string& path) override {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return FromErrno(ec.value(), ERROR_WRITE_FAULT);
    // Success is decided by a folder actually being at the path afterwards, which includes one
    // that already existed.
    return IsFolder(path) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
  }

  long RemoveFile(const std::string& path) override {
    if (::unlink(path.c_str()) == 0) return ERROR_SUCCESS;
    const int err = errno;
    return err == ENOENT ? MissingFileOrPath(path) : FromErrno(err, ERROR_WRITE_FAULT);
  }

  long RemoveFolder(const std::string& path) override {
    if (::rmdir(path.c_str()) == 0) return ERROR_SUCCESS;
    const int err = errno;
    if (err == ENOENT) return MissingFileOrPath(path);
    // A non-empty folder gives ENOTEMPTY or EEXIST depending on the system; both map to
    // ERROR_DIR_NOT_EMPTY.
    if (err == ENOTEMPTY || err == EEXIST) return ERROR_DIR_NOT_EMPTY;
    return FromErrno(err, ERROR_WRITE_FAULT);
  }

  long RenameFile(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) == 0) return ERROR_SUCCESS;
    const int err = errno;
    // ENOENT is judged by the source's folder only, even when the target's folder is the one that
    // is missing.
    return err == ENOENT ? MissingFileOrPath(from) : FromErrno(err, ERROR_WRITE_FAULT);
  }

  bool CanCreateFilesIn(const std::string& folder) override {
    // Creating an entry in a folder needs both write and search permission on it.
    return IsFolder(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0;
  }

  std::string AbsolutePath(const std::string& path) override {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    // When absolute fails, the path is used as given. lexically_normal only edits the text and
    // does not resolve links, so "/a/b/../c" becomes "/a/c".
    return (ec ? std::filesystem::path(path) : absolute).lexically_normal().string();
  }

  long SetCurrentFolder(const std::string& path) override {
    // The current folder belongs to the whole process, so the change affects the relative paths of
    // every thread and method.
    if (::chdir(path.c_str()) == 0) return ERROR_SUCCESS;
    const int err = errno;
    return err == ENOENT ? ERROR_PATH_NOT_FOUND : FromErrno(err, ERROR_ACCESS_DENIED);
  }
};

}  // namespace

FileSystem& FileSystem::Default() {
  // A function-local static is built on the first call, and C++ makes that first construction
  // thread-safe.
  static PosixFileSystem fs;
  return fs;
}

}  // namespace platform
