// The layer end to end: kalivo-regsvr registers the test server in a private registry, a client
// creates its object by ProgID, calls it across the library boundary, and unregistration takes
// every entry away again.

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "automation/client.h"
#include "automation/server.h"
#include "platform/testing/program_run.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/temp_folder.h"

namespace automation {
namespace {

// kClsid and the TypeLib and Interface GUIDs checked below differ only in the first group.
constexpr const char* kProgId = "kalivotest.Counter";
constexpr const char* kClsid = "{6B1F0E21-3C41-4D5A-9E77-0A1B2C3D4E5F}";

class AutomationServer : public ::testing::Test {
 protected:
  // Set before any Regsvr or registry() call, so that both the kalivo-regsvr process and this test
  // use the private registry in the test folder.
  void SetUp() override { env_.Set("KALIVO_REGISTRY_DIR", dir_); }

  // Runs kalivo-regsvr with the test's registry; its exit status.
  int Regsvr(std::vector<std::string> args) {
    // The program path goes in front of its arguments.
    args.insert(args.begin(), REGSVR_PATH);
    const platform::testing::ProgramResult run =
        platform::testing::RunProgram(args, {}, platform::testing::OutputStreams::kJoined);
    // With kJoined the output stays in run.out, so output_ holds everything the program wrote.
    output_ = run.out + run.err;
    return run.exit;
  }
  // What the last Regsvr wrote.
  std::string Output() const { return output_; }
  std::string Classes(const std::string& path, const std::string& name = "") {
    // A missing value reads as "<fehlt>", so a failed comparison shows that it is absent.
    return registry().ReadString(platform::HKEY_CLASSES_ROOT, path, name).value_or("<fehlt>");
  }
  // Opened afresh on each call, so it sees what the separate regsvr process wrote.
  platform::FileRegistry registry() { return platform::Registry::FromEnvironment(); }

  platform::testing::TempFolder temp_{"automation"};
  // Relies on temp_ being declared above it, since members are initialised in declaration order.
  const std::string dir_ = temp_.String();
  platform::testing::ScopedEnv env_;
  std::string output_;
};

TEST_F(AutomationServer, RegisterCreateCallUnregister) {
  ASSERT_EQ(Regsvr({TEST_SERVER_PATH}), 0) << Output();
  // The registered library path is compared in canonical form, so the test holds even when
  // TEST_SERVER_PATH is relative or runs through a link.
  const std::string library = std::filesystem::canonical(TEST_SERVER_PATH).string();
  EXPECT_EQ(Classes(std::string(kProgId) + "\\CLSID"), kClsid);
  EXPECT_EQ(Classes(std::string("CLSID\\") + kClsid + "\\InprocServer32"), library);
  EXPECT_EQ(Classes(std::string("CLSID\\") + kClsid + "\\InprocServer32", "ThreadingModel"),
            "Apartment");
  EXPECT_EQ(Classes(std::string("CLSID\\") + kClsid + "\\ProgID"), kProgId);
  EXPECT_EQ(Classes(std::string("CLSID\\") + kClsid + "\\TypeLib"),
            "{6B1F0E20-3C41-4D5A-9E77-0A1B2C3D4E5F}");
  EXPECT_EQ(Classes("TypeLib\\{6B1F0E20-3C41-4D5A-9E77-0A1B2C3D4E5F}\\1.1"), "kalivotest");
  EXPECT_EQ(Classes("TypeLib\\{6B1F0E20-3C41-4D5A-9E77-0A1B2C3D4E5F}\\1.1\\409\\linux64"), library);
  EXPECT_EQ(Classes("Interface\\{6B1F0E22-3C41-4D5A-9E77-0A1B2C3D4E5F}"), "_Counter");

  {
    Ref<IDispatch> a = CreateObject(kProgId, registry());
    Ref<IDispatch> b = CreateObject(kProgId, registry());
    // The text "3" is converted to a number: 2 + 3 gives 5.
    EXPECT_EQ(Call(*a, "Add", {runtime::Variant(2), runtime::Variant("3")}).ToLong(), 5);
    Put(*a, "Shared", runtime::Variant(5));
    EXPECT_EQ(Call(*b, "Shared").ToLong(), 5);  // module state shared by both objects
    std::vector<runtime::Variant> twice{runtime::Variant(std::int16_t{21})};
    // The argument is passed by reference: the vector's element changes in place from 21 to 42.
    Invoke(*b, "Twice", kInvokeMethod, twice);
    EXPECT_EQ(twice[0].ToLong(), 42);

    // A record built inside the library is usable here through dispatch.
    runtime::Variant record = Call(*a, "Record", {runtime::Variant("Meier")});
    IDispatch& dict = DispatchOf(record);
    EXPECT_EQ(Call(dict, "Item", {runtime::Variant("name")}), runtime::Variant("Meier"));
    EXPECT_EQ(Call(dict, "Item", {runtime::Variant("count")}).ToLong(), 5);
    // An empty name gives Nothing instead of a record.
    EXPECT_TRUE(IsNothing(Call(*a, "Record", {runtime::Variant("")})));

    try {
      // Fail raises an application error carrying the number it was given, 11, with the library as
      // its source.
      Call(*a, "Fail", {runtime::Variant(11)});
      FAIL() << "no error";
    } catch (const runtime::AppError& e) {
      EXPECT_EQ(e.number, 11);
      EXPECT_EQ(e.description, "Testfehler 11");
      EXPECT_EQ(e.source, "KALIVOTEST.SO");
    }
    try {
      // Setting Shared to 0 is rejected with error 101.
      Put(*a, "Shared", runtime::Variant(0));
      FAIL() << "no error";
    } catch (const runtime::AppError& e) {
      EXPECT_EQ(e.number, 101);
    }

    // RTLD_NOLOAD returns a handle only when CreateObject has already loaded the library; it takes
    // a reference of its own.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(handle, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    // The library refuses to unload while the objects are alive.
    EXPECT_EQ(canUnload(), S_FALSE);
    a = Ref<IDispatch>();
    b = Ref<IDispatch>();
    EXPECT_EQ(canUnload(), S_FALSE) << "the record is still alive";
    record = runtime::Variant();
    // It may unload only once the record, the last object made in the library, is released too.
    EXPECT_EQ(canUnload(), S_OK);
    dlclose(handle);  // only the reference taken here
  }

  // Unregistration must remove the ProgID, CLSID, TypeLib and Interface keys.
  ASSERT_EQ(Regsvr({"-u", TEST_SERVER_PATH}), 0) << Output();
  EXPECT_EQ(Classes(std::string(kProgId) + "\\CLSID"), "<fehlt>");
  EXPECT_FALSE(registry().KeyExists(platform::HKEY_CLASSES_ROOT, std::string("CLSID\\") + kClsid));
  EXPECT_FALSE(registry().KeyExists(platform::HKEY_CLASSES_ROOT,
                                    "TypeLib\\{6B1F0E20-3C41-4D5A-9E77-0A1B2C3D4E5F}"));
  EXPECT_FALSE(registry().KeyExists(platform::HKEY_CLASSES_ROOT,
                                    "Interface\\{6B1F0E22-3C41-4D5A-9E77-0A1B2C3D4E5F}"));
  // Unregistering a server that is no longer registered still exits with 0.
  EXPECT_EQ(Regsvr({"-u", TEST_SERVER_PATH}), 0) << "unregistering twice";
  try {
    CreateObject(kProgId, registry());
    FAIL() << "created without registration";
  } catch (const CreationError& e) {
    // 429 is the error for a ProgID that is not registered.
    EXPECT_EQ(e.number, 429);
    EXPECT_NE(e.reason.find("nicht registriert"), std::string::npos) << e.reason;
  }
}

TEST_F(AutomationServer, CreationNamesWhyItFails) {
  // The registry entries are written by hand and point at a library that does not exist, so
  // creation must fail and name that path.
  registry().WriteString(platform::HKEY_CLASSES_ROOT, std::string(kProgId) + "\\CLSID", "", kClsid);
  registry().WriteString(platform::HKEY_CLASSES_ROOT,
                         std::string("CLSID\\") + kClsid + "\\InprocServer32", "",
                         dir_ + "/fehlt.so");
  try {
    CreateObject(kProgId, registry());
    FAIL() << "created from a missing library";
  } catch (const CreationError& e) {
    EXPECT_EQ(e.number, 429);
    EXPECT_NE(e.reason.find(dir_ + "/fehlt.so"), std::string::npos) << e.reason;
  }
}

TEST_F(AutomationServer, RegsvrExitStatuses) {
  // Without arguments the exit status is 2, and 3 when the file cannot be loaded.
  EXPECT_EQ(Regsvr({}), 2);
  EXPECT_EQ(Regsvr({dir_ + "/fehlt.so"}), 3);
  EXPECT_NE(Output().find("kann nicht geladen werden"), std::string::npos) << Output();
  EXPECT_EQ(Regsvr({"libm.so.6"}), 4);  // loads, but is no server
  // --help exits with 0 and prints the usage line.
  EXPECT_EQ(Regsvr({"--help"}), 0);
  EXPECT_NE(Output().find("Aufruf: kalivo-regsvr"), std::string::npos);
}

}  // namespace
}  // namespace automation
