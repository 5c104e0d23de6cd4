/*
 * Connects the window model to the program's real parts. The check catalogue and the
 * schema-reference builder are wrapped behind the window's interfaces. SolvikParts hands them out
 * together with the database locator, the privilege check and the SQLite backup.
 * MakeProgramServices fills FrmMainServices with the platform's Default() facilities and the
 * command-line settings. The reference builder pairs the structure-info builder with a guard that
 * records what CreateIfMissing created and removes it when the builder is destroyed, unless
 * BuildIndexInfo returned first.
 */
#include "dbtools/solvik3/main_window_services.h"

#include <filesystem>

#include "dbtools/common/db_backup.h"
#include "dbtools/common/db_locator.h"
#include "dbtools/solvik3/binder.h"
#include "dbtools/solvik3/privilege_check.h"
#include "dbtools/solvik3/schema_reference.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/install_layout.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/system_info.h"

namespace solvik3 {

namespace {

// Forwards each call unchanged to a binder that it owns and builds with the reference path of the
// command line.
class BinderCatalogue : public TestCatalogue {
 public:
  explicit BinderCatalogue(const std::string& referenceDbPath) : binder_(referenceDbPath) {}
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
  explicit CreatedReference(platform::FileSystem& files) : files(files) {}
  // Removes the file, then walks up from its folder and removes one folder per step. It stops
  // after the first new folder or at the first folder that cannot be removed. Example: for
  // /a/b/c/ref with only /a existing before, the walk removes /a/b/c and then /a/b.
  ~CreatedReference() {
    if (finished) return;
    files.RemoveFile(file.string());
    if (firstNewFolder.empty()) return;
    for (auto dir = file.parent_path(); !dir.empty(); dir = dir.parent_path()) {
      if (files.RemoveFolder(dir.string()) != platform::ERROR_SUCCESS || dir == firstNewFolder)
        break;
    }
  }

  platform::FileSystem& files;
  std::filesystem::path file;
  std::filesystem::path firstNewFolder;  // empty when the folder existed
  // Starts true, so a guard whose CreateIfMissing found the file, or was never called, removes
  // nothing.
  bool finished = true;
};

class StructInfoBuilder : public SchemaReferenceBuilder {
 public:
  StructInfoBuilder(const std::string& path, std::function<void()> doEvents,
                    platform::FileSystem& files)
      : path_(path), files_(files), created_(files), info_(path) {
    info_.DoEvents = std::move(doEvents);
  }
  void CreateIfMissing() override {
    const std::filesystem::path file = ReferenceDbPath(path_);
    // An existing reference is left alone, and the guard stays finished for it.
    if (files_.Exists(file.string())) return;
    std::filesystem::path firstNewFolder;
    // Each missing ancestor overwrites firstNewFolder, so the topmost missing folder is what
    // remains. For /a/b/c/ref with /a present, that is /a/b.
    for (auto dir = file.parent_path(); !dir.empty() && !files_.Exists(dir.string());
         dir = dir.parent_path()) {
      firstNewFolder = dir;
    }
    // The guard is armed only after the file was created. If creation throws, nothing is recorded
    // for removal.
    CreateReferenceDbIfMissing(file.string(), files_);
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
    // Reached only when BuildIndexInfo returned without throwing. A throw from any earlier step or
    // from this one leaves the created file to be removed.
    created_.finished = true;
  }

 private:
  std::string path_;
  platform::FileSystem& files_;
  CreatedReference created_;  // declared before info_: removed after info_ closed the file
  clsCreateStructInfo info_;
};

}  // namespace

std::unique_ptr<TestCatalogue> MakeCheckCatalogue(const std::string& referenceDbPath) {
  return std::make_unique<BinderCatalogue>(referenceDbPath);
}

std::unique_ptr<SchemaReferenceBuilder> MakeReferenceBuilder(const std::string& referenceDbPath,
                                                             std::function<void()> doEvents,
                                                             platform::FileSystem& files) {
  return std::make_unique<StructInfoBuilder>(referenceDbPath, std::move(doEvents), files);
}

namespace {

class SolvikParts : public ProgramParts {
 public:
  SolvikParts(std::string db, std::string referenceDbPath, const DbLocatorServices& locator)
      : db_(std::move(db)), referenceDbPath_(std::move(referenceDbPath)), locator_(locator) {}
  bool Privileged() override { return PrivilegeCheck(); }
  std::optional<db::ConnectionTarget> LocateDatabase() override {
    // Each call builds a fresh locator from the stored services, with the --db value as its
    // explicit value.
    DbLocator locator(locator_);
    locator.RaiseWhenMissing = true;
    locator.ExplicitValue = db_;
    return locator.Locate();
  }
  std::unique_ptr<TestCatalogue> MakeCatalogue() override {
    return MakeCheckCatalogue(referenceDbPath_);
  }
  std::unique_ptr<SchemaReferenceBuilder> MakeReferenceBuilder(
      const std::string& referenceDbPath, std::function<void()> doEvents) override {
    return solvik3::MakeReferenceBuilder(referenceDbPath, std::move(doEvents));
  }
  std::string BackupDatabase(const std::string& dbFile, double nowSerial) override {
    return dbtools::BackupSqliteDatabase(dbFile, nowSerial);
  }

 private:
  std::string db_;
  std::string referenceDbPath_;
  DbLocatorServices locator_;
};

}  // namespace

std::shared_ptr<ProgramParts> MakeProgramParts(const CommandLine& cl,
                                               const DbLocatorServices& locator) {
  return std::make_shared<SolvikParts>(cl.db, cl.refdb, locator);
}

FrmMainServices MakeProgramServices(const CommandLine& cl) {
  FrmMainServices s;
  // Not owned: the process's dialogs live until exit.
  s.dialogs = {std::shared_ptr<void>(), &platform::Dialogs::Default()};
  s.clock = platform::MakeSystemClock();
  s.files = &platform::FileSystem::Default();
  s.shell = &platform::Shell::Default();
  s.registry = &platform::Registry::Default();
  // The locator reads through the same registry and file system that the window gets.
  s.parts = MakeProgramParts(cl, {&platform::SystemInfo::Default(), s.registry, s.files});
  s.commandLine = cl.rawText;
  // Ends in "/" so that file names can be appended directly, as the window does for REPORT.TXT.
  s.programFolder = platform::OwnFilesFolder() + "/";
  // Copied as given; an empty --report leaves the window's default path in force.
  s.reportPath = cl.report;
  s.referenceDbPath = cl.refdb;
  s.dryRun = cl.dryRun;
  s.fallbackViewer = "xdg-open";
  return s;
}

}  // namespace solvik3
