/*
 * Compares the columns of the live database with the expectations held in a separate reference
 * database, and flags text columns that allow NULL where the reference says they should not. init
 * opens the reference connection cnRef_, and UsableForDBVersion records the version that every
 * reference query filters on. TheTest walks the live tables and hands each table known to the
 * reference to CheckColumns. It keeps the highest rating over all tables.
 */
#include "dbtools/solvik3/checks/test_nullable.h"

#include <vector>

#include "dbtools/common/errmgr.h"
#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/environment.h"
#include "dbtools/solvik3/struct_info.h"

namespace solvik3 {

using runtime::Variant;
using StringTools::FillPlaceholders;
using StringTools::SqlText;

namespace {
// These flags go to every ErrorIn call here, so each error is reported and then passed on to the
// caller.
constexpr std::int32_t kPassUp = errmgr::errReraise | errmgr::errMarkHandled;
// The reference view exposes tabellen.dbversion as its own column "dbversion".
//   original: "SELECT * FROM TabellenFelder WHERE tabellen.dbversion=[*] AND fname LIKE '[*]' AND tname LIKE '[*]'"
constexpr const char* kSqlColumnRef =
    "SELECT * FROM TabellenFelder WHERE dbversion=[*] AND fname LIKE '[*]' AND tname LIKE '[*]'";
// DATA_TYPE codes that count as text; CheckColumns matches the column's code, as a string, against
// this comma-separated list.
constexpr const char* kTextTypes = "129,130,200,201,202,203";
}  // namespace

std::string clsTestNullable::Name() const { return "Textfeld unerwartet NULLable"; }

std::string clsTestNullable::Description() const {
  return std::string("Prüft, ob ein Textfeld auf ") + "NULLable steht, wenn es so ist sollen " +
         "vorhandene NULL-Werte in einen Leerstring " + "umgewandelt werden.";
}

bool clsTestNullable::UsableForDBVersion(std::int32_t nDBVersion) const {
  // version_ is stored as a side effect, and both TheTest and CheckColumns read it in their
  // reference queries, so RunTest relies on this call having been made first.
  version_ = nDBVersion;
  return nDBVersion >= 15 && nDBVersion < 60;
}

std::string clsTestNullable::GetRepairQuestionPrompt() const {
  return std::string("Die Reparatur ist unkritisch. Die Eigenschaften aller Textfelder ") +
         "werden NULLable geprüft und die NULL-Werte in Leestrings umgewandelt. Es sind keine "
         "Seiteneffekte zu erwarten.";
}

void clsTestNullable::init(clsTestEnvironment* env) {
  env_ = env;
  // The path comes from the environment's setting and is also passed to ErrorIn, so a failed open
  // reports the path it tried.
  const std::string path = ReferenceDbPath(env->referenceDbPath);
  try {
    cnRef_ = std::make_shared<db::Connection>();
    cnRef_->SetCursorLocation(db::CursorLocation::Client);
    cnRef_->Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
  } catch (...) {
    errmgr::ErrorIn("clsTestNullable.ISolvikTest_init(env)", {}, kPassUp, cnRef_, "sConfig", {path});
  }
}

std::int32_t clsTestNullable::RunTest() { return TheTest(false); }

void clsTestNullable::RunRepair() { TheTest(true); }

std::int32_t clsTestNullable::TheTest(bool blRepair) {
  std::int32_t result = trOk;
  try {
    // Only schema rows of type TABLE are visited; the first three restrictions are left empty and
    // filter nothing.
    auto rsTables = env_->cn->OpenSchema(db::Schema::Tables, {Variant(), Variant(), Variant(), "TABLE"});
    for (; !rsTables->IsEOF(); rsTables->MoveNext()) {
      const std::string table = StringTools::NzText((*rsTables)["TABLE_NAME"]);
      auto rsRef = cnRef_->OpenRecordset(FillPlaceholders(
          "SELECT * FROM tabellen WHERE dbversion=[*] AND tname LIKE '[*]'", {version_, SqlText(table)}));
      // A live table with no reference row for this version is logged and skipped, and does not
      // change the result.
      if (rsRef->IsEOF()) {
        env_->Log(FillPlaceholders("Tabelle: '[*]' existiert nicht!", {table}));
        continue;
      }
      // std::max keeps the largest code returned for any table.
      result = std::max(result, CheckColumns(table, blRepair));
    }
  } catch (...) {
    errmgr::ErrorIn("clsTestNullable.TheTest(blRepair)", {blRepair}, kPassUp, env_->cn);
  }
  return result;
}

std::int32_t clsTestNullable::CheckColumns(const std::string& sTableName, bool blRepair) {
  // CheckColumns rates a table trWarning when it has flagged columns and trSevere when one of them
  // holds NULLs. In repair mode it then replaces those NULLs with empty strings.
  std::int32_t result = trOk;
  try {
    std::vector<std::string> flagged;
    auto rsCols = env_->cn->OpenSchema(db::Schema::Columns, {Variant(), Variant(), sTableName});
    for (; !rsCols->IsEOF(); rsCols->MoveNext()) {
      const std::string col = StringTools::NzText((*rsCols)["COLUMN_NAME"]);
      auto rsRef = cnRef_->OpenRecordset(
          FillPlaceholders(kSqlColumnRef, {version_, SqlText(col), SqlText(sTableName)}));
      if (rsRef->IsEOF()) {
        env_->Log(FillPlaceholders("No internal expectations found for [*].[*]", {sTableName, col}));
        continue;
      }
      // A column is flagged only if all three hold: the live column is nullable, its type is in
      // kTextTypes, and the reference marks it not nullable.
      const bool allowsNull = (*rsCols)["IS_NULLABLE"].ToBoolean();
      const bool textType = StringTools::InList((*rsCols)["DATA_TYPE"].ToString(), kTextTypes, ",",
                                                StringTools::TextCompare);
      const bool refAllowsNull = (*rsRef)["Nullable"].ToBoolean();
      if (allowsNull && textType && !refAllowsNull) {
        env_->Log(FillPlaceholders("Tabelle: [*]", {sTableName}));
        env_->Log(FillPlaceholders("Feld [*] unerwartet NULLable", {col}));
        flagged.push_back(col);
      }
    }
    // With no flagged column the result stays trOk and the NULL scan is skipped.
    if (flagged.empty()) return result;
    result = trWarning;
    std::vector<std::string> holdingNulls;
    for (const auto& col : flagged) {
      auto rs = env_->cn->OpenRecordset(
          FillPlaceholders("SELECT * FROM [*] WHERE [*] IS NULL", {sTableName, col}));
      // Any returned row means at least one NULL; one such column lifts the whole table to
      // trSevere, while flagged columns without NULLs leave it at trWarning.
      if (!rs->IsEOF()) {
        env_->Log(FillPlaceholders("Tabelle: [*]", {sTableName}));
        env_->Log(FillPlaceholders("Feld [*] beinhaltet NULL-Werte", {col}));
        holdingNulls.push_back(col);
        result = trSevere;
      }
    }
    // Only columns that actually hold NULLs are updated, and the column's nullable setting itself
    // is left unchanged.
    if (blRepair) {
      for (const auto& col : holdingNulls)
        env_->cn->Execute(
            FillPlaceholders("UPDATE [*] SET [*]='' WHERE [*] IS NULL", {sTableName, col, col}));
    }
  } catch (...) {
    errmgr::ErrorIn("clsTestNullable.CheckColumns(sTableName, blRepair)", {sTableName, blRepair}, kPassUp,
                    env_->cn);
  }
  return result;
}

}  // namespace solvik3
