// kalivo-libsentry as a service partner runs it: the built program on a folder holding a
// Libsentry.ini, against its own registry folder.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "libsentry/testing/typelib_hive.h"
#include "platform/testing/program_run.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/temp_folder.h"

namespace {

// Each test gets its own temporary folder whose "reg" subfolder is the registry folder the program
// is pointed at through KALIVO_REGISTRY_DIR, set through env_.
class LibsentryCli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ + "/reg");
    env_.Set("KALIVO_REGISTRY_DIR", dir_ + "/reg");
  }

  platform::testing::ScopedEnv env_;
  platform::testing::TempFolder folder_{"libsentry_cli_test"};
  // Members initialise in declaration order, so folder_ must stay above dir_, which reads its
  // path.
  const std::string dir_ = folder_.String();
};

TEST_F(LibsentryCli, ServiceProgramPrintsOneLinePerEntryAndFailsOnAnyGap) {
  folder_.Write("Libsentry.ini",
                "[DLL]\nCount=1\nCLSID1={A}\nFile1=a.so\nVersion1=1.0\nPathexp1=app\n");
  folder_.Write("a.so", "x");
  // The registry holds the machine type-library entries MachineTypelibs builds for dir_. The
  // expected line shows registered version 2.0 meeting the required 1.0 (VersionOK=1).
  folder_.Write("reg/system.reg", "Windows Registry Editor Version 5.00\n\n" +
                                      libsentry::testing::MachineTypelibs(dir_));
  auto run = [&](std::string& out) {
    const platform::testing::ProgramResult r =
        platform::testing::RunProgram({LIBSENTRY_TOOL, dir_});
    out = r.out;
    return r.exit;
  };
  std::string out;
  EXPECT_EQ(run(out), 0) << out;
  EXPECT_EQ(out,
            "DLL {A} Datei=a.so verlangt=1.0 registriert=2.0 | Registriert=1 VersionOK=1 "
            "DateiVorhanden=1 RegistrierteDateiVorhanden=1\n");
  // With a.so gone, both file flags turn 0 and the exit status turns 1, even though the entry is
  // still registered.
  std::filesystem::remove(dir_ + "/a.so");
  EXPECT_EQ(run(out), 1) << out;
  EXPECT_NE(out.find("DateiVorhanden=0 RegistrierteDateiVorhanden=0"), std::string::npos) << out;
}

}  // namespace
