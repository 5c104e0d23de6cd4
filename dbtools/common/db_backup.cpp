#include "dbtools/common/db_backup.h"

#include <sqlite3.h>

#include <memory>

#include "runtime/app_error.h"
#include "runtime/variant.h"

namespace dbtools {

namespace {

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;

[[noreturn]] void Fail(const std::string& what, const std::string& why) {
  throw runtime::AppError(runtime::kErrPathFileAccess, what + ": " + why,
                          "dbtools.BackupSqliteDatabase");
}

DbHandle Open(const std::string& path, int flags, const std::string& what) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  DbHandle db(raw);
  if (rc != SQLITE_OK) {
    Fail(what, raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
  }
  sqlite3_busy_timeout(raw, 10000);
  return db;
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
  DbHandle source = Open(dbFile, SQLITE_OPEN_READONLY,
                         "Die Datenbankdatei '" + dbFile + "' kann nicht gelesen werden");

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
  {
    DbHandle dest = Open(partialName, SQLITE_OPEN_READWRITE, what);
    sqlite3_backup* backup = sqlite3_backup_init(dest.get(), "main", source.get(), "main");
    if (!backup) Fail(what, sqlite3_errmsg(dest.get()));
    int rc = sqlite3_backup_step(backup, -1);
    int finish = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) Fail(what, sqlite3_errstr(rc));
    if (finish != SQLITE_OK) Fail(what, sqlite3_errmsg(dest.get()));

    sqlite3_stmt* stmt = nullptr;
    std::string verdict;
    if (sqlite3_prepare_v2(dest.get(), "PRAGMA quick_check", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      verdict = text ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(stmt);
    if (verdict != "ok") Fail(what, "die Kopie ist nicht lesbar (" + verdict + ")");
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
