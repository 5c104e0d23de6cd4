/*
 * Builds a reference description of a database schema in a file database and checks a live
 * database against it. The reference stores tables, columns and indexes per dbversion.
 * clsCreateStructInfo holds two connections: cnKalivo_ to the database being examined and
 * cnConfig_ to the reference. GetKalivoDbBaseData reads the version that every query filters on.
 * BuildTableInfo and BuildIndexInfo replace that version's rows from the live schema. CheckTables
 * compares live schema and reference in both directions and reports each difference through Raise
 * as a numbered type. clsAdoComp turns type codes into names and grades type mismatches.
 * OpenConfigDB and OpenKalivoDB must come before the other calls, and once stop_ is set the check
 * loops end early.
 */
#include "dbtools/solvik3/schema_reference.h"

#include "db/connection_string.h"
#include "db/file_database.h"
#include "dbtools/common/errmgr.h"
#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/privilege_check.h"
#include "platform/install_layout.h"
#include "runtime/app_error.h"
#include "runtime/text.h"

namespace solvik3 {

using errmgr::ErrorIn;
using runtime::Variant;
using StringTools::FillPlaceholders;
using StringTools::NzValue;
using StringTools::SqlText;

namespace {

// These are the ErrorIn flags every method here uses; the two Build methods add errRollback for
// the transaction they have open.
constexpr std::int32_t kPassUp = errmgr::errReraise | errmgr::errMarkHandled;

// A db::Recordset value as text ("" for Null).
std::string Text(const Variant& v) { return StringTools::NzText(v, ""); }

// The stored query TabellenFelder cannot expose the qualified column "tabellen.dbversion" on
// SQLite: a view's columns are addressed by their own names. The lookups therefore filter on
// the view's column "dbversion", which is tabellen.dbversion.
//   original: "SELECT * FROM TabellenFelder WHERE tabellen.dbversion=[*] AND fname LIKE '[*]' AND
//   tname LIKE '[*]'"
constexpr const char* kSqlColumnRef =
    "SELECT * FROM TabellenFelder WHERE dbversion=[*] AND fname LIKE '[*]' AND tname LIKE '[*]'";
//   original: "SELECT fname FROM TabellenFelder WHERE tabellen.dbversion=[*] AND tname LIKE '[*]'"
constexpr const char* kSqlColumnsOfTable =
    "SELECT fname FROM TabellenFelder WHERE dbversion=[*] AND tname LIKE '[*]'";

// The reference file's schema. Columns link to their table through tabellen.id = felder.FkTableID,
// while indexes name their table directly. Every row carries the dbversion it describes, so one
// file can hold several versions. The view joins tables and columns under aliases, so lookups can
// filter on dbversion and read AdoType, max_charlen and Nullable.
constexpr const char* kReferenceSchema = R"sql(
CREATE TABLE IF NOT EXISTS tabellen (
  id LONG NOT NULL PRIMARY KEY,
  dbversion LONG NOT NULL,
  tname TEXT(64) NOT NULL);
CREATE TABLE IF NOT EXISTS felder (
  FkTableID LONG NOT NULL,
  fname TEXT(64) NOT NULL,
  dbversion LONG NOT NULL,
  adotype LONG NOT NULL,
  max_charlen LONG NOT NULL DEFAULT 0,
  nullable SHORT NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS felder_table ON felder(FkTableID);
CREATE TABLE IF NOT EXISTS indexe (
  FkTableName TEXT(64) NOT NULL,
  dbversion LONG NOT NULL,
  iname TEXT(64) NOT NULL,
  colname TEXT(64) NOT NULL,
  PrimaryKey SHORT NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS indexe_version ON indexe(dbversion);
CREATE VIEW IF NOT EXISTS TabellenFelder AS
  SELECT tabellen.dbversion AS dbversion, tabellen.tname AS tname, felder.fname AS fname,
         felder.adotype AS AdoType, felder.max_charlen AS max_charlen, felder.nullable AS Nullable
  FROM tabellen INNER JOIN felder ON felder.FkTableID = tabellen.id;
)sql";

}  // namespace

// ---------------------------------------------------------------------------------------------
// clsAdoComp

clsAdoComp::clsAdoComp() {
  // Names are keyed as "#" plus the code, so 202 is stored under "#202", and AdoName builds its
  // key the same way.
  static const std::pair<int, const char*> kNames[] = {
      {2, "SmallInt"},       {3, "Integer"},   {4, "Single"},           {7, "Date"},
      {8, "BSTR"},           {11, "Boolean"},  {17, "UnsignedTinyInt"}, {20, "BigInt"},
      {72, "GUID"},          {129, "Char"},    {130, "WChar"},          {133, "DBDate"},
      {135, "DBTimeStamp"},  {200, "VarChar"}, {201, "LongVarChar"},    {202, "VarWChar"},
      {203, "LongWVarChar"}, {8192, "Array"}};
  for (const auto& [type, name] : kNames) names_["#" + std::to_string(type)] = name;
}

std::string clsAdoComp::AdoName(std::int32_t lAdoType) const {
  auto it = names_.find("#" + std::to_string(lAdoType));
  // A code missing from the table yields "[Unbekannt]" instead of failing.
  return it == names_.end() ? "[Unbekannt]" : it->second;
}

void clsAdoComp::CheckTypeComp(std::int32_t lTypeExp, std::int32_t lType, std::int32_t& WarnType,
                               std::string& sNameFound, std::string& sNameExp) const {
  const std::int32_t e = lTypeExp, f = lType;
  // Equal codes give 0 (no warning), as do expected 3 with found 2, and 129 with 130 in either
  // order. Expected 2 with found 3, or expected 16 with found 2 or 3, give type 5. Every other
  // mismatch gives 6; for example, expected 200 with found 202 gives 6.
  if (e == f || (e == 3 && f == 2) || (e == 129 && f == 130) || (e == 130 && f == 129))
    WarnType = 0;
  else if ((e == 2 && f == 3) || (e == 16 && (f == 2 || f == 3)))
    WarnType = 5;
  else
    WarnType = 6;
  // The name outputs are written only for a warning; on 0 the caller's strings keep whatever they
  // held before.
  if (WarnType != 0) {
    sNameFound = AdoName(f);
    sNameExp = AdoName(e);
  }
}

// ---------------------------------------------------------------------------------------------
// Reference database place

std::string ReferenceDbPath(const std::string& explicitPath) {
  // An explicit path wins; otherwise PrivilegeCheck chooses between the program's own "compiled"
  // folder and the shipped data folder, with the file named after ProgramName plus ".refdb".
  if (!explicitPath.empty()) return explicitPath;
  // The reference that "Solvik aufbauen" writes in the maintenance context is a file of the
  // program's own; the delivered one is shipped with it.
  if (PrivilegeCheck())
    return StringTools::AddBackslash(platform::OwnFilesFolder()) + "compiled/" + ProgramName() +
           ".refdb";
  return StringTools::AddBackslash(platform::ShippedDataFolder()) + ProgramName() + ".refdb";
}

void CreateReferenceDbIfMissing(const std::string& path, platform::FileSystem& files) {
  // An existing file is left alone, so a reference that is already there is never replaced here.
  if (files.Exists(path)) return;
  const auto slash = path.rfind('/');
  // Folders are created only when a '/' appears past the first character; a bare file name, or a
  // path whose only '/' is the leading one, creates none.
  if (slash != std::string::npos && slash > 0) files.CreateFolders(path.substr(0, slash));
  try {
    db::CreateFileDatabase(path, kReferenceSchema);
  } catch (const runtime::AppError& e) {
    // A partly created file is removed before the error is thrown again with the path, so a failed
    // attempt leaves no file behind for the next Exists check to accept.
    files.RemoveFile(path);
    throw runtime::AppError(
        runtime::kErrPathFileAccess,
        "Die Referenzdatenbank '" + path + "' kann nicht angelegt werden: " + e.description,
        "clsCreateStructInfo");
  }
}

// ---------------------------------------------------------------------------------------------
// clsCreateStructInfo

clsCreateStructInfo::clsCreateStructInfo(std::string referenceDbPath)
    : configPath_(ReferenceDbPath(referenceDbPath)) {}

// Closing may throw for a connection whose Open failed; that error is swallowed, so the destructor
// never throws.
clsCreateStructInfo::~clsCreateStructInfo() {
  if (cnConfig_) {
    try {
      cnConfig_->Close();
    } catch (const runtime::AppError&) {
      // closing a connection that failed to open: nothing left to release
    }
  }
}

void clsCreateStructInfo::Raise(std::int32_t type, const std::string& table, const std::string& p1,
                                const std::string& p2, const std::string& p3) {
  // Without a Warning handler, every difference is dropped silently.
  if (Warning) Warning(type, table, p1, p2, p3);
}

void clsCreateStructInfo::OpenKalivoDB(std::shared_ptr<db::Connection> cnKalivo) {
  cnKalivo_ = std::move(cnKalivo);
}

void clsCreateStructInfo::OpenConfigDB() {
  const db::ConnectionTarget config = db::FileDatabaseTarget(configPath_);
  const std::string sCONFIG = config.shownString;  // the connection string the report shows
  try {
    // A connection left open by an earlier call is closed before a new one replaces it, so
    // OpenConfigDB can be called repeatedly, as ExistDBVersion does.
    if (cnConfig_ && cnConfig_->State() != db::adStateClosed) cnConfig_->Close();
    cnConfig_ = std::make_shared<db::Connection>();
    cnConfig_->SetCursorLocation(db::CursorLocation::Client);
    cnConfig_->Open(config);
  } catch (...) {
    // The shown connection string is passed to ErrorIn for the error report.
    ErrorIn("clsCreateStructInfo.OpenConfigDB", {}, kPassUp, cnConfig_, "sCONFIG", {sCONFIG});
  }
}

void clsCreateStructInfo::GetKalivoDbBaseData(std::int32_t& lVersion) {
  try {
    // Only the first row of praxis is read; when there is no row, or on any error, both version_
    // and lVersion keep their previous values.
    auto rs = cnKalivo_->OpenRecordset("SELECT version FROM praxis");
    if (!rs->IsEOF()) {
      version_ = rs->Fields("Version").Value().ToLong();
      lVersion = version_;
    }
  } catch (const std::exception&) {
    // the version stays as it was: the caller compares against the previous one
  }
}

bool clsCreateStructInfo::ExistDBVersion(std::int32_t nDBVers) {
  try {
    // Reopens the reference on every call, then tests whether any table row exists for nDBVers.
    OpenConfigDB();
    auto rs = cnConfig_->OpenRecordset(
        FillPlaceholders("SELECT * FROM tabellen WHERE dbversion=[*]", {nDBVers}));
    return !rs->IsEOF();
  } catch (...) {
    ErrorIn("clsCreateStructInfo.ExistDBVersion(nDBVers)", {nDBVers}, kPassUp, cnConfig_);
  }
  // This line is reached only when the catch block completes.
  return false;
}

bool clsCreateStructInfo::TableDefined(const std::string& sTable) {
  try {
    // The lookup uses version_, so GetKalivoDbBaseData must already have read the version; the
    // escaped name is matched with LIKE.
    auto rs = cnConfig_->OpenRecordset(
        FillPlaceholders("SELECT * FROM tabellen WHERE dbversion=[*] AND tname LIKE '[*]'",
                         {version_, SqlText(sTable)}));
    return !rs->IsEOF();
  } catch (...) {
    ErrorIn("clsCreateStructInfo.TableDefined(sTable)", {sTable}, kPassUp, cnConfig_);
  }
  return false;
}

void clsCreateStructInfo::CheckTables() {
  try {
    stop_ = false;
    // In the first pass, each live table missing from the reference raises type 2. For a known
    // table, columns are compared in both directions, then indexes unless blSkipIndexCheck is set;
    // stop_ is checked after each step.
    auto rsTables =
        cnKalivo_->OpenSchema(db::Schema::Tables, {Variant(), Variant(), Variant(), "TABLE"});
    for (; !rsTables->IsEOF() && !stop_; rsTables->MoveNext()) {
      const std::string table = Text((*rsTables)["TABLE_NAME"]);
      if (!TableDefined(table)) {
        Raise(2, runtime::ToUpperText(table));
        continue;
      }
      CheckColInfo(table);
      if (stop_) break;
      CheckColInfoRev(table);
      if (!blSkipIndexCheck && !stop_) {
        CheckIndexInfo(table);
        if (!stop_) CheckIndexInfoRev(table);
      }
    }
    if (stop_) return;
    // In the second pass, each reference table of this version that the live schema lacks raises
    // type 1.
    auto rsRef = cnConfig_->OpenRecordset(
        FillPlaceholders("SELECT * FROM tabellen WHERE dbversion=[*]", {version_}));
    for (; !rsRef->IsEOF() && !stop_; rsRef->MoveNext()) {
      const std::string tname = Text((*rsRef)["tname"]);
      auto rs = cnKalivo_->OpenSchema(db::Schema::Tables, {Variant(), Variant(), tname, "TABLE"});
      if (rs->IsEOF()) Raise(1, runtime::ToUpperText(tname));
    }
  } catch (...) {
    ErrorIn("clsCreateStructInfo.CheckTables", {}, kPassUp, cnKalivo_);
  }
}

void clsCreateStructInfo::CheckColInfo(const std::string& sTable) {
  // sPlace follows the loop's progress, so an error report names the column and whether its
  // reference lookup or its comparison failed.
  std::string sPlace = "Spaltenschema";
  try {
    auto rsCols = cnKalivo_->OpenSchema(db::Schema::Columns, {Variant(), Variant(), sTable});
    for (; !rsCols->IsEOF() && !stop_; rsCols->MoveNext()) {
      Pump();
      const std::string col = Text((*rsCols)["COLUMN_NAME"]);
      sPlace = "Referenz zu " + col;
      auto rsRef = cnConfig_->OpenRecordset(
          FillPlaceholders(kSqlColumnRef, {version_, SqlText(col), SqlText(sTable)}));
      // A live column without a reference row raises type 4 and is not compared further.
      if (rsRef->IsEOF()) {
        Raise(4, runtime::ToUpperText(sTable), runtime::ToUpperText(col));
        continue;
      }
      sPlace = "Vergleich von " + col;
      const std::int32_t found = (*rsCols)["DATA_TYPE"].ToLong();
      std::int32_t warnType = 0;
      std::string nameFound, nameExp;
      adoComp_.CheckTypeComp((*rsRef)["AdoType"].ToLong(), found, warnType, nameFound, nameExp);
      if (warnType != 0) Raise(warnType, sTable, runtime::ToUpperText(col), nameFound, nameExp);
      // Lengths are compared only for adWChar columns, with a Null length counting as 0: live 50
      // against a reference of 40 raises 8, and live 30 against 40 raises 7.
      if (found == db::adWChar) {
        const std::int32_t len = NzValue((*rsCols)["CHARACTER_MAXIMUM_LENGTH"], 0).ToLong();
        const std::int32_t expected = (*rsRef)["max_charlen"].ToLong();
        if (len > expected)
          Raise(8, sTable, runtime::ToUpperText(col), std::to_string(len),
                std::to_string(expected));
        else if (len < expected)
          Raise(7, sTable, runtime::ToUpperText(col), std::to_string(len),
                std::to_string(expected));
      }
      const bool allowsNull = (*rsCols)["IS_NULLABLE"].ToBoolean();
      const bool refAllowsNull = (*rsRef)["Nullable"].ToBoolean();
      // A difference in nullability raises 11 when only the live column allows Null, and 12 when
      // only the reference does.
      if (allowsNull != refAllowsNull)
        Raise(allowsNull ? 11 : 12, sTable, runtime::ToUpperText(col));
    }
  } catch (...) {
    ErrorIn("clsCreateStructInfo.CheckColumn(sTable)", {sTable}, kPassUp, cnKalivo_, "sPlace",
            {sPlace});
  }
}

void clsCreateStructInfo::CheckColInfoRev(const std::string& sTable) {
  try {
    // In the reverse direction, each reference column of this table that the live table lacks
    // raises type 3.
    auto rsRef =
        cnConfig_->OpenRecordset(FillPlaceholders(kSqlColumnsOfTable, {version_, SqlText(sTable)}));
    for (; !rsRef->IsEOF() && !stop_; rsRef->MoveNext()) {
      const std::string fname = Text((*rsRef)["fname"]);
      auto rs = cnKalivo_->OpenSchema(db::Schema::Columns, {Variant(), Variant(), sTable, fname});
      if (rs->IsEOF()) Raise(3, runtime::ToUpperText(sTable), runtime::ToUpperText(fname));
    }
  } catch (...) {
    ErrorIn("clsCreateStructInfo.CheckColInfoRev(sTable)", {sTable}, kPassUp, cnConfig_);
  }
}

void clsCreateStructInfo::CheckIndexInfo(const std::string& sTable) {
  std::string sIdxInfo, sSQL;
  try {
    auto rsIdx = cnKalivo_->OpenSchema(db::Schema::Indexes,
                                       {Variant(), Variant(), Variant(), Variant(), sTable});
    for (; !rsIdx->IsEOF() && !stop_; rsIdx->MoveNext()) {
      const std::string iname = Text((*rsIdx)["INDEX_NAME"]);
      // sIdxInfo and sSQL hold the current index and query for the error report.
      sIdxInfo = iname + "(" + Text((*rsIdx)["COLUMN_NAME"]) + ")";
      // Names go through SqlText here as everywhere: an apostrophe in a name must not end
      // the literal.
      sSQL = FillPlaceholders(
          "SELECT * FROM indexe WHERE dbversion=[*] AND FkTableName LIKE '[*]' AND iname LIKE "
          "'[*]'",
          {version_, SqlText(sTable), SqlText(iname)});
      auto rsRef = cnConfig_->OpenRecordset(sSQL);
      // An index missing from the reference raises 10 with its name and column; the lookup matches
      // the index name only, not its column.
      if (rsRef->IsEOF())
        Raise(10, sTable, runtime::ToUpperText(iname) + "(" + Text((*rsIdx)["COLUMN_NAME"]) + ")");
    }
  } catch (...) {
    ErrorIn("clsCreateStructInfo.CheckIndex(sTable)", {sTable}, kPassUp, cnKalivo_, "sIdxInfo,sSQL",
            {sIdxInfo, sSQL});
  }
}

void clsCreateStructInfo::CheckIndexInfoRev(const std::string& sTable) {
  try {
    auto rsRef = cnConfig_->OpenRecordset(
        FillPlaceholders("SELECT * FROM indexe WHERE dbversion=[*] AND FkTableName LIKE '[*]'",
                         {version_, SqlText(sTable)}));
    for (; !rsRef->IsEOF() && !stop_; rsRef->MoveNext()) {
      const std::string iname = Text((*rsRef)["iname"]);
      auto rs = cnKalivo_->OpenSchema(db::Schema::Indexes,
                                      {Variant(), Variant(), iname, Variant(), sTable});
      // Each reference index of this table that the live schema does not return raises type 9.
      if (rs->IsEOF()) Raise(9, sTable, runtime::ToUpperText(iname));
    }
  } catch (...) {
    ErrorIn("clsCreateStructInfo.CheckIndexInfoRev(sTable)", {sTable}, kPassUp, cnConfig_);
  }
}

void clsCreateStructInfo::BuildTableInfo() {
  std::string sTable;
  try {
    const std::int32_t v = version_;
    // One transaction: a build that fails half-way leaves the previous description in place
    // (and the file is written once instead of once per column).
    cnConfig_->BeginTrans();
    // Deleting first makes a rebuild of the same version replace its rows instead of duplicating
    // them; rows of other versions stay.
    cnConfig_->Execute(FillPlaceholders("DELETE FROM tabellen WHERE dbversion=[*]", {v}));
    cnConfig_->Execute(FillPlaceholders("DELETE FROM felder WHERE dbversion=[*]", {v}));
    std::int32_t m = 0;
    {
      auto rs = cnConfig_->OpenRecordset("SELECT MAX(id) AS maxid FROM tabellen");
      // New ids continue after the largest existing id across all versions: with a maximum of 40
      // the first table gets 41 and the next 42; on an empty table the maximum is Null, which
      // becomes 0, so ids start at 1.
      if (!rs->IsEOF()) m = NzValue((*rs)["maxid"], 0).ToLong();
    }
    auto rsTables =
        cnKalivo_->OpenSchema(db::Schema::Tables, {Variant(), Variant(), Variant(), "TABLE"});
    std::int32_t k = 0;
    for (; !rsTables->IsEOF(); rsTables->MoveNext()) {
      ++k;
      sTable = Text((*rsTables)["TABLE_NAME"]);
      cnConfig_->Execute(
          FillPlaceholders("INSERT INTO tabellen(id,dbversion,tname) VALUES([*],[*],'[*]')",
                           {m + k, v, SqlText(sTable)}));
      // The columns are written under the same id, which links felder to tabellen through
      // FkTableID.
      CreateColInfo(sTable, m + k, v);
    }
    cnConfig_->CommitTrans();
  } catch (...) {
    // errRollback is added to the flags here, because the transaction begun above is still open
    // when an error arrives.
    ErrorIn("clsCreateStructInfo.BuildTableInfo", {}, kPassUp | errmgr::errRollback, cnConfig_,
            "sTable", {sTable});
  }
}

void clsCreateStructInfo::CreateColInfo(const std::string& sTableName, std::int32_t nFkTable,
                                        std::int32_t nDbVersion) {
  try {
    auto rsCols = cnKalivo_->OpenSchema(db::Schema::Columns, {Variant(), Variant(), sTableName});
    for (; !rsCols->IsEOF(); rsCols->MoveNext()) {
      Pump();
      const bool nullable = (*rsCols)["IS_NULLABLE"].ToBoolean();
      // Nullable is stored as -1 for true and 0 for false, and a Null maximum length is stored as
      // 0.
      cnConfig_->Execute(FillPlaceholders(
          std::string(
              "INSERT INTO felder(FkTableID,fname,dbversion,adotype,max_charlen, nullable) ") +
              "VALUES([*],'[*]',[*],[*],[*],[*])",
          {nFkTable, SqlText(Text((*rsCols)["COLUMN_NAME"])), nDbVersion,
           (*rsCols)["DATA_TYPE"].ToLong(),
           NzValue((*rsCols)["CHARACTER_MAXIMUM_LENGTH"], 0).ToLong(), nullable ? -1 : 0}));
    }
  } catch (...) {
    ErrorIn("clsCreateStructInfo.CreateColInfo(sTableName,nFkTable,nDbVersion)",
            {sTableName, nFkTable, nDbVersion}, kPassUp, cnConfig_);
  }
}

void clsCreateStructInfo::BuildIndexInfo() {
  std::string sInsert;
  try {
    const std::int32_t v = version_;
    // The index schema for all tables is opened before the transaction begins; this version's old
    // index rows are deleted inside it.
    auto rsIdx = cnKalivo_->OpenSchema(db::Schema::Indexes);
    cnConfig_->BeginTrans();
    cnConfig_->Execute(FillPlaceholders("DELETE FROM indexe WHERE dbversion=[*]", {v}));
    for (; !rsIdx->IsEOF(); rsIdx->MoveNext()) {
      // Each index column becomes one row, with PrimaryKey stored as -1 for true; sInsert keeps
      // the latest statement for the error report.
      sInsert = FillPlaceholders(
          std::string("INSERT INTO indexe(FkTableName,dbversion,iname,colname,PrimaryKey) ") +
              "VALUES('[*]',[*],'[*]','[*]',[*])",
          {SqlText(Text((*rsIdx)["TABLE_NAME"])), v, SqlText(Text((*rsIdx)["INDEX_NAME"])),
           SqlText(Text((*rsIdx)["COLUMN_NAME"])), (*rsIdx)["PRIMARY_KEY"].ToBoolean() ? -1 : 0});
      cnConfig_->Execute(sInsert);
    }
    cnConfig_->CommitTrans();
  } catch (...) {
    ErrorIn("clsCreateStructInfo.BuildIndexInfo", {}, kPassUp | errmgr::errRollback, cnConfig_,
            "sInsert", {sInsert});
  }
}

}  // namespace solvik3
