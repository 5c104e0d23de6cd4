#pragma once
// A private Samba usershare configuration for tests: an smb.conf in a fresh temporary folder
// with its own usershare, lock, state, cache, private and pid folders, named by
// KALIVO_SMB_CONF for the lifetime of the object. Nothing of the machine's Samba is touched.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/testing/program_run.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/temp_folder.h"

namespace platform::testing {

class PrivateSamba {
 public:
  PrivateSamba() {
    for (const char* dir : {"usershares", "lock", "state", "cache", "private", "pid"})
      std::filesystem::create_directories(root_ / dir);
    // Samba wants the usershare folder sticky and closed to others.
    ::chmod((root_ / "usershares").c_str(), 01770);
    std::ofstream conf(Conf());
    conf << "[global]\n"
         << "  usershare path = " << (root_ / "usershares").string() << "\n"
         << "  usershare max shares = 100\n"
         << "  usershare owner only = no\n"
         << "  usershare allow guests = yes\n"
         << "  lock directory = " << (root_ / "lock").string() << "\n"
         << "  state directory = " << (root_ / "state").string() << "\n"
         << "  cache directory = " << (root_ / "cache").string() << "\n"
         << "  private dir = " << (root_ / "private").string() << "\n"
         << "  pid directory = " << (root_ / "pid").string() << "\n";
    env_.Set("KALIVO_SMB_CONF", Conf().string());
  }
  PrivateSamba(const PrivateSamba&) = delete;
  PrivateSamba& operator=(const PrivateSamba&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path Conf() const { return root_ / "smb.conf"; }
  std::filesystem::path UsershareFolder() const { return root_ / "usershares"; }
  // A new folder below the temporary root (for shares and their files).
  std::filesystem::path MakeFolder(const std::string& name) const {
    std::filesystem::create_directories(root_ / name);
    return root_ / name;
  }
  // Number of usershares stored.
  int StoredShares() const {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(UsershareFolder())) {
      (void)entry;
      ++n;
    }
    return n;
  }
  // What Samba itself reports for a share: `net -s CONF usershare info NAME` ("" when unknown).
  std::string NetInfo(const std::string& name) const {
    return RunProgram({"net", "-s", Conf().string(), "usershare", "info", name}).out;
  }

 private:
  TempFolder folder_{"kalivo-smb"};
  const std::filesystem::path& root_ = folder_.Path();
  ScopedEnv env_;
};

}  // namespace platform::testing
