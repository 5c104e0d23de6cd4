/*
 * Tests for the nullable text column check against a reference built by the fixture. They walk the
 * states warning, severe, and warning again after the repair, and check the messages for a table
 * and a column that have no reference.
 */
#include "dbtools/solvik3/checks/nullable.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "dbtools/solvik3/schema_reference.h"
#include "dbtools/solvik3/testing/check_fixtures.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/app_error.h"

namespace solvik3 {
namespace {

using schema_test::StructureTest;
using Lines = std::vector<std::string>;

// In probe, only the text columns name and notiz are nullable; id is NOT NULL and kurz, lang and
// wert are not text, so only name and notiz are flagged.
TEST_F(StructureTest, NullCheckThreeStatesAcrossItsRepair) {
  BuildReference();
  ReplaceProbe(
      "CREATE TABLE probe (id LONG NOT NULL, name TEXT(20), kurz SHORT, lang LONG, wert DOUBLE, "
      "notiz MEMO)");
  clsTestNullable t;
  // Must come first, because it sets the version that selects the reference rows.
  ASSERT_TRUE(t.UsableForDBVersion(35));
  h_.db().Insert("probe", {{"id", 1}, {"name", "Anna"}, {"notiz", "x"}});
  // The columns allow Null but hold none yet, so the result is a warning.
  EXPECT_EQ(h_.Run(t), trWarning);
  EXPECT_EQ(h_.ReportLines(), (Lines{"Tabelle: probe", "Feld name unerwartet NULLable",
                                     "Tabelle: probe", "Feld notiz unerwartet NULLable"}));

  h_.db().Insert(
      "probe",
      {{"id", 2}, {"name", runtime::Variant::Null()}, {"notiz", runtime::Variant::Null()}});
  EXPECT_EQ(h_.Run(t), trSevere);
  EXPECT_EQ(h_.ReportLines(), (Lines{"Tabelle: probe", "Feld name unerwartet NULLable",
                                     "Tabelle: probe", "Feld notiz unerwartet NULLable",
                                     "Tabelle: probe", "Feld name beinhaltet NULL-Werte",
                                     "Tabelle: probe", "Feld notiz beinhaltet NULL-Werte"}));

  // The repair turns the Nulls of row 2 into empty strings.
  h_.Repair(t);
  EXPECT_EQ(
      h_.db().Scalar("SELECT COUNT(*) FROM probe WHERE name IS NULL OR notiz IS NULL").ToLong(), 0);
  EXPECT_EQ(h_.db().Scalar("SELECT name FROM probe WHERE id=2").ToString(), "");
  // The column still allows Null, so the next run reports the same four warning lines.
  EXPECT_EQ(h_.Run(t), trWarning);  // the permission itself stays
  EXPECT_EQ(h_.ReportLines().size(), 4u);
}

// A table and a column unknown to the reference only produce log lines; the result stays Ok.
TEST_F(StructureTest, NullCheckNamesTablesAndColumnsWithoutReference) {
  BuildReference();
  h_.db().Exec("CREATE TABLE fremd (a TEXT(5))");
  h_.db().Exec("ALTER TABLE probe ADD COLUMN extra TEXT(5)");
  clsTestNullable t;
  t.UsableForDBVersion(35);
  EXPECT_EQ(h_.Run(t), trOk);
  EXPECT_EQ(h_.ReportLines(), (Lines{"Tabelle: 'fremd' existiert nicht!",
                                     "No internal expectations found for probe.extra"}));
}

}  // namespace
}  // namespace solvik3
