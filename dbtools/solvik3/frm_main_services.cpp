#include "dbtools/solvik3/frm_main_services.h"

#include <filesystem>

#include "dbtools/common/db_backup.h"
#include "dbtools/common/db_locator.h"
#include "dbtools/solvik3/binder.h"
#include "dbtools/solvik3/privilege_check.h"
#include "dbtools/solvik3/struct_info.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/shell.h"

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
  void OpenKalivoDB(std::shared_ptr<db::Connection> cn) override {
    info_.OpenKalivoDB(std::move(cn));
  }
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

namespace {

class SolvikParts : public ProgramParts {
 public:
  explicit SolvikParts(std::string db) : db_(std::move(db)) {}
  bool Privileged() override { return PrivilegeCheck(); }
  std::string LocateDatabase() override {
    DbLocator locator;
    locator.RaiseWhenMissing = true;
    locator.ExplicitValue = db_;
    return locator.ConnectionString();
  }
  std::unique_ptr<TestCatalogue> MakeCatalogue() override { return MakeCheckCatalogue(); }
  std::unique_ptr<SchemaReferenceBuilder> MakeReferenceBuilder(
      const std::string& referenceDbPath, std::function<void()> doEvents) override {
    return solvik3::MakeReferenceBuilder(referenceDbPath, std::move(doEvents));
  }
  std::string BackupDatabase(const std::string& dbFile, double nowSerial) override {
    return dbtools::BackupSqliteDatabase(dbFile, nowSerial);
  }

 private:
  std::string db_;
};

}  // namespace

std::shared_ptr<ProgramParts> MakeProgramParts(const CommandLine& cl) {
  return std::make_shared<SolvikParts>(cl.db);
}

FrmMainServices MakeProgramServices(const CommandLine& cl,
                                    std::shared_ptr<platform::Dialogs> dialogs) {
  FrmMainServices s;
  s.dialogs = std::move(dialogs);
  s.clock = platform::MakeSystemClock();
  s.files = &platform::FileSystem::Default();
  s.shell = &platform::Shell::Default();
  s.registry = &platform::Registry::Default();
  s.parts = MakeProgramParts(cl);
  s.commandLine = cl.rawText;
  s.programFolder = ProgramFolder();
  s.reportPath = cl.report;
  s.referenceDbPath = cl.refdb;
  s.dryRun = cl.dryRun;
  // The structure check asks for its reference before it gets the environment, so the place
  // named on the command line is set for the whole process.
  SetReferenceDbPathOverride(cl.refdb);
  s.fallbackViewer = "xdg-open";
  return s;
}

}  // namespace solvik3
