#include "db/file_database.h"

#include <sqlite3.h>

#include "runtime/app_error.h"

namespace db {
namespace {

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;

[[noreturn]] void Fail(const std::string& reason) {
  throw runtime::AppError(runtime::kErrPathFileAccess, reason, "db.FileDatabase");
}

// The handle is wrapped before rc is checked, so a handle SQLite allocated even on failure is
// closed by DbHandle when Fail throws.
DbHandle Open(const std::string& path, int flags) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  DbHandle db(raw);
  if (rc != SQLITE_OK) Fail(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
  // A locked file is retried for up to 10 seconds before a call fails.
  sqlite3_busy_timeout(raw, 10000);
  return db;
}

}  // namespace

void CreateFileDatabase(const std::string& path, const std::string& script) {
  DbHandle db = Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  char* msg = nullptr;
  if (sqlite3_exec(db.get(), script.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
    // The message is copied before sqlite3_free releases it.
    const std::string why = msg ? msg : sqlite3_errmsg(db.get());
    sqlite3_free(msg);
    Fail(why);
  }
}

struct FileDatabaseCopy::Source {
  DbHandle db;
};

FileDatabaseCopy::FileDatabaseCopy(const std::string& source)
    : source_(std::make_unique<Source>(Source{Open(source, SQLITE_OPEN_READONLY)})) {}

FileDatabaseCopy::~FileDatabaseCopy() = default;

void FileDatabaseCopy::WriteTo(const std::string& target) {
  DbHandle dest = Open(target, SQLITE_OPEN_READWRITE);
  sqlite3_backup* backup = sqlite3_backup_init(dest.get(), "main", source_->db.get(), "main");
  if (!backup) Fail(sqlite3_errmsg(dest.get()));
  // The step of -1 copies all pages at once. finish runs before any check, so the backup object is
  // released even when the step failed.
  const int rc = sqlite3_backup_step(backup, -1);
  const int finish = sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) Fail(sqlite3_errstr(rc));
  if (finish != SQLITE_OK) Fail(sqlite3_errmsg(dest.get()));

  sqlite3_stmt* stmt = nullptr;
  std::string verdict;
  if (sqlite3_prepare_v2(dest.get(), "PRAGMA quick_check", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    verdict = text ? reinterpret_cast<const char*>(text) : "";
  }
  sqlite3_finalize(stmt);
  // quick_check answers the single row 'ok' when it finds nothing; a failed prepare or step leaves
  // the verdict empty and fails too.
  if (verdict != "ok") Fail("die Kopie ist nicht lesbar (" + verdict + ")");
}

}  // namespace db
