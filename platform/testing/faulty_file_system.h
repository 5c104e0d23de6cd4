#pragma once
// A file system that fails writing on purpose while everything else stays real: after a
// number of bytes written through it (a full disk) or on the k-th Append (a failing device).
// The failing Append writes the part that still fits, as a full disk does, then answers the
// fault's code; every later Append fails at once.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace platform::testing {

class FaultyFileSystem : public FileSystemWrapper {
 public:
  explicit FaultyFileSystem(FileSystem& target = FileSystem::Default())
      : FileSystemWrapper(target) {}

  // Files whose path contains `pathPart` ("" = every file) fail once `bytes` bytes have been
  // written to them in all.
  void FailAfterBytes(std::uint64_t bytes, long code = ERROR_DISK_FULL, std::string pathPart = {}) {
    budget_ = bytes;
    failOnAppend_ = 0;
    failed_ = false;
    code_ = code;
    pathPart_ = std::move(pathPart);
  }
  // The k-th Append (1-based, counted over all matching files) fails without writing.
  void FailOnAppend(int k, long code = ERROR_WRITE_FAULT, std::string pathPart = {}) {
    budget_ = kUnlimited;
    failOnAppend_ = k;
    failed_ = false;
    code_ = code;
    pathPart_ = std::move(pathPart);
  }
  int Appends() const { return appends_; }
  int Failures() const { return failures_; }

  long OpenForWriting(const std::string& path, WriteMode mode,
                      std::unique_ptr<WritableFile>& out) override {
    long rc = target().OpenForWriting(path, mode, out);
    if (rc == ERROR_SUCCESS && path.find(pathPart_) != std::string::npos)
      out = std::make_unique<File>(*this, std::move(out));
    return rc;
  }

 private:
  static constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

  class File : public WritableFile {
   public:
    File(FaultyFileSystem& owner, std::unique_ptr<WritableFile> real)
        : owner_(owner), real_(std::move(real)) {}
    long Append(std::string_view data) override {
      ++owner_.appends_;
      if (owner_.failed_ || owner_.appends_ == owner_.failOnAppend_) return Fail();
      if (data.size() > owner_.budget_) {
        const long rc = real_->Append(data.substr(0, owner_.budget_));
        owner_.budget_ = 0;
        return rc != ERROR_SUCCESS ? rc : Fail();
      }
      if (owner_.budget_ != kUnlimited) owner_.budget_ -= data.size();
      return real_->Append(data);
    }
    long Sync() override { return owner_.failed_ ? owner_.code_ : real_->Sync(); }
    long Close() override { return real_->Close(); }

   private:
    long Fail() {
      owner_.failed_ = true;
      ++owner_.failures_;
      return owner_.code_;
    }
    FaultyFileSystem& owner_;
    std::unique_ptr<WritableFile> real_;
  };

  std::uint64_t budget_ = kUnlimited;
  int failOnAppend_ = 0;
  long code_ = ERROR_DISK_FULL;
  std::string pathPart_;
  int appends_ = 0;
  int failures_ = 0;
  bool failed_ = false;
};

}  // namespace platform::testing
