/*
 * Tests clsTestStructure with fixtures that build the schema reference from the test database.
 * Each case changes that database afterwards and expects report lines and a level. The tests call
 * WarningText directly and check that building the reference twice replaces a version. They also
 * check clsAdoComp's type comparison. Each case in the table test gets a fresh ProbeDatabase, so
 * schema changes stay within that case.
 */
#include "dbtools/solvik3/checks/structure.h"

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

using schema_test::ProbeDatabase;
using schema_test::StructureTest;
using Lines = std::vector<std::string>;

// The reference is built at version 35, so it describes 35 but not 34. An unchanged database
// produces neither lines nor a level above trOk.
TEST_F(StructureTest, IdenticalDatabaseHasNoFindings) {
  BuildReference();
  clsTestStructure t(refPath_);
  EXPECT_TRUE(t.UsableForDBVersion(35));
  EXPECT_FALSE(t.UsableForDBVersion(34));
  EXPECT_EQ(h_.Run(t), trOk);
  EXPECT_TRUE(h_.ReportLines().empty());
}

struct StructureCase {
  const char* what;
  // The cases are named after the warning type each one should produce, along with a few that
  // should produce none.
  std::vector<std::string> change;  // statements run after the reference was built
  Lines lines;
  std::int32_t level;
};

// Most cases change the probe table, which has an index probe_name and a column wert. Dropping
// wert triggers type 3, and changing a type, width or nullability triggers types 5 to 8, 11 or 12.
// A SmallInt found where Integer is expected counts as compatible and produces nothing, as does a
// name that differs only in case. When two findings occur, the level is the higher one, trSevere,
// and both pairs of lines appear with PROBE first.
TEST(StructureCheck, EachWarningTypeGivesItsTextAndLevel) {
  const std::string probeWith = "CREATE TABLE probe (id LONG NOT NULL, name TEXT(20) NOT NULL, ";
  const StructureCase cases[] = {
      {"1 table missing", {"DROP TABLE prio2"}, {"Tabelle: PRIO2", "Tabelle fehlt!"}, trSevere},
      {"2 unknown table",
       {"CREATE TABLE extra (x LONG)"},
       {"Tabelle: EXTRA", "Unbekannte Tabelle"},
       trWarning},
      {"3 column missing",
       {"DROP TABLE probe", probeWith + "kurz SHORT, lang LONG, notiz MEMO NOT NULL)",
        "CREATE INDEX probe_name ON probe(name)"},
       {"Tabelle: PROBE", "Feld WERT fehlt!"},
       trSevere},
      {"4 unexpected column",
       {"ALTER TABLE probe ADD COLUMN neu LONG"},
       {"Tabelle: PROBE", "Unerwartetes Feld NEU"},
       trWarning},
      {"5 wider type",
       {"DROP TABLE probe", probeWith + "kurz LONG, lang LONG, wert DOUBLE, notiz MEMO NOT NULL)",
        "CREATE INDEX probe_name ON probe(name)"},
       {"Tabelle: probe", "Feld KURZ aufwärtskompatibel (Integer statt SmallInt)"},
       trWarning},
      {"6 incompatible type",
       {"DROP TABLE probe",
        probeWith + "kurz SHORT, lang DOUBLE, wert DOUBLE, notiz MEMO NOT NULL)",
        "CREATE INDEX probe_name ON probe(name)"},
       {"Tabelle: probe", "Feld LANG inkompatibel ([Unbekannt] statt Integer)"},
       trWarning},
      {"SmallInt where Integer is expected",
       {"DROP TABLE probe", probeWith + "kurz SHORT, lang SHORT, wert DOUBLE, notiz MEMO NOT NULL)",
        "CREATE INDEX probe_name ON probe(name)"},
       {},
       trOk},
      {"7 shorter text",
       {"DROP TABLE probe",
        "CREATE TABLE probe (id LONG NOT NULL, name TEXT(10) NOT NULL, kurz SHORT, lang LONG, wert "
        "DOUBLE, "
        "notiz MEMO NOT NULL)",
        "CREATE INDEX probe_name ON probe(name)"},
       {"Tabelle: probe", "Textfeld NAME kleiner als erwartet (10 statt 20)"},
       trSevere},
      {"8 longer text",
       {"DROP TABLE probe",
        "CREATE TABLE probe (id LONG NOT NULL, name TEXT(30) NOT NULL, kurz SHORT, lang LONG, wert "
        "DOUBLE, "
        "notiz MEMO NOT NULL)",
        "CREATE INDEX probe_name ON probe(name)"},
       {"Tabelle: probe", "Textfeld NAME länger als erwartet (30 statt 20)"},
       trWarning},
      {"9 index missing",
       {"DROP INDEX probe_name"},
       {"Tabelle: probe", "Fehlender Index PROBE_NAME"},
       trSevere},
      {"10 unexpected index",
       {"CREATE INDEX probe_kurz ON probe(kurz)"},
       {"Tabelle: probe", "Unerwarteter Index PROBE_KURZ(kurz)"},
       trWarning},
      {"11 unexpectedly nullable",
       {"DROP TABLE probe",
        "CREATE TABLE probe (id LONG, name TEXT(20) NOT NULL, kurz SHORT, lang LONG, wert DOUBLE, "
        "notiz MEMO NOT NULL)",
        "CREATE INDEX probe_name ON probe(name)"},
       {"Tabelle: probe", "Feld ID unerwartet NULLable"},
       trWarning},
      {"12 unexpectedly not nullable",
       {"DROP TABLE probe",
        probeWith + "kurz SHORT NOT NULL, lang LONG, wert DOUBLE, notiz MEMO NOT NULL)",
        "CREATE INDEX probe_name ON probe(name)"},
       {"Tabelle: probe", "Feld KURZ unerwartet NOT NULLable"},
       trSevere},
      {"name differs in case only",
       {"DROP TABLE probe",
        "CREATE TABLE PROBE (id LONG NOT NULL, name TEXT(20) NOT NULL, kurz SHORT, lang LONG, wert "
        "DOUBLE, "
        "notiz MEMO NOT NULL)",
        "CREATE INDEX probe_name ON PROBE(name)"},
       {},
       trOk},
      {"missing table and unexpected column",
       {"DROP TABLE prio2", "ALTER TABLE probe ADD COLUMN neu LONG"},
       {"Tabelle: PROBE", "Unerwartetes Feld NEU", "Tabelle: PRIO2", "Tabelle fehlt!"},
       trSevere},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProbeDatabase p;
    p.BuildReference();
    for (const auto& sql : c.change) p.h.db().Exec(sql);
    clsTestStructure t(p.refPath);
    // The level returned is the highest among the warnings. The lines alternate between 'Tabelle:
    // ' and the warning text.
    EXPECT_EQ(p.h.Run(t), c.level);
    EXPECT_EQ(p.h.ReportLines(), c.lines);
  }
}

// 13 is one past the 12 known types. The text "x" is cleared, and the level becomes trError.
TEST_F(StructureTest, UnknownWarningTypeIsAnError) {
  std::string text = "x";
  std::int32_t level = trOk;
  clsTestStructure::WarningText(13, "a", "b", "c", text, level);
  EXPECT_EQ(text, "");
  EXPECT_EQ(level, trError);
  // Type 5 takes all three parameters, in the order name, found type, expected type.
  clsTestStructure::WarningText(5, "F", "Integer", "SmallInt", text, level);
  EXPECT_EQ(text, "Feld F aufwärtskompatibel (Integer statt SmallInt)");
}

// BuildReference is never called, so the path names no reference database. Both the usability
// question and the run throw AppError.
TEST_F(StructureTest, MissingReferenceDatabaseIsAnError) {
  clsTestStructure t(refPath_);
  EXPECT_THROW(t.UsableForDBVersion(35), runtime::AppError);
  EXPECT_THROW(h_.Run(t), runtime::AppError);
}

// The reference is built for 35, then for 34, then again for 35. The rebuilt 35 has the same
// numbers of tables, columns and indexes. Its ids start right after the largest id of 34, so the
// old ids are not reused. The rows for 34 stay untouched.
TEST_F(StructureTest, BuildingTwiceReplacesTheVersionWithNewIds) {
  auto count = [this](const std::string& sql) {
    auto cn = std::make_shared<db::Connection>();
    cn->Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + refPath_);
    auto rs = cn->OpenRecordset(sql);
    return rs->Fields(0).Value().ToLong();
  };
  BuildReference();
  const auto tables = count("SELECT COUNT(*) FROM tabellen WHERE dbversion=35");
  const auto columns = count("SELECT COUNT(*) FROM felder WHERE dbversion=35");
  const auto indexes = count("SELECT COUNT(*) FROM indexe WHERE dbversion=35");
  EXPECT_GT(tables, 15);
  // The database's version in praxis decides which version BuildReference stores.
  h_.db().Exec("UPDATE praxis SET version=34");
  BuildReference();
  const auto maxOf34 = count("SELECT MAX(id) FROM tabellen WHERE dbversion=34");
  h_.db().Exec("UPDATE praxis SET version=35");
  BuildReference();
  EXPECT_EQ(count("SELECT COUNT(*) FROM tabellen WHERE dbversion=35"), tables);
  EXPECT_EQ(count("SELECT COUNT(*) FROM felder WHERE dbversion=35"), columns);
  EXPECT_EQ(count("SELECT COUNT(*) FROM indexe WHERE dbversion=35"), indexes);
  EXPECT_EQ(count("SELECT MIN(id) FROM tabellen WHERE dbversion=35"), maxOf34 + 1);
  // the other version's rows stay
  EXPECT_EQ(count("SELECT COUNT(*) FROM tabellen WHERE dbversion=34"), tables);
  EXPECT_EQ(count("SELECT COUNT(*) FROM felder WHERE dbversion=34"), columns);
}

// CheckTypeComp receives the expected and found codes. When the types differ, it returns warning
// type 5 (upward compatible) or 6 (incompatible) along with the two type names. A result of 0
// leaves both names empty. In this test 3 and 2 are the codes named Integer and SmallInt. The pair
// 129/130 is accepted in either direction, and 3 found where 2 is expected is also accepted. 16 is
// named [Unbekannt].
TEST(AdoComp, TypeCompatibility) {
  clsAdoComp comp;
  struct Case {
    int expected, found, warn;
    const char* nameFound;
    const char* nameExp;
  } cases[] = {
      {3, 3, 0, "", ""},
      {2, 3, 5, "Integer", "SmallInt"},
      {16, 2, 5, "SmallInt", "[Unbekannt]"},
      {16, 3, 5, "Integer", "[Unbekannt]"},
      {3, 2, 0, "", ""},
      {129, 130, 0, "", ""},
      {130, 129, 0, "", ""},
      {3, 5, 6, "[Unbekannt]", "Integer"},
      {202, 130, 6, "WChar", "VarWChar"},
  };
  for (const auto& c : cases) {
    std::int32_t warn = -1;
    std::string found, exp;
    comp.CheckTypeComp(c.expected, c.found, warn, found, exp);
    EXPECT_EQ(warn, c.warn) << c.expected << "/" << c.found;
    EXPECT_EQ(found, c.nameFound);
    EXPECT_EQ(exp, c.nameExp);
  }
  // Codes without a known name give "[Unbekannt]", as 6 does here.
  EXPECT_EQ(comp.AdoName(203), "LongWVarChar");
  EXPECT_EQ(comp.AdoName(8192), "Array");
  EXPECT_EQ(comp.AdoName(6), "[Unbekannt]");
}

}  // namespace
}  // namespace solvik3
