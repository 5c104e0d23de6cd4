#include "dbtools/common/db_backup.h"

#include <memory>

#include "db/file_database.h"
#include "runtime/app_error.h"
#include "runtime/variant.h"

namespace dbtools {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& why) {
  throw runtime::AppError(runtime::kErrPathFileAccess, what + ": " + why,
                          "dbtools.BackupSqliteDatabase");
}

// Removes a partial copy unless released.
class PartialFile {
 public:
  PartialFile(platform::FileSystem& files, std::string path)
      : files_(files), path_(std::move(path)) {}
  ~PartialFile() {
    if (!path_.empty()) files_.RemoveFile(path_);
  }
  void Release() { path_.clear(); }

 private:
  platform::FileSystem& files_;
  std::string path_;
};

}  // namespace

std::string BackupFileName(const std::string& dbFile, double nowSerial, int n) {
  // Folder (with its slash), stem and extension; a leading dot starts no extension.
  const std::size_t slash = dbFile.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = dbFile.rfind('.');
  if (dot == std::string::npos || dot <= start) dot = dbFile.size();
  std::string name = dbFile.substr(start, dot - start) + "_Sicherung_" +
                     runtime::FormatDate(nowSerial, "yyyymmdd_hhnnss");
  if (n > 1) name += "_" + std::to_string(n);
  return dbFile.substr(0, start) + name + dbFile.substr(dot);
}

std::string BackupSqliteDatabase(const std::string& dbFile, double nowSerial,
                                 platform::FileSystem& files) {
  if (!files.IsFile(dbFile)) {
    Fail("Die Datenbankdatei '" + dbFile + "' kann nicht gesichert werden",
         "die Datei wurde nicht gefunden");
  }
  std::unique_ptr<db::FileDatabaseCopy> source;
  try {
    source = std::make_unique<db::FileDatabaseCopy>(dbFile);
  } catch (const runtime::AppError& e) {
    Fail("Die Datenbankdatei '" + dbFile + "' kann nicht gelesen werden", e.description);
  }

  // Claim a free name: neither the copy's name nor its temporary one may exist, and the
  // temporary file is created exclusively, so that no existing file is replaced.
  std::string target, partialName;
  for (int n = 1; n <= 100 && target.empty(); ++n) {
    std::string candidate = BackupFileName(dbFile, nowSerial, n);
    if (files.Exists(candidate)) continue;
    std::unique_ptr<platform::WritableFile> claimed;
    if (files.OpenForWriting(candidate + kPartialBackupSuffix, platform::WriteMode::CreateNew,
                             claimed) == platform::ERROR_SUCCESS) {
      claimed->Close();
      target = candidate;
      partialName = candidate + kPartialBackupSuffix;
    }
  }
  if (target.empty()) {
    Fail("Die Sicherungskopie von '" + dbFile + "' kann nicht angelegt werden",
         "kein freier Dateiname oder der Ordner ist schreibgeschützt");
  }
  PartialFile partial(files, partialName);
  PartialFile partialJournal(files, partialName + "-journal");
  const std::string what = "Die Sicherungskopie '" + target + "' konnte nicht geschrieben werden";
  try {
    source->WriteTo(partialName);
  } catch (const runtime::AppError& e) {
    Fail(what, e.description);
  }
  // The name of a finished copy appears only now. Should one have appeared meanwhile, it stays.
  if (files.Exists(target)) Fail(what, "eine Datei dieses Namens ist inzwischen entstanden");
  if (const long rc = files.RenameFile(partialName, target); rc != platform::ERROR_SUCCESS) {
    Fail(what, "die fertige Kopie kann nicht umbenannt werden (Fehler " + std::to_string(rc) + ")");
  }
  partial.Release();
  partialJournal.Release();
  return target;
}

}  // namespace dbtools
