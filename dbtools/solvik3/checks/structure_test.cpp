// Schema reference, structure check, null check, empty-string and fixed-char checks.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbtools/solvik3/checks/allow_zero_length.h"
#include "dbtools/solvik3/checks/fixed_char.h"
#include "dbtools/solvik3/checks/nullable.h"
#include "dbtools/solvik3/checks/structure.h"
#include "dbtools/solvik3/struct_info.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/app_error.h"

namespace solvik3 {
namespace {

using Lines = std::vector<std::string>;

// A small table of our own next to the scheduling tables, so that each case can change one
// property of it against the reference.
constexpr const char* kProbeTable =
    "CREATE TABLE probe (id LONG NOT NULL, name TEXT(20) NOT NULL, kurz SHORT, lang LONG, "
    "wert DOUBLE, notiz MEMO NOT NULL)";

// A scheduling database with the probe table and its schema reference beside it.
struct ProbeDatabase {
  ProbeDatabase() {
    refPath = (h.Folder() / "Solvik3.refdb").string();
    SetReferenceDbPathOverride(refPath);
    h.env().referenceDbPath = refPath;
    h.db().Exec(kProbeTable);
    h.db().Exec("CREATE INDEX probe_name ON probe(name)");
  }
  ~ProbeDatabase() { SetReferenceDbPathOverride(""); }

  // Writes the reference of the current database for its version.
  void BuildReference() {
    CreateReferenceDbIfMissing(refPath);
    clsCreateStructInfo builder(refPath);
    builder.OpenConfigDB();
    builder.OpenKalivoDB(h.env().cn);
    std::int32_t v = 0;
    builder.GetKalivoDbBaseData(v);
    builder.BuildTableInfo();
    builder.BuildIndexInfo();
  }

  void ReplaceProbe(const std::string& ddl) {
    h.db().Exec("DROP TABLE probe");
    h.db().Exec(ddl);
  }

  testing::CheckHarness h{35};
  std::string refPath;
};

class StructureTest : public ::testing::Test {
 protected:
  void BuildReference() { p_.BuildReference(); }
  void ReplaceProbe(const std::string& ddl) { p_.ReplaceProbe(ddl); }

  ProbeDatabase p_;
  testing::CheckHarness& h_ = p_.h;
  const std::string& refPath_ = p_.refPath;
};

TEST_F(StructureTest, IdenticalDatabaseHasNoFindings) {
  BuildReference();
  clsTestStructure t;
  EXPECT_TRUE(t.UsableForDBVersion(35));
  EXPECT_FALSE(t.UsableForDBVersion(34));
  EXPECT_EQ(h_.Run(t), trOk);
  EXPECT_TRUE(h_.ReportLines().empty());
}

struct StructureCase {
  const char* what;
  std::vector<std::string> change;  // statements run after the reference was built
  Lines lines;
  std::int32_t level;
};

TEST(StructureCheck, EachWarningTypeGivesItsTextAndLevel) {
  const std::string probeWith = "CREATE TABLE probe (id LONG NOT NULL, name TEXT(20) NOT NULL, ";
  const StructureCase cases[] = {
      {"1 table missing", {"DROP TABLE prio2"}, {"Tabelle: PRIO2", "Tabelle fehlt!"}, trSevere},
      {"2 unknown table", {"CREATE TABLE extra (x LONG)"}, {"Tabelle: EXTRA", "Unbekannte Tabelle"}, trWarning},
      {"3 column missing",
       {"DROP TABLE probe", probeWith + "kurz SHORT, lang LONG, notiz MEMO NOT NULL)",
        "CREATE INDEX probe_name ON probe(name)"},
       {"Tabelle: PROBE", "Feld WERT fehlt!"},
       trSevere},
      {"4 unexpected column", {"ALTER TABLE probe ADD COLUMN neu LONG"}, {"Tabelle: PROBE", "Unerwartetes Feld NEU"},
       trWarning},
      {"5 wider type",
       {"DROP TABLE probe", probeWith + "kurz LONG, lang LONG, wert DOUBLE, notiz MEMO NOT NULL)",
        "CREATE INDEX probe_name ON probe(name)"},
       {"Tabelle: probe", "Feld KURZ aufwärtskompatibel (Integer statt SmallInt)"},
       trWarning},
      {"6 incompatible type",
       {"DROP TABLE probe", probeWith + "kurz SHORT, lang DOUBLE, wert DOUBLE, notiz MEMO NOT NULL)",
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
        "CREATE TABLE probe (id LONG NOT NULL, name TEXT(10) NOT NULL, kurz SHORT, lang LONG, wert DOUBLE, "
        "notiz MEMO NOT NULL)",
        "CREATE INDEX probe_name ON probe(name)"},
       {"Tabelle: probe", "Textfeld NAME kleiner als erwartet (10 statt 20)"},
       trSevere},
      {"8 longer text",
       {"DROP TABLE probe",
        "CREATE TABLE probe (id LONG NOT NULL, name TEXT(30) NOT NULL, kurz SHORT, lang LONG, wert DOUBLE, "
        "notiz MEMO NOT NULL)",
        "CREATE INDEX probe_name ON probe(name)"},
       {"Tabelle: probe", "Textfeld NAME länger als erwartet (30 statt 20)"},
       trWarning},
      {"9 index missing", {"DROP INDEX probe_name"}, {"Tabelle: probe", "Fehlender Index PROBE_NAME"}, trSevere},
      {"10 unexpected index", {"CREATE INDEX probe_kurz ON probe(kurz)"},
       {"Tabelle: probe", "Unerwarteter Index PROBE_KURZ(kurz)"}, trWarning},
      {"11 unexpectedly nullable",
       {"DROP TABLE probe",
        "CREATE TABLE probe (id LONG, name TEXT(20) NOT NULL, kurz SHORT, lang LONG, wert DOUBLE, "
        "notiz MEMO NOT NULL)",
        "CREATE INDEX probe_name ON probe(name)"},
       {"Tabelle: probe", "Feld ID unerwartet NULLable"},
       trWarning},
      {"12 unexpectedly not nullable",
       {"DROP TABLE probe", probeWith + "kurz SHORT NOT NULL, lang LONG, wert DOUBLE, notiz MEMO NOT NULL)",
        "CREATE INDEX probe_name ON probe(name)"},
       {"Tabelle: probe", "Feld KURZ unerwartet NOT NULLable"},
       trSevere},
      {"name differs in case only",
       {"DROP TABLE probe",
        "CREATE TABLE PROBE (id LONG NOT NULL, name TEXT(20) NOT NULL, kurz SHORT, lang LONG, wert DOUBLE, "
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
    clsTestStructure t;
    EXPECT_EQ(p.h.Run(t), c.level);
    EXPECT_EQ(p.h.ReportLines(), c.lines);
  }
}

TEST_F(StructureTest, UnknownWarningTypeIsAnError) {
  std::string text = "x";
  std::int32_t level = trOk;
  clsTestStructure::WarningText(13, "a", "b", "c", text, level);
  EXPECT_EQ(text, "");
  EXPECT_EQ(level, trError);
  clsTestStructure::WarningText(5, "F", "Integer", "SmallInt", text, level);
  EXPECT_EQ(text, "Feld F aufwärtskompatibel (Integer statt SmallInt)");
}

TEST_F(StructureTest, MissingReferenceDatabaseIsAnError) {
  clsTestStructure t;
  EXPECT_THROW(t.UsableForDBVersion(35), runtime::AppError);
  EXPECT_THROW(h_.Run(t), runtime::AppError);
}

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

TEST(AdoComp, TypeCompatibility) {
  clsAdoComp comp;
  struct Case {
    int expected, found, warn;
    const char* nameFound;
    const char* nameExp;
  } cases[] = {
      {3, 3, 0, "", ""},       {2, 3, 5, "Integer", "SmallInt"}, {16, 2, 5, "SmallInt", "[Unbekannt]"},
      {16, 3, 5, "Integer", "[Unbekannt]"}, {3, 2, 0, "", ""},  {129, 130, 0, "", ""},
      {130, 129, 0, "", ""},   {3, 5, 6, "[Unbekannt]", "Integer"}, {202, 130, 6, "WChar", "VarWChar"},
  };
  for (const auto& c : cases) {
    std::int32_t warn = -1;
    std::string found, exp;
    comp.CheckTypeComp(c.expected, c.found, warn, found, exp);
    EXPECT_EQ(warn, c.warn) << c.expected << "/" << c.found;
    EXPECT_EQ(found, c.nameFound);
    EXPECT_EQ(exp, c.nameExp);
  }
  EXPECT_EQ(comp.AdoName(203), "LongWVarChar");
  EXPECT_EQ(comp.AdoName(8192), "Array");
  EXPECT_EQ(comp.AdoName(6), "[Unbekannt]");
}

TEST_F(StructureTest, NullCheckThreeStatesAcrossItsRepair) {
  BuildReference();
  ReplaceProbe(
      "CREATE TABLE probe (id LONG NOT NULL, name TEXT(20), kurz SHORT, lang LONG, wert DOUBLE, notiz MEMO)");
  clsTestNullable t;
  ASSERT_TRUE(t.UsableForDBVersion(35));
  h_.db().Insert("probe", {{"id", 1}, {"name", "Anna"}, {"notiz", "x"}});
  EXPECT_EQ(h_.Run(t), trWarning);
  EXPECT_EQ(h_.ReportLines(), (Lines{"Tabelle: probe", "Feld name unerwartet NULLable", "Tabelle: probe",
                                     "Feld notiz unerwartet NULLable"}));

  h_.db().Insert("probe", {{"id", 2}, {"name", runtime::Variant::Null()}, {"notiz", runtime::Variant::Null()}});
  EXPECT_EQ(h_.Run(t), trSevere);
  EXPECT_EQ(h_.ReportLines(),
            (Lines{"Tabelle: probe", "Feld name unerwartet NULLable", "Tabelle: probe",
                   "Feld notiz unerwartet NULLable", "Tabelle: probe", "Feld name beinhaltet NULL-Werte",
                   "Tabelle: probe", "Feld notiz beinhaltet NULL-Werte"}));

  h_.Repair(t);
  EXPECT_EQ(h_.db().Scalar("SELECT COUNT(*) FROM probe WHERE name IS NULL OR notiz IS NULL").ToLong(), 0);
  EXPECT_EQ(h_.db().Scalar("SELECT name FROM probe WHERE id=2").ToString(), "");
  EXPECT_EQ(h_.Run(t), trWarning);  // the permission itself stays
  EXPECT_EQ(h_.ReportLines().size(), 4u);
}

TEST_F(StructureTest, NullCheckNamesTablesAndColumnsWithoutReference) {
  BuildReference();
  h_.db().Exec("CREATE TABLE fremd (a TEXT(5))");
  h_.db().Exec("ALTER TABLE probe ADD COLUMN extra TEXT(5)");
  clsTestNullable t;
  t.UsableForDBVersion(35);
  EXPECT_EQ(h_.Run(t), trOk);
  EXPECT_EQ(h_.ReportLines(),
            (Lines{"Tabelle: 'fremd' existiert nicht!", "No internal expectations found for probe.extra"}));
}

TEST_F(StructureTest, EmptyStringCheckLooksAtShortTextOnlyAndRepairs) {
  // notiz is a memo: considered by the null check, never by the empty-string check
  h_.db().Exec("UPDATE kalivo_column_properties SET allow_zero_length=0 WHERE tname='probe'");
  h_.db().Exec(
      "INSERT OR REPLACE INTO kalivo_column_properties(tname,cname,allow_zero_length,description) "
      "VALUES('probe','name',0,''),('probe','notiz',0,'')");
  clsTestAllowZeroLength t;
  EXPECT_EQ(h_.Run(t), trSevere);
  EXPECT_EQ(h_.ReportLines(), (Lines{"  probe.name"}));
  h_.Repair(t);
  EXPECT_EQ(h_.ReportLines(), (Lines{"  probe.name", "  probe.name (repaired)"}));
  EXPECT_EQ(h_.db().Scalar("SELECT description FROM kalivo_column_properties WHERE tname='probe' AND cname='name'")
                .ToString(),
            "repaired by SOLVIK3 at 15.03.2024 10:30:00");
  EXPECT_EQ(h_.Run(t), trOk);
  EXPECT_TRUE(h_.ReportLines().empty());
  h_.Repair(t);  // nothing to repair: nothing written
  EXPECT_TRUE(h_.ReportLines().empty());
}

TEST(FixedChar, CountsNamesPaddedToTheFieldSize) {
  {
    testing::CheckHarness h(35);
    clsTestFixedChar t;
    EXPECT_EQ(h.Run(t), trOk);  // no appointment at all
  }
  testing::CheckHarness h(35);
  h.db().Exec("DROP TABLE termine");
  h.db().Exec("CREATE TABLE termine (nr LONG, patientname CHAR(8))");
  h.db().Insert("termine", {{"nr", 1}, {"patientname", "Meier   "}});
  h.db().Insert("termine", {{"nr", 2}, {"patientname", "Schmidt "}});
  h.db().Insert("termine", {{"nr", 3}, {"patientname", "Ott"}});
  h.db().Insert("termine", {{"nr", 4}, {"patientname", "Ott "}});
  h.env().cn->Close();  // see the new table's declared types
  h.env().cn->Open(h.db().ConnectionString());
  clsTestFixedChar t;
  EXPECT_EQ(h.Run(t), trWarning);
  EXPECT_EQ(h.ReportLines(), (Lines{"2 Termine enthalten Patientennamen mit Leerstellen bis zum Ende"}));
}

}  // namespace
}  // namespace solvik3
