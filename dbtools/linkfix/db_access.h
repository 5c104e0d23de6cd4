#pragma once
// clsKalivoDb: the link-correction tool's access to the scheduling database. It holds one
// connection (cnTmr), closed when the object ends. Every operation records its errors through
// the error manager under its own name and passes them on to the caller.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "db/connection_target.h"

class Tracer;

namespace dbtools {
class UndoFile;
}

namespace db {
class Connection;
}

namespace linkfix {

// What a stored link holds in place of the Pelisto server's base address (exact case).
inline constexpr const char* kPlaceholder = "::QMURL::";
// The first database version whose links may hold the placeholder.
inline constexpr std::int32_t kFirstCorrectableVersion = 33;

// Every occurrence of `part` (exact case) in `text` replaced by `replacement`; the inserted
// text is not searched again.
std::string ReplaceAll(const std::string& text, const std::string& part,
                       const std::string& replacement);

class clsKalivoDb {
 public:
  // `locateDatabase` gives the database (DbLocator); `tracer` may be null.
  clsKalivoDb(std::function<db::ConnectionTarget()> locateDatabase, std::shared_ptr<Tracer> tracer);
  ~clsKalivoDb();
  clsKalivoDb(const clsKalivoDb&) = delete;
  clsKalivoDb& operator=(const clsKalivoDb&) = delete;

  // (Re)opens the connection to the locator's database.
  void OpenDB();
  // Closes the connection; never fails.
  void CloseDB();
  // praxis.version of the first row; -1 when the table has no row.
  std::int32_t GetDBVersion();
  // "DBVersion <n>, <program version text>".
  std::string DBVersionToString(std::int32_t nDBVersion);
  // treatqm holds at least one row.
  bool HasQmAssignments();
  // Some treatqm.docurl holds the placeholder.
  bool HasQmAssignmentsWithPlaceholders();
  // Replaces the placeholder by `sBaseURL` in every link that holds it (as given: the caller
  // checks the address). All links change in one transaction. With `undo`, each changed row
  // (its key and old link) is recorded there first, and the undo file is committed to disk
  // before the transaction is. Returns the number of links changed; on failure nothing changed.
  std::int32_t CorrectAssignments(const std::string& sBaseURL, dbtools::UndoFile* undo = nullptr);

  // The open connection (null before OpenDB).
  const std::shared_ptr<db::Connection>& Connection() const { return cnTmr; }

 private:
  // The connection; error 91 before OpenDB.
  db::Connection& Cn() const;
  void Trace(const std::string& text, int level, const std::string& method) const;

  std::function<db::ConnectionTarget()> locateDatabase_;
  std::shared_ptr<Tracer> tracer_;
  std::shared_ptr<db::Connection> cnTmr;
};

}  // namespace linkfix
