/*
 * Reads and rewrites the link table through one database connection owned by clsKalivoDb. OpenDB
 * must run first: every query goes through Cn(), which raises error 91 while no connection exists.
 * Each operation keeps a line marker that its catch block hands to ErrorInAt with its method name
 * and, where one exists, the connection, using flags that record the error and pass it on to the
 * caller. CorrectAssignments uses HoldsPlaceholder to choose rows, ReplaceAll to build each new
 * link and RowKey to name each row in the undo file.
 */
#include "dbtools/linkfix/db_access.h"

#include "db/ado.h"
#include "dbtools/common/string_tools.h"
#include "dbtools/common/tracer.h"
#include "dbtools/common/undo_file.h"
#include "dbtools/linkfix/handler.h"
#include "runtime/app_error.h"
#include "runtime/text.h"
#include "runtime/variant.h"

namespace linkfix {

namespace {

using runtime::Variant;
using StringTools::FillPlaceholders;

// The error is recorded as handled and thrown on to the caller.
constexpr std::int32_t kFlags = errmgr::errReraise | errmgr::errMarkHandled;

struct VersionText {
  std::int32_t version;
  const char* text;
};

// Looked up by exact version only, so a number between entries, such as 31, stays unknown.
constexpr VersionText kVersionTexts[] = {
    {1, "KV 3.2.5 (05/2000) oder KV 3.3.2 (12/2000)"},
    {15, "KV 3.3.4 (03/2001)"},
    {23, "KV 3.3.5 (05/2002)"},
    {28, "KV 3.3.6 (06/2003) oder KV 3.3.7 oder KV 3.3.7 SP1 (11/2004)"},
    {29, "KV 3.4.0 (05/2006) oder KV 3.4.0 SP1 (10/2006)"},
    {30, "KV 3.6 (03/2007)"},
    {32, "KV 3.8 (02/2008)"},
    {33, "KV 4.0"},
};
constexpr std::int32_t kFirstLaterVersion = 34;

// Exact case only, so "::qmurl::" is no placeholder; a Null link holds none.
bool HoldsPlaceholder(const Variant& docurl) {
  return StringTools::Contains(StringTools::NzText(docurl), kPlaceholder,
                               StringTools::BinaryCompare);
}

// What names the current row of treatqm for the undo file: its counter "id", or, in a table
// without one, the values of every other column.
dbtools::ColumnValues RowKey(const db::Recordset& rs) {
  dbtools::ColumnValues key;
  for (int i = 0; i < rs.FieldCount(); ++i) {
    const db::Field& field = rs.Fields(i);
    const std::string name = runtime::ToLowerText(field.Name());
    // Column names compare without case, so "ID" counts too; once found, the id alone is the key
    // and any columns collected before it are dropped. Example: columns (leistung, ID, docurl)
    // give just {ID}.
    if (name == "id") return {{field.Name(), field.Value()}};
    if (name != "docurl") key.emplace_back(field.Name(), field.Value());
  }
  return key;
}

}  // namespace

std::string ReplaceAll(const std::string& text, const std::string& part,
                       const std::string& replacement) {
  // An empty part would match at every position without advancing, so the text comes back
  // unchanged.
  if (part.empty()) return text;
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, from)) {
    out.append(text, from, at - from);
    out += replacement;
    from = at + part.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

clsKalivoDb::clsKalivoDb(std::function<db::ConnectionTarget()> locateDatabase,
                         std::shared_ptr<Tracer> tracer)
    : locateDatabase_(std::move(locateDatabase)), tracer_(std::move(tracer)) {}

clsKalivoDb::~clsKalivoDb() { CloseDB(); }

void clsKalivoDb::Trace(const std::string& text, int level, const std::string& method) const {
  if (tracer_) tracer_->Write(text, level, method, 0);
}

db::Connection& clsKalivoDb::Cn() const {
  // Error 91 when OpenDB has not run or did not create the connection.
  if (!cnTmr) throw runtime::AppError(runtime::kErrObjectNotSet);
  return *cnTmr;
}

void clsKalivoDb::OpenDB() {
  std::int32_t line = 0;
  try {
    // The line markers name the failing step in the error report; a target that cannot be opened
    // is reported at 30.
    line = 10;
    const db::ConnectionTarget target =
        locateDatabase_ ? locateDatabase_() : db::ConnectionTarget{};
    line = 20;
    // The connection object is created once and reused, an open one closed first, so a second
    // OpenDB reconnects while the shared pointer from Connection() stays the same.
    if (!cnTmr) {
      cnTmr = std::make_shared<db::Connection>();
    } else if (cnTmr->State() != db::adStateClosed) {
      cnTmr->Close();
    }
    line = 30;
    cnTmr->Open(target);
  } catch (...) {
    ErrorInAt(line, "clsKalivoDb.OpenDB", {}, kFlags, cnTmr);
  }
}

void clsKalivoDb::CloseDB() {
  try {
    if (cnTmr && cnTmr->State() != db::adStateClosed) cnTmr->Close();
  } catch (...) {  // closing is best effort: the program ends or opens anew after it
  }
}

std::int32_t clsKalivoDb::GetDBVersion() {
  std::int32_t line = 0;
  try {
    line = 10;
    auto rs = Cn().OpenRecordset("SELECT version FROM praxis");
    line = 20;
    // -1 marks an empty praxis table; only the first row is read.
    std::int32_t version = -1;
    if (!rs->IsEOF()) version = rs->Fields("Version").Value().ToLong();
    rs->Close();
    return version;
  } catch (...) {
    ErrorInAt(line, "clsKalivoDb.GetDBVersion", {}, kFlags, cnTmr);
  }
  return -1;
}

std::string clsKalivoDb::DBVersionToString(std::int32_t nDBVersion) {
  try {
    std::string text = "unbekannte Programmversion";
    // Any number from 34 up gets the later-version text; the table loop then overrides by exact
    // match, so 33 keeps its own entry.
    if (nDBVersion >= kFirstLaterVersion) text = "> KV 4.0";
    for (const VersionText& v : kVersionTexts) {
      if (v.version == nDBVersion) text = v.text;
    }
    return "DBVersion " + std::to_string(nDBVersion) + ", " + text;
  } catch (...) {
    // The argument is passed so the report shows the number this call got.
    ErrorInAt(10, "clsKalivoDb.DBVersionToString(nDBVersion)", {Variant(nDBVersion)}, kFlags);
  }
  return {};
}

bool clsKalivoDb::HasQmAssignments() {
  try {
    // TOP 1 fetches at most one row, since only emptiness matters.
    auto rs = Cn().OpenRecordset("SELECT TOP 1 * FROM treatqm");
    const bool any = !rs->IsEOF();
    rs->Close();
    return any;
  } catch (...) {
    ErrorInAt(10, "clsKalivoDb.HasQmAssignments", {}, kFlags, cnTmr);
  }
  return false;
}

bool clsKalivoDb::HasQmAssignmentsWithPlaceholders() {
  std::int32_t line = 0;
  try {
    line = 10;
    auto rs = Cn().OpenRecordset("SELECT * FROM treatqm");
    line = 20;
    bool found = false;
    // The scan stops at the first link holding the placeholder.
    while (!found && !rs->IsEOF()) {
      found = HoldsPlaceholder(rs->Fields("docurl").Value());
      rs->MoveNext();
    }
    rs->Close();
    return found;
  } catch (...) {
    ErrorInAt(line, "clsKalivoDb.HasQmAssignmentsWithPlaceholders", {}, kFlags, cnTmr);
  }
  return false;
}

std::int32_t clsKalivoDb::CorrectAssignments(const std::string& sBaseURL, dbtools::UndoFile* undo) {
  const char* const method = "clsKalivoDb.CorrectAssignments";
  std::int32_t line = 0;
  bool inTransaction = false;
  try {
    line = 10;
    // Level 5 traces the overall step; level 1 traces each link and the final count.
    Trace(FillPlaceholders("Correcting URL placeholder '[*]' => '[*]'",
                           {Variant(std::string(kPlaceholder)), Variant(sBaseURL)}),
          5, method);
    line = 20;
    // All links in one transaction: a correction that stops half-way (an error, a killed
    // process) leaves every link as it was, so no database holds half old and half new links.
    Cn().BeginTrans();
    inTransaction = true;
    // A static cursor with optimistic locking lets each matching row be updated while the set is
    // walked.
    auto rs = Cn().OpenRecordset("SELECT * FROM treatqm", db::CursorType::Static,
                                 db::LockType::Optimistic);
    std::int32_t count = 0;
    line = 30;
    while (!rs->IsEOF()) {
      const Variant& docurl = rs->Fields("docurl").Value();
      if (HoldsPlaceholder(docurl)) {
        line = 40;
        const std::string oldUrl = docurl.ToString();
        const std::string newUrl = ReplaceAll(oldUrl, kPlaceholder, sBaseURL);
        Trace(FillPlaceholders("Correcting URL '[*]' => '[*]'", {Variant(oldUrl), Variant(newUrl)}),
              1, method);
        line = 45;
        // Recorded before SetValue: docurl refers to the field itself, so after the update it
        // would hold the new link instead of the old one.
        if (undo != nullptr) undo->RecordUpdate("treatqm", RowKey(*rs), {{"docurl", docurl}});
        line = 50;
        rs->SetValue("docurl", Variant(newUrl));
        rs->Update();
        // Counts rows, not placeholders: a link holding the placeholder twice counts once.
        ++count;
        // Back to the loop's marker, so a failure in MoveNext is not reported under the update
        // step.
        line = 30;
      }
      rs->MoveNext();
    }
    line = 60;
    rs->Close();
    line = 65;
    // The undo file reaches disk before the commit, so no committed change lacks its undo entry.
    if (undo != nullptr) undo->Commit();
    line = 70;
    Cn().CommitTrans();
    inTransaction = false;
    Trace(FillPlaceholders("assignments corrected, count=[*]", {Variant(count)}), 1, method);
    return count;
  } catch (...) {
    // errRollback takes the changes back and notes the outcome in the error report.
    const std::int32_t flags = inTransaction && cnTmr && cnTmr->TransactionLevel() > 0
                                   ? kFlags | errmgr::errRollback
                                   : kFlags;
    ErrorInAt(line, "clsKalivoDb.CorrectAssignments(sBaseURL)", {Variant(sBaseURL)}, flags, cnTmr);
  }
  return 0;
}

}  // namespace linkfix
