#pragma once
// The files and folders the programs read and write: reports, logs, trace files, saved error
// files, backup copies, reference databases.
//
// Contract:
// - Paths are UTF-8 and passed through unchanged; relative paths are relative to the current
//   directory.
// - Every call answers a Windows system error code (platform/error_codes.h): ERROR_SUCCESS,
//   ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_WRITE_PROTECT,
//   ERROR_FILE_EXISTS, ERROR_DIR_NOT_EMPTY, ERROR_DISK_FULL, ERROR_WRITE_FAULT, ERROR_READ_FAULT.
//   Nothing throws.
// - A WritableFile writes straight through to the system (no buffer of its own), so that what
//   Append accepted is in the file even when a later Append fails; an Append that fails may
//   have written a leading part of its data. The file is closed on Close or destruction.
// - The facility keeps no state; one instance may be used from several threads, one
//   WritableFile from one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/error_codes.h"

namespace platform {

class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual long Append(std::string_view data) = 0;
  // Forces the written data to the storage device.
  virtual long Sync() = 0;
  virtual long Close() = 0;
};

enum class WriteMode {
  Truncate,   // create or empty
  Append,     // create or add at the end
  CreateNew,  // create; ERROR_FILE_EXISTS when the name is taken (never replaces a file)
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual long OpenForWriting(const std::string& path, WriteMode mode,
                              std::unique_ptr<WritableFile>& out) = 0;
  // The whole content of a file.
  virtual long ReadFile(const std::string& path, std::string& out) = 0;
  // True for an existing entry of any kind / for a regular file (following links) / a folder.
  virtual bool Exists(const std::string& path) = 0;
  virtual bool IsFile(const std::string& path) = 0;
  virtual bool IsFolder(const std::string& path) = 0;
  // A regular file (following links) that its owner may execute: a program to start rather than
  // a document to open.
  virtual bool IsProgramFile(const std::string& path) = 0;
  virtual long FileSize(const std::string& path, std::uint64_t& size) = 0;
  // Creates the folder and the missing folders on the way; an existing folder is success.
  virtual long CreateFolders(const std::string& path) = 0;
  // Removes a file (not a folder); a missing file is ERROR_FILE_NOT_FOUND.
  virtual long RemoveFile(const std::string& path) = 0;
  // Removes an empty folder; a missing folder is ERROR_FILE_NOT_FOUND (or ERROR_PATH_NOT_FOUND),
  // a folder that still holds entries ERROR_DIR_NOT_EMPTY.
  virtual long RemoveFolder(const std::string& path) = 0;
  // Renames within one file system, replacing a file of the new name.
  virtual long RenameFile(const std::string& from, const std::string& to) = 0;
  // The absolute, lexically normal form of a path (no "." or ".." components).
  virtual std::string AbsolutePath(const std::string& path) = 0;
  // Makes `path` the process's current folder (the one relative paths start from): the one
  // piece of process state this facility changes. A missing folder is ERROR_PATH_NOT_FOUND.
  virtual long SetCurrentFolder(const std::string& path) = 0;
  // True when this process may create files in the existing folder (false also on a read-only
  // file system, such as a mounted medium).
  virtual bool CanCreateFilesIn(const std::string& folder) = 0;

  // The Linux implementation for this process (created on first use, lives until exit).
  static FileSystem& Default();
};

// A German description of a result code for messages, e.g. "Der Datenträger ist voll.".
std::string FileErrorText(long code);

// Convenience: writes `data` to a new or emptied file (mode Truncate) or appends it.
long WriteWholeFile(FileSystem& fs, const std::string& path, std::string_view data,
                    WriteMode mode = WriteMode::Truncate);

// Forwards every call to a target; a test derives from it and overrides one call to inject a
// fault ("disk full") while the rest stays real.
class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}
  long OpenForWriting(const std::string& path, WriteMode mode,
                      std::unique_ptr<WritableFile>& out) override {
    return target_.OpenForWriting(path, mode, out);
  }
  long ReadFile(const std::string& path, std::string& out) override {
    return target_.ReadFile(path, out);
  }
  bool Exists(const std::string& path) override { return target_.Exists(path); }
  bool IsFile(const std::string& path) override { return target_.IsFile(path); }
  bool IsFolder(const std::string& path) override { return target_.IsFolder(path); }
  bool IsProgramFile(const std::string& path) override { return target_.IsProgramFile(path); }
  long FileSize(const std::string& path, std::uint64_t& size) override {
    return target_.FileSize(path, size);
  }
  long CreateFolders(const std::string& path) override { return target_.CreateFolders(path); }
  long RemoveFile(const std::string& path) override { return target_.RemoveFile(path); }
  long RemoveFolder(const std::string& path) override { return target_.RemoveFolder(path); }
  long RenameFile(const std::string& from, const std::string& to) override {
    return target_.RenameFile(from, to);
  }
  std::string AbsolutePath(const std::string& path) override { return target_.AbsolutePath(path); }
  long SetCurrentFolder(const std::string& path) override { return target_.SetCurrentFolder(path); }
  bool CanCreateFilesIn(const std::string& folder) override {
    return target_.CanCreateFilesIn(folder);
  }

 protected:
  FileSystem& target() const { return target_; }

 private:
  FileSystem& target_;
};

}  // namespace platform
