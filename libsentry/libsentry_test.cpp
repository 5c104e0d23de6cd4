// Loads the built libLibsentry.so as an installer would: from a current directory holding a
// Libsentry.ini, with its own registry folder, binding the exports by their mangled names.

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "libsentry/ini_entry.h"
#include "libsentry/testing/typelib_hive.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/temp_folder.h"

namespace {

using libsentry::CComIniAccess;
using EntryList = std::vector<CComIniAccess*>;

class LibsentryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ + "/reg");
    env_.Set("KALIVO_REGISTRY_DIR", dir_ + "/reg");
  }
  void TearDown() override {
    if (lib_ != nullptr) dlclose(lib_);
  }

  // A hive file with the given body below the editor's header.
  void Hive(const std::string& name, const std::string& body) {
    folder_.Write("reg/" + name, "Windows Registry Editor Version 5.00\n\n" + body);
  }

  void Load() {
    const std::string before = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    lib_ = dlopen(LIBSENTRY_SO, RTLD_NOW | RTLD_LOCAL);
    std::filesystem::current_path(before);
    ASSERT_NE(lib_, nullptr) << dlerror();
    getIniList_ = Bind<EntryList& (*)()>("_Z10GetIniListv");
    isRegistered_ = Bind<int (*)(const char*)>("_Z12IsRegisteredPKc");
    isVersionOK_ = Bind<int (*)(const char*, const char*)>("_Z11IsVersionOKPKcS0_");
    isRegisteredFileExists_ = Bind<int (*)(const char*)>("_Z22IsRegisteredFileExistsPKc");
  }
  template <typename Fn>
  Fn Bind(const char* name) {
    void* symbol = dlsym(lib_, name);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<Fn>(symbol);
  }
  // The three query flags of a GUID.
  std::array<int, 3> Flags(const char* guid) {
    return {isRegistered_(guid), isVersionOK_(guid, "nicht gelesen"),
            isRegisteredFileExists_(guid)};
  }

  platform::testing::ScopedEnv env_;
  platform::testing::TempFolder folder_{"libsentry_test"};
  const std::string dir_ = folder_.String();
  void* lib_ = nullptr;
  EntryList& (*getIniList_)() = nullptr;
  int (*isRegistered_)(const char*) = nullptr;
  int (*isVersionOK_)(const char*, const char*) = nullptr;
  int (*isRegisteredFileExists_)(const char*) = nullptr;
};

constexpr const char* kIni =
    "[DLL]\n"
    "Count=4\n"
    "CLSID1={A}\nFile1=a.so\nVersion1=1.0\nPathexp1=APP\n"
    "CLSID2={B}\nFile2=a.so\nVersion2=1.5\nPathexp2=app\n"
    "CLSID3={C}\nFile3=fehlt.so\nVersion3=1.5\nPathexp3=sys\n"
    "CLSID4={D}\nFile4=Nichts vorhanden\nVersion4=1.9\n"
    "[exe]\n"
    "count=4\n"
    "CLSID1={G}\nFile1=a.so\nVersion1=1.0\nPathexp1=app\n"
    "File2=a.so\nVersion2=1.0\nPathexp2=app\n"
    "File3=passwd\nPathexp3=Win\n"
    "File4=libc.so.6\nPathexp4=SYS\n"
    "[OCX]\n"
    "Count=1\n"
    "CLSID1={E}\nVersion1=1.0\nPathexp1=nirgends\nFile1=a.so\n";

TEST_F(LibsentryTest, ChecksEveryEntryAtLoadAndAnswersByGuid) {
  folder_.Write("Libsentry.ini", kIni);
  folder_.Write("a.so", "x");
  Hive("system.reg", libsentry::testing::MachineTypelibs(dir_));
  Hive("user.reg", "[HKEY_CURRENT_USER\\Software\\Classes\\TypeLib\\{G}\\1.0\\0\\linux64]\n@=\"" +
                       dir_ + "/a.so\"\n");
  Load();

  struct Case {
    const char* section;
    const char* guid;  // nullptr: entry without GUID
    int registered, versionOK, fileExists, registeredFileExists;
    const char* usage;
  };
  const Case cases[] = {
      // 1.0 required, 1.0 and 2.0 registered: exact; greatest 2.0; "a.so/2" checked as a.so.
      {"DLL", "{A}", 1, 1, 1, 1, "Verwendete Version: 2.0"},
      {"DLL", "{B}", 1, 0, 1, 0, "Verwendete Version: 1.4"},   // 1.5 against 1.4
      {"DLL", "{C}", 1, 1, 0, 0, "Verwendete Version: 2.0"},   // 1.5 against 2.0, file missing
      {"DLL", "{D}", 1, 0, 0, 0, "Verwendete Version: 1.10"},  // 1.9 against 1.10 (= 1.16)
      {"EXE", "{G}", 0, 0, 1, 0, ""},                          // only in the user's classes
      {"EXE", nullptr, 0, 0, 1, 0, ""},
      {"EXE", nullptr, 0, 0, 1, 0, ""},                    // "win": /etc
      {"EXE", nullptr, 0, 0, 1, 0, ""},                    // "sys": the system's library folder
      {"OCX", "{E}", 1, 0, 0, 0, "Verwendete Version: "},  // no version keys at all
  };
  const EntryList& list = getIniList_();
  ASSERT_EQ(list.size(), std::size(cases));
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Case& c = cases[i];
    const CComIniAccess& e = *list[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(e.SectionName(), c.section);
    EXPECT_EQ(e.GetClsid() ? std::string(e.GetClsid()) : "", c.guid ? c.guid : "");
    EXPECT_EQ(e.Registered(), c.registered);
    EXPECT_EQ(e.VersionOK(), c.versionOK);
    EXPECT_EQ(e.FileExists(), c.fileExists);
    EXPECT_EQ(e.RegisteredFileExists(), c.registeredFileExists);
    EXPECT_EQ(e.UsageText(), c.usage);
    if (c.guid != nullptr) {
      EXPECT_EQ(Flags(c.guid),
                (std::array<int, 3>{c.registered, c.versionOK, c.registeredFileExists}));
    }
  }
  EXPECT_STREQ(list[0]->GetTypelibFile(), (dir_ + "/a.so/2").c_str());
  EXPECT_EQ(list[3]->GetFile(), nullptr);  // "Nichts vorhanden" counts as missing
  EXPECT_EQ(*list[0]->ExpectedPath(), dir_ + "/a.so");
  EXPECT_EQ(*list[6]->ExpectedPath(), "/etc/passwd");
  EXPECT_FALSE(list[8]->ExpectedPath().has_value());  // unknown location word

  // Unknown, differently spelt and null GUIDs find nothing.
  for (const char* guid : {"{X}", "{a}", "", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(Flags(guid), (std::array<int, 3>{0, 0, 0})) << (guid ? guid : "null");
  }
}

TEST_F(LibsentryTest, TheLastFoundEntryAnswersWithoutSearchingTheListAgain) {
  folder_.Write("Libsentry.ini", kIni);
  Hive("system.reg", libsentry::testing::MachineTypelibs(dir_));
  Load();
  EXPECT_EQ(isRegistered_("{A}"), 1);
  // A caller may empty the list it was given; the remembered entry still answers, any other
  // GUID is no longer found.
  getIniList_().clear();
  EXPECT_EQ(isVersionOK_("{A}", nullptr), 1);
  EXPECT_EQ(isRegistered_("{A}"), 1);
  EXPECT_EQ(isRegistered_("{B}"), 0);
}

TEST_F(LibsentryTest, MissingIniOrSectionsGiveAnEmptyList) {
  Hive("system.reg", libsentry::testing::MachineTypelibs(dir_));
  Load();
  EXPECT_TRUE(getIniList_().empty());
  EXPECT_EQ(Flags("{A}"), (std::array<int, 3>{0, 0, 0}));
  dlclose(lib_);
  lib_ = nullptr;

  // Loading again reads the INI again; sections without Count and unknown sections add none.
  folder_.Write("Libsentry.ini",
                "[DLL]\nCLSID1={A}\n[Sonstiges]\nCount=3\n[OCX]\nCount=1\nCLSID1={A}\n");
  Load();
  ASSERT_EQ(getIniList_().size(), 1u);
  EXPECT_EQ(getIniList_()[0]->SectionName(), "OCX");
  EXPECT_EQ(isRegistered_("{A}"), 1);
  EXPECT_EQ(isVersionOK_("{A}", ""), 0);  // no required version
}

}  // namespace
