// A server registered by kalivo-regsvr is recognised by kalivo-libsentry, the registration
// check of the installers: both use the same registry layout of a type library.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/testing/program_run.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::ProgramResult;
using platform::testing::RunProgram;

constexpr const char* kTypeLib = "{6B1F0E20-3C41-4D5A-9E77-0A1B2C3D4E5F}";

class RegistrationCheck : public ::testing::Test {
 protected:
  // Registers a copy of `server` in the folder, then checks it with a Libsentry.ini that asks for
  // the test server's type library 1.1 beside it.
  void SetUp() override { env_.Set("KALIVO_REGISTRY_DIR", dir_.File("reg")); }

  ProgramResult RegisterAndCheck(const std::string& server) {
    const fs::path copy = dir_.Path() / "libkalivotest.so";
    fs::copy_file(server, copy, fs::copy_options::overwrite_existing);
    dir_.Write("Libsentry.ini", std::string("[DLL]\nCount=1\nCLSID1=") + kTypeLib +
                                    "\nFile1=libkalivotest.so\nVersion1=1.1\nPathexp1=app\n");
    const ProgramResult reg = RunProgram({REGSVR_EXE, copy.string()});
    EXPECT_EQ(reg.exit, 0) << reg.out << reg.err;
    return RunProgram({LIBSENTRY_TOOL, dir_.String()});
  }

  platform::testing::TempFolder dir_{"registration_check"};
  platform::testing::ScopedEnv env_;
};

TEST_F(RegistrationCheck, ALanguageNeutralTypeLibraryCountsAsRegisteredWithItsFile) {
  const ProgramResult check = RegisterAndCheck(TEST_SERVER_NEUTRAL);
  EXPECT_EQ(check.exit, 0) << check.out << check.err;
  EXPECT_EQ(check.out, std::string("DLL ") + kTypeLib +
                           " Datei=libkalivotest.so verlangt=1.1 registriert=1.1 | Registriert=1 "
                           "VersionOK=1 DateiVorhanden=1 RegistrierteDateiVorhanden=1\n");
}

// The check reads the file of a type library under LCID 0 only; a server that registers its
// type library for another language (0x409 here, as the bridge does) is registered in a
// sufficient version, but its file is not found there.
TEST_F(RegistrationCheck, ATypeLibraryOfAnotherLanguageHasNoFileWhereTheCheckLooks) {
  const ProgramResult check = RegisterAndCheck(TEST_SERVER_409);
  EXPECT_EQ(check.exit, 1) << check.out << check.err;
  EXPECT_NE(check.out.find("Registriert=1 VersionOK=1 DateiVorhanden=1 "
                           "RegistrierteDateiVorhanden=0"),
            std::string::npos)
      << check.out;
}

TEST_F(RegistrationCheck, WithoutIniFileNothingCountsAsPresent) {
  const ProgramResult check = RunProgram({LIBSENTRY_TOOL, dir_.String()});
  EXPECT_EQ(check.exit, 1) << check.out;
  EXPECT_NE(check.out.find("Libsentry.ini fehlt"), std::string::npos) << check.out;
}

}  // namespace
