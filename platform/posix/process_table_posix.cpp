/*
 * Lists processes and names their program files by reading /proc. Each all-digit entry in /proc is
 * taken as a process ID, and the link /proc/<id>/exe names that process's executable. One
 * ProcProcessTable serves the process through Default.
 */
#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <memory>

#include "platform/process_table.h"

namespace platform {

namespace {

class ProcProcessTable : public ProcessTable {
 public:
  std::vector<int> ProcessIds() override {
    std::vector<int> ids;
    // If /proc cannot be opened, the list is empty.
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc) return ids;
    while (dirent* entry = ::readdir(proc.get())) {
      const char* name = entry->d_name;
      // An empty name is not numeric; entries such as ".", ".." and "self" fail the digit test.
      bool numeric = *name != '\0';
      for (const char* c = name; *c != '\0'; ++c)
        numeric = numeric && std::isdigit(static_cast<unsigned char>(*c));
      if (numeric) ids.push_back(std::stoi(name));
    }
    return ids;
  }

  std::optional<std::string> ExecutableBaseName(int processId) override {
    std::string link = "/proc/" + std::to_string(processId) + "/exe";
    char target[4096];
    // readlink adds no terminating NUL, so the string is built from the returned length n. A
    // process that has exited or whose link cannot be read gives n < 0 and nullopt.
    ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return std::nullopt;
    std::string path(target, static_cast<size_t>(n));
    // A program file replaced or removed while it runs keeps its name with this mark.
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
      path.resize(path.size() - deleted.size());
    size_t slash = path.rfind('/');
    // For example, "/usr/bin/bash" gives "bash"; a target without a slash is returned whole.
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }

  int CurrentProcessId() override { return static_cast<int>(::getpid()); }
};

}  // namespace

ProcessTable& ProcessTable::Default() {
  static ProcProcessTable table;
  return table;
}

}  // namespace platform
