#pragma once
// Test helpers: plain SQLite access for building fixtures, and a fixture with one file database.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "db/ado.h"
#include "platform/testing/temp_folder.h"

namespace db::testing {

// Runs statements on a file with plain SQLite (creating it), as fixtures are built.
inline void SqliteExec(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open(file.c_str(), &db);
  char* err = nullptr;
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  std::string msg = err ? err : (db ? sqlite3_errmsg(db) : "open failed");
  sqlite3_free(err);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("fixture: " + msg + " in " + sql);
}

// A fresh file database in a private folder, opened on demand through the ADO-shaped objects.
class FileDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_.File("praxis.db");
    SqliteExec(file_, "PRAGMA user_version = 1");
  }
  void Fixture(const std::string& sql) { SqliteExec(file_, sql); }
  std::shared_ptr<Connection> Open(CursorLocation location = CursorLocation::Server) {
    auto cn = std::make_shared<Connection>();
    cn->SetCursorLocation(location);
    cn->Open(file_);
    return cn;
  }
  static runtime::Variant Scalar(Connection& cn, const std::string& sql) {
    auto rs = cn.OpenRecordset(sql);
    return rs->Fields(0).Value();
  }
  static std::int64_t Count(Connection& cn, const std::string& where,
                            const std::string& table = "t") {
    return Scalar(cn, "SELECT COUNT(*) FROM " + table + " WHERE " + where).ToLongLong();
  }

  platform::testing::TempFolder dir_{"kalivo-db"};
  std::string file_;
};

}  // namespace db::testing
