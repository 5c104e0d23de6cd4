/*
 * Compares the nullability of every text column in the database with a reference database opened
 * in init. Rows in the reference are chosen by the schema version that UsableForDBVersion stored.
 * A text column that allows Null against the reference is a warning; if it also holds Nulls the
 * result is severe. The repair sets those Nulls to empty strings but leaves the column's
 * definition as it is. Tables and columns missing from the reference are logged and skipped.
 */
#include "dbtools/solvik3/checks/nullable.h"

#include <vector>

#include "db/connection_string.h"
#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/environment.h"
#include "dbtools/solvik3/schema_reference.h"

namespace solvik3 {

using runtime::Variant;
using StringTools::FillPlaceholders;
using StringTools::SqlText;

namespace {
// The reference view exposes tabellen.dbversion as its own column "dbversion".
//   original: "SELECT * FROM TabellenFelder WHERE tabellen.dbversion=[*] AND fname LIKE '[*]' AND
//   tname LIKE '[*]'"
constexpr const char* kSqlColumnRef =
    "SELECT * FROM TabellenFelder WHERE dbversion=[*] AND fname LIKE '[*]' AND tname LIKE '[*]'";
// The column's DATA_TYPE is turned to text and looked up in this comma-separated list with a text
// compare.
constexpr const char* kTextTypes = "129,130,200,201,202,203";
}  // namespace

std::string clsTestNullable::Name() const { return "Textfeld unerwartet NULLable"; }

std::string clsTestNullable::Description() const {
  return "Prüft, ob ein Textfeld auf "
         "NULLable steht, wenn es so ist sollen "
         "vorhandene NULL-Werte in einen Leerstring "
         "umgewandelt werden.";
}

bool clsTestNullable::UsableForDBVersion(std::int32_t nDBVersion) const {
  // Stored here because TheTest has no version parameter. Until this is called the version is 0,
  // and no reference row is likely to match.
  version_ = nDBVersion;
  return IsAppointmentSchemaVersion(nDBVersion);
}

std::string clsTestNullable::GetRepairQuestionPrompt() const {
  return "Die Reparatur ist unkritisch. Die Eigenschaften aller Textfelder "
         "werden NULLable geprüft und die NULL-Werte in Leestrings umgewandelt. Es sind keine "
         "Seiteneffekte zu erwarten.";
}

// The reference database is a file database opened with a client-side cursor. An open failure is
// passed on with the path.
void clsTestNullable::init(clsTestEnvironment* env) {
  env_ = env;
  const std::string path = ReferenceDbPath(env->referenceDbPath);
  try {
    cnRef_ = std::make_shared<db::Connection>();
    cnRef_->SetCursorLocation(db::CursorLocation::Client);
    cnRef_->Open(db::FileDatabaseTarget(path));
  } catch (...) {
    PassOn("clsTestNullable.ISolvikTest_init(env)", {}, cnRef_, "sConfig", {path});
  }
}

std::int32_t clsTestNullable::TheTest(bool blRepair) {
  std::int32_t result = trOk;
  try {
    auto rsTables =
        env_->cn->OpenSchema(db::Schema::Tables, {Variant(), Variant(), Variant(), "TABLE"});
    // Only schema entries of type TABLE are visited.
    for (const db::Recordset& row : Rows(rsTables)) {
      const std::string table = StringTools::NzText(row["TABLE_NAME"]);
      auto rsRef = cnRef_->OpenRecordset(
          FillPlaceholders("SELECT * FROM tabellen WHERE dbversion=[*] AND tname LIKE '[*]'",
                           {version_, SqlText(table)}));
      // An unknown table is only logged. It does not raise the result, as the test with table
      // fremd shows.
      if (rsRef->IsEOF()) {
        env_->Log(FillPlaceholders("Tabelle: '[*]' existiert nicht!", {table}));
        continue;
      }
      // Keeps the largest result code across all tables.
      result = std::max(result, CheckColumns(table, blRepair));
    }
  } catch (...) {
    PassOn("clsTestNullable.TheTest(blRepair)", {blRepair}, env_->cn);
  }
  return result;
}

// Works in two passes. The first flags text columns that allow Null where the reference does not.
// The second queries only the flagged columns for Nulls. The repair then updates only the columns
// found holding Nulls.
std::int32_t clsTestNullable::CheckColumns(const std::string& sTableName, bool blRepair) {
  std::int32_t result = trOk;
  try {
    std::vector<std::string> flagged;
    auto rsCols = env_->cn->OpenSchema(db::Schema::Columns, {Variant(), Variant(), sTableName});
    for (const db::Recordset& row : Rows(rsCols)) {
      const std::string col = StringTools::NzText(row["COLUMN_NAME"]);
      auto rsRef = cnRef_->OpenRecordset(
          FillPlaceholders(kSqlColumnRef, {version_, SqlText(col), SqlText(sTableName)}));
      // An unknown column is logged in English and skipped, with no effect on the result.
      if (rsRef->IsEOF()) {
        env_->Log(
            FillPlaceholders("No internal expectations found for [*].[*]", {sTableName, col}));
        continue;
      }
      const bool allowsNull = row["IS_NULLABLE"].ToBoolean();
      const bool textType = StringTools::InList(row["DATA_TYPE"].ToString(), kTextTypes, ",",
                                                StringTools::TextCompare);
      const bool refAllowsNull = (*rsRef)["Nullable"].ToBoolean();
      // All three must hold. A nullable text column is fine if the reference also allows Null, and
      // non-text columns are never flagged.
      if (allowsNull && textType && !refAllowsNull) {
        env_->Log(FillPlaceholders("Tabelle: [*]", {sTableName}));
        env_->Log(FillPlaceholders("Feld [*] unerwartet NULLable", {col}));
        flagged.push_back(col);
      }
    }
    if (flagged.empty()) return result;
    // From here a flagged column alone makes a warning, even with no Null in it.
    result = trWarning;
    std::vector<std::string> holdingNulls;
    for (const auto& col : flagged) {
      auto rs = env_->cn->OpenRecordset(
          FillPlaceholders("SELECT * FROM [*] WHERE [*] IS NULL", {sTableName, col}));
      if (!rs->IsEOF()) {
        env_->Log(FillPlaceholders("Tabelle: [*]", {sTableName}));
        env_->Log(FillPlaceholders("Feld [*] beinhaltet NULL-Werte", {col}));
        holdingNulls.push_back(col);
        result = trSevere;
      }
    }
    // The repair runs after the same logging as the check, so a repair run writes the same lines.
    if (blRepair) {
      for (const auto& col : holdingNulls)
        env_->cn->Execute(
            FillPlaceholders("UPDATE [*] SET [*]='' WHERE [*] IS NULL", {sTableName, col, col}));
    }
  } catch (...) {
    PassOn("clsTestNullable.CheckColumns(sTableName, blRepair)", {sTableName, blRepair}, env_->cn);
  }
  return result;
}

}  // namespace solvik3
