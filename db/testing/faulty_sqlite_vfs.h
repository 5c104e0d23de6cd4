#pragma once
// An SQLite file system for tests that fails writing on purpose while everything else stays real:
// once armed, the writes to files whose path ends in a given text (also files opened before)
// succeed `n` more times and then fail with a given code (SQLITE_FULL for a full disk,
// SQLITE_IOERR_WRITE for a failing device), as do all later writes to those files until it is
// disarmed.
//
// While an object lives it is SQLite's default file system of the process, so every connection
// opened meanwhile (the data layer's, the backup's) goes through it. One object at a time; not
// for use from several threads.

#include <sqlite3.h>

#include <cstring>
#include <string>

namespace db::testing {

class FaultySqliteVfs {
 public:
  FaultySqliteVfs() {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.zName = "kalivo_faulty";
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.xOpen = &Open;
    vfs_.pAppData = this;
    self_ = this;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~FaultySqliteVfs() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(real_, 1);
    self_ = nullptr;
  }
  FaultySqliteVfs(const FaultySqliteVfs&) = delete;
  FaultySqliteVfs& operator=(const FaultySqliteVfs&) = delete;

  void FailWritesAfter(int n, const std::string& pathEnd, int code = SQLITE_FULL) {
    left_ = n;
    pathEnd_ = pathEnd;
    code_ = code;
  }
  void Disarm() { pathEnd_.clear(); }
  int Failures() const { return failures_; }

 private:
  struct File {
    sqlite3_file base;
    sqlite3_file* real;
    const char* name;  // SQLite keeps it valid until xClose; null for temporary files
  };

  bool Watched(const char* name) const {
    if (name == nullptr || pathEnd_.empty()) return false;
    const std::size_t n = std::strlen(name);
    return n >= pathEnd_.size() &&
           std::memcmp(name + n - pathEnd_.size(), pathEnd_.data(), pathEnd_.size()) == 0;
  }

  static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

  static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags,
                  int* outFlags) {
    auto* self = static_cast<FaultySqliteVfs*>(vfs->pAppData);
    File* f = reinterpret_cast<File*>(file);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->name = name;
    const int rc = self->real_->xOpen(self->real_, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
      // SQLite calls no method of a file that failed to open.
      f->base.pMethods = nullptr;
      return rc;
    }
    f->base.pMethods = &kMethods;
    return SQLITE_OK;
  }

  static int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    File* f = reinterpret_cast<File*>(file);
    if (self_ && self_->Watched(f->name)) {
      if (self_->left_ <= 0) {
        ++self_->failures_;
        return self_->code_;
      }
      --self_->left_;
    }
    return f->real->pMethods->xWrite(f->real, data, amount, offset);
  }
  static int Close(sqlite3_file* f) {
    const int rc = Real(f)->pMethods->xClose(Real(f));
    f->pMethods = nullptr;
    return rc;
  }
  static int Read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
    return Real(f)->pMethods->xRead(Real(f), data, amount, offset);
  }
  static int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    return Real(f)->pMethods->xTruncate(Real(f), size);
  }
  static int Sync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
  static int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return Real(f)->pMethods->xFileSize(Real(f), size);
  }
  static int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
  static int Unlock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xUnlock(Real(f), level);
  }
  static int CheckReservedLock(sqlite3_file* f, int* out) {
    return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
  }
  static int FileControl(sqlite3_file* f, int op, void* arg) {
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
  }
  static int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
  static int DeviceCharacteristics(sqlite3_file* f) {
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
  }

  // Version 1: no shared memory and no memory mapping, so every write passes xWrite.
  static inline const sqlite3_io_methods kMethods = {1,
                                                     &Close,
                                                     &Read,
                                                     &Write,
                                                     &Truncate,
                                                     &Sync,
                                                     &FileSize,
                                                     &Lock,
                                                     &Unlock,
                                                     &CheckReservedLock,
                                                     &FileControl,
                                                     &SectorSize,
                                                     &DeviceCharacteristics,
                                                     nullptr,
                                                     nullptr,
                                                     nullptr,
                                                     nullptr,
                                                     nullptr,
                                                     nullptr};

  static inline FaultySqliteVfs* self_ = nullptr;
  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
  std::string pathEnd_;
  int left_ = 0;
  int code_ = SQLITE_FULL;
  int failures_ = 0;
};

}  // namespace db::testing
