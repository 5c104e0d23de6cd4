#pragma once
// The running processes as the single-instance test of a program sees them: their ids and the
// base names of their executable files.
//
// Thread rules: no state; any thread.

#include <optional>
#include <string>
#include <vector>

namespace platform {

class ProcessTable {
 public:
  virtual ~ProcessTable() = default;
  // The ids of the running processes, in no particular order.
  virtual std::vector<int> ProcessIds() = 0;
  // The file name of the process's executable without its folder, or std::nullopt when the
  // process cannot be examined (gone, or another user's process without the right to look).
  virtual std::optional<std::string> ExecutableBaseName(int processId) = 0;
  virtual int CurrentProcessId() = 0;

  // The Linux implementation: /proc/<pid>/exe.
  static ProcessTable& Default();
};

class ProcessTableWrapper : public ProcessTable {
 public:
  explicit ProcessTableWrapper(ProcessTable& target) : target_(target) {}
  std::vector<int> ProcessIds() override { return target_.ProcessIds(); }
  std::optional<std::string> ExecutableBaseName(int processId) override {
    return target_.ExecutableBaseName(processId);
  }
  int CurrentProcessId() override { return target_.CurrentProcessId(); }

 protected:
  ProcessTable& target() const { return target_; }

 private:
  ProcessTable& target_;
};

}  // namespace platform
