#include "dbtools/solvik3/frm_main_services.h"

#include <filesystem>

#include "dbtools/common/db_backup.h"
#include "dbtools/common/db_locator.h"
#include "dbtools/solvik3/binder.h"
#include "dbtools/solvik3/privilege_check.h"
#include "dbtools/solvik3/struct_info.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "runtime/app_error.h"

namespace solvik3 {

namespace {

class BinderCatalogue : public TestCatalogue {
 public:
  std::int32_t CountTests() const override { return binder_.CountTests(); }
  ISolvikTest& GetTest(std::int16_t index) override { return binder_.GetTest(index); }
  std::string TestResultStr(std::int32_t result) const override {
    return binder_.TestResultStr(result);
  }

 private:
  clsTESTBINDER binder_;
};

// A reference file (and the folders for it) that a build created. Unless the build finished, it
// is removed again when the builder goes, after the builder's own connection to it is closed:
// an empty or half-built reference would pass for a real one and hide that none exists.
struct CreatedReference {
  std::filesystem::path file;
  std::filesystem::path firstNewFolder;  // empty when the folder existed
  bool finished = true;

  ~CreatedReference() {
    if (finished) return;
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (firstNewFolder.empty()) return;
    for (auto dir = file.parent_path(); !dir.empty(); dir = dir.parent_path()) {
      if (!std::filesystem::remove(dir, ec) || dir == firstNewFolder) break;
    }
  }
};

class StructInfoBuilder : public SchemaReferenceBuilder {
 public:
  StructInfoBuilder(const std::string& path, std::function<void()> doEvents)
      : path_(path), info_(path) {
    info_.DoEvents = std::move(doEvents);
  }
  void CreateIfMissing() override {
    const std::filesystem::path file = ReferenceDbPath(path_);
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) return;
    std::filesystem::path firstNewFolder;
    for (auto dir = file.parent_path(); !dir.empty() && !std::filesystem::exists(dir, ec);
         dir = dir.parent_path()) {
      firstNewFolder = dir;
    }
    CreateReferenceDbIfMissing(file.string());
    created_.file = file;
    created_.firstNewFolder = firstNewFolder;
    created_.finished = false;
  }
  void OpenConfigDB() override { info_.OpenConfigDB(); }
  void OpenKalivoDB(std::shared_ptr<db::Connection> cn) override { info_.OpenKalivoDB(std::move(cn)); }
  void GetKalivoDbBaseData(std::int32_t& lVersion) override { info_.GetKalivoDbBaseData(lVersion); }
  void BuildTableInfo() override { info_.BuildTableInfo(); }
  void BuildIndexInfo() override {
    info_.BuildIndexInfo();
    created_.finished = true;
  }

 private:
  std::string path_;
  CreatedReference created_;  // declared before info_: removed after info_ closed the file
  clsCreateStructInfo info_;
};

}  // namespace

std::unique_ptr<TestCatalogue> MakeCheckCatalogue() { return std::make_unique<BinderCatalogue>(); }

std::unique_ptr<SchemaReferenceBuilder> MakeReferenceBuilder(const std::string& referenceDbPath,
                                                             std::function<void()> doEvents) {
  return std::make_unique<StructInfoBuilder>(referenceDbPath, std::move(doEvents));
}

std::string AuthCodeDateFormatSetting() {
  platform::Registry registry = platform::Registry::FromEnvironment();
  platform::RegistryKey key;
  if (registry.OpenKey(platform::HKEY_LOCAL_MACHINE, kSettingsKey, platform::KEY_QUERY_VALUE, key) !=
      platform::ERROR_SUCCESS) {
    return {};
  }
  platform::RegistryValue value;
  if (key.QueryValue(kAuthCodeFormatValue, value) != platform::ERROR_SUCCESS) return {};
  return value.AsString().value_or(std::string());
}

FrmMainServices MakeProgramServices(const CommandLine& cl, std::shared_ptr<platform::Dialogs> dialogs) {
  FrmMainServices s;
  s.dialogs = std::move(dialogs);
  s.clock = platform::MakeSystemClock();
  s.commandLine = cl.rawText;
  s.privileged = [] { return PrivilegeCheck(); };
  s.programFolder = ProgramFolder();
  s.reportPath = cl.report;
  s.referenceDbPath = cl.refdb;
  // The structure check asks for its reference before it gets the environment, so the place
  // named on the command line is set for the whole process.
  SetReferenceDbPathOverride(cl.refdb);
  s.locateDatabase = [db = cl.db] {
    DbLocator locator;
    locator.RaiseWhenMissing = true;
    locator.ExplicitValue = db;
    return locator.ConnectionString();
  };
  s.makeCatalogue = [] { return MakeCheckCatalogue(); };
  s.makeReferenceBuilder = [](const std::string& path, std::function<void()> doEvents) {
    return MakeReferenceBuilder(path, std::move(doEvents));
  };
  s.associatedProgram = [](const std::string& file) { return platform::AssociatedProgramForFile(file); };
  s.fallbackViewer = "xdg-open";
  s.startDetached = [](const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string error;
    if (!platform::StartDetached(argv, &error)) {
      throw runtime::AppError(runtime::kErrFileNotFound,
                              "Das Programm '" + program + "' konnte nicht gestartet werden: " + error,
                              "FileAssociation");
    }
  };
  s.backupDatabase = [](const std::string& file, double now) {
    return dbtools::BackupSqliteDatabase(file, now);
  };
  s.authCodeDateFormat = [] { return AuthCodeDateFormatSetting(); };
  return s;
}

}  // namespace solvik3
