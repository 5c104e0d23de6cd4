#include "tools/dbgen/dbgen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/temp_folder.h"
#include "runtime/app_error.h"
#include "runtime/day_number.h"
#include "tools/dbgen/sqlite_db.h"

namespace {

namespace fs = std::filesystem;
using dbgen::detail::Database;
using dbgen::detail::Statement;

using TempDir = platform::testing::TempFolder;

// Internal tables whose names start with "sqlite_", such as sqlite_sequence, are left out, so the
// set compares against schema names only.
std::set<std::string> Tables(Database& db) {
  std::set<std::string> out;
  Statement st(db,
               "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'");
  while (st.Step()) out.insert(st.Text(0));
  return out;
}

// Declared type and NOT NULL flag of a column; the defaulted == lets StructureFindings compare
// both at once.
struct ColumnInfo {
  std::string type;
  bool notNull = false;
  friend bool operator==(const ColumnInfo&, const ColumnInfo&) = default;
};

std::map<std::string, ColumnInfo> Columns(Database& db, const std::string& table) {
  std::map<std::string, ColumnInfo> out;
  Statement st(db, "SELECT name, type, \"notnull\" FROM pragma_table_info('" + table + "')");
  while (st.Step()) out[st.Text(0)] = {st.Text(1), st.Int(2) != 0};
  return out;
}

// The list includes the sqlite_autoindex_* names that SQLite creates for UNIQUE and PRIMARY KEY
// constraints.
std::set<std::string> Indexes(Database& db, const std::string& table) {
  std::set<std::string> out;
  Statement st(db, "SELECT name FROM pragma_index_list('" + table + "')");
  while (st.Step()) out.insert(st.Text(0));
  return out;
}

// Prefix tests through rfind(..., 0) == 0: "TEXT(50)" and "VARCHAR(10)" match, while MEMO and
// LONGTEXT must match exactly.
bool IsText(const std::string& type) {
  return type.rfind("TEXT", 0) == 0 || type.rfind("VARCHAR", 0) == 0 ||
         type.rfind("CHAR", 0) == 0 || type == "MEMO" || type == "LONGTEXT";
}

// Tables every tested version has; the version-dependent ones are added per case.
const std::set<std::string> kCommonTables = {
    "praxis",        "patient",    "termine",
    "person",        "leistung",   "leistungzeit",
    "raum",          "zeitdef",    "kette",
    "chainlink",     "journal",    "bdeperson",
    "bdeabschluss",  "bdebuchung", "bdejournal",
    "bdebskalender", "treatqm",    "kalivo_column_properties"};

// ---------------------------------------------------------------------------------------------
// Schema

TEST(DbgenSchema, TablesDependOnTheVersionWhereTheDatabaseChanged) {
  // In these cases prio2 appears from version 31 on and bdetransaction from 33 on; version 28 has
  // neither.
  struct Case {
    std::int32_t version;
    bool prio2;
    bool bdetransaction;
  };
  for (const Case c : {Case{28, false, false}, Case{31, true, false}, Case{32, true, false},
                       Case{33, true, true}, Case{35, true, true}, Case{41, true, true}}) {
    SCOPED_TRACE(c.version);
    // Each case gets its own folder, so the fixtures do not share a file.
    TempDir dir;
    dbgen::Fixture fx(dir.File("k.db"), c.version);
    // A second connection to the fixture's file reads the schema while the fixture stays open.
    Database db(fx.Path());
    std::set<std::string> expected = kCommonTables;
    if (c.prio2) expected.insert("prio2");
    if (c.bdetransaction) expected.insert("bdetransaction");
    EXPECT_EQ(Tables(db), expected);
    EXPECT_EQ(fx.Scalar("SELECT version FROM praxis"), runtime::Variant(c.version));
  }
}

// Only the named columns are checked; other columns in a table are allowed.
TEST(DbgenSchema, NamesEveryColumnTheToolsUseWithItsDeclaredType) {
  TempDir dir;
  dbgen::Fixture fx(dir.File("k.db"), 35);
  Database db(fx.Path());
  const std::map<std::string, std::vector<std::pair<std::string, std::string>>> expected = {
      {"praxis", {{"version", "LONG"}, {"anfang", "SHORT"}, {"ende", "SHORT"}}},
      {"patient",
       {{"patientnr", "LONG"}, {"nr", "INTEGER"}, {"Name", "TEXT(50)"}, {"vorname", "TEXT(50)"}}},
      {"termine",
       {{"nr", "LONG"},
        {"datum", "LONG"},
        {"von", "SHORT"},
        {"bis", "SHORT"},
        {"behandler", "LONG"},
        {"zimmer", "SHORT"},
        {"leistungsnr", "LONG"},
        {"leistungsname", "TEXT(50)"},
        {"patientnr", "LONG"},
        {"patientname", "TEXT(50)"},
        {"patientvorname", "TEXT(50)"},
        {"status", "TEXT(1)"},
        {"komm", "TEXT(255)"},
        {"typ", "SHORT"},
        {"gruppe", "LONG"},
        {"anzahltermine", "SHORT"},
        {"struktur", "TEXT(60)"},
        {"prio1", "SHORT"},
        {"prio2", "SHORT"},
        {"prio3", "SHORT"},
        {"tknr", "LONG"},
        {"tkvor", "LONG"},
        {"tknach", "LONG"}}},
      {"person", {{"id", "INTEGER"}, {"typ", "SHORT"}, {"Name", "TEXT(50)"}}},
      {"leistung",
       {{"leistungsnr", "LONG"},
        {"leistungsname", "TEXT(50)"},
        {"assistent", "SHORT"},
        {"typ", "SHORT"}}},
      {"prio2", {{"beh_idx", "SHORT"}, {"prios", "TEXT(255)"}}},
      {"raum", {{"id", "INTEGER"}}},
      {"zeitdef",
       {{"beh_idx", "SHORT"},
        {"typ", "SHORT"},
        {"zgrp", "LONG"},
        {"wt", "SHORT"},
        {"von", "SHORT"},
        {"bis", "SHORT"}}},
      {"kette", {{"kettenname", "TEXT(50)"}, {"k1", "LONG"}, {"k20", "LONG"}}},
      {"chainlink", {{"fkChain", "LONG"}, {"LinkPosition", "SHORT"}, {"fktreatment", "LONG"}}},
      {"journal",
       {{"id", "LONG"},
        {"actype", "SHORT"},
        {"ref1", "LONG"},
        {"ref2", "LONG"},
        {"unamelist", "TEXT(255)"},
        {"stname", "TEXT(50)"},
        {"addtext", "LONGTEXT"},
        {"datum", "LONG"},
        {"uhrzeit", "TEXT(8)"}}},
      {"bdeperson", {{"id", "LONG"}, {"abschlussjm", "LONG"}}},
      {"bdeabschluss", {{"fkperson", "LONG"}, {"jahrmonat", "LONG"}}},
      {"bdebuchung",
       {{"id", "LONG"},
        {"bdatum", "LONG"},
        {"bzeit", "LONG"},
        {"btyp", "SHORT"},
        {"idtype", "SHORT"},
        {"kommentar", "TEXT(100)"}}},
      {"bdejournal", {{"pid", "LONG"}}},
      {"bdebskalender", {{"pid", "LONG"}}},
      {"bdetransaction", {{"pid", "LONG"}}},
      {"treatqm", {{"docurl", "TEXT(255)"}}},
  };
  for (const auto& [table, columns] : expected) {
    const auto actual = Columns(db, table);
    for (const auto& [column, type] : columns) {
      SCOPED_TRACE(table + "." + column);
      ASSERT_TRUE(actual.count(column));
      EXPECT_EQ(actual.at(column).type, type);
    }
  }
  // A repair inserts into leistungzeit without a column list.
  std::vector<std::string> order;
  // cid follows declaration order, which an insert without a column list depends on.
  Statement st(db, "SELECT name FROM pragma_table_info('leistungzeit') ORDER BY cid");
  while (st.Step()) order.push_back(st.Text(0));
  EXPECT_EQ(order, (std::vector<std::string>{"leistung", "behandler", "dauer", "struktur"}));
}

// Inserting the value 7 twice into each of these columns must give 2 rows, because damaged
// databases repeat such keys. leistungsnr in leistung must still refuse a duplicate.
TEST(DbgenSchema, KeysThatDamagedDatabasesRepeatAreNoUniqueKeys) {
  TempDir dir;
  dbgen::Fixture fx(dir.File("k.db"));
  struct Case {
    const char* table;
    const char* column;
  };
  for (const Case c : {Case{"termine", "nr"}, Case{"journal", "id"}, Case{"bdebuchung", "id"},
                       Case{"bdeabschluss", "fkperson"}, Case{"leistungzeit", "leistung"}}) {
    SCOPED_TRACE(c.table);
    fx.Insert(c.table, {{c.column, 7}});
    EXPECT_NO_THROW(fx.Insert(c.table, {{c.column, 7}}));
    EXPECT_EQ(fx.Scalar(std::string("SELECT COUNT(*) FROM ") + c.table), runtime::Variant(2));
  }
  // Real keys stay keys.
  fx.Insert("leistung", {{"leistungsnr", 1}, {"leistungsname", "EKG"}});
  EXPECT_THROW(fx.Insert("leistung", {{"leistungsnr", 1}, {"leistungsname", "EKG"}}),
               runtime::AppError);
}

// Version 33. A text column must have allow_zero_length 1 in the property table, and any other
// column must have no property row, which Scalar returns as Null. More than 20 text columns
// confirms that IsText matched the declared types at all.
TEST(DbgenSchema, EveryTextColumnAllowsZeroLengthAndIndexesCarryTheirNames) {
  TempDir dir;
  dbgen::Fixture fx(dir.File("k.db"), 33);
  Database db(fx.Path());
  int textColumns = 0;
  for (const std::string& table : Tables(db)) {
    // The property table describes the other tables, not itself.
    if (table == "kalivo_column_properties") continue;
    for (const auto& [column, info] : Columns(db, table)) {
      const auto azl =
          db.Scalar("SELECT allow_zero_length FROM kalivo_column_properties WHERE tname='" + table +
                    "' AND cname='" + column + "'");
      SCOPED_TRACE(table + "." + column);
      if (IsText(info.type)) {
        ++textColumns;
        EXPECT_EQ(azl, runtime::Variant(1));
      } else {
        EXPECT_TRUE(azl.IsNull());
      }
    }
  }
  EXPECT_GT(textColumns, 20);
  EXPECT_EQ(fx.Scalar("SELECT COUNT(*) FROM kalivo_column_properties WHERE description <> ''"),
            runtime::Variant(0));
  EXPECT_TRUE(Indexes(db, "leistung").count("sqlite_autoindex_leistung_1"));
  EXPECT_TRUE(Indexes(db, "bdeperson").count("sqlite_autoindex_bdeperson_1"));
  // termine has exactly these three named indexes and no autoindex, which fits nr accepting
  // duplicates above.
  EXPECT_EQ(Indexes(db, "termine"),
            (std::set<std::string>{"termine_nr", "termine_datum", "termine_patientnr"}));
  // NOT NULL text columns take '' when a row leaves them out.
  fx.Insert("raum", {});
  EXPECT_EQ(fx.Scalar("SELECT bezeichnung FROM raum"), runtime::Variant(""));
}

// A plain database run through SchemaStatements(35) must match the fixture in its tables and in
// the columns and indexes of each table.
TEST(DbgenSchema, SchemaStatementsBuildTheFixtureSchema) {
  TempDir dir;
  dbgen::Fixture fx(dir.File("k.db"), 35);
  Database fixture(fx.Path());
  Database plain(dir.File("plain.db"));
  plain.Exec("BEGIN");
  for (const std::string& sql : dbgen::SchemaStatements(35)) plain.Exec(sql);
  plain.Exec("COMMIT");
  ASSERT_EQ(Tables(plain), Tables(fixture));
  for (const std::string& table : Tables(plain)) {
    EXPECT_EQ(Columns(plain, table), Columns(fixture, table)) << table;
    EXPECT_EQ(Indexes(plain, table), Indexes(fixture, table)) << table;
  }
}

// ---------------------------------------------------------------------------------------------
// Fixture

TEST(DbgenFixture, InsertBindsValuesAndScalarReturnsThem) {
  TempDir dir;
  dbgen::Fixture fx(dir.File("k.db"));
  // The quote and semicolon in patientname are bound as data, so the text is stored literally and
  // termine survives.
  fx.Insert("termine", {{"nr", 1},
                        {"datum", runtime::Variant::Null()},
                        {"patientname", "O'Brien; DROP TABLE termine"},
                        {"komm", ""},
                        {"behandler", std::int64_t{3}}});
  fx.Insert(
      "patient",
      {{"patientnr", 5}, {"Name", "Weiß"}, {"geburtsdatum", runtime::Variant::Date(30000.0)}});
  fx.Insert("bdeperson", {{"id", 9}, {"wochenstunden", 38.5}});
  EXPECT_TRUE(fx.Scalar("SELECT datum FROM termine").IsNull());
  EXPECT_EQ(fx.Scalar("SELECT patientname FROM termine"),
            runtime::Variant("O'Brien; DROP TABLE termine"));
  EXPECT_EQ(fx.Scalar("SELECT komm FROM termine"), runtime::Variant(""));
  // An int64 bound value comes back as Variant(3); by the header's rule, values within 32 bits
  // return as Long.
  EXPECT_EQ(fx.Scalar("SELECT behandler FROM termine"), runtime::Variant(3));
  // status is not named in the insert, so it takes its NULL default.
  EXPECT_EQ(fx.Scalar("SELECT status FROM termine"), runtime::Variant::Null());
  EXPECT_EQ(fx.Scalar("SELECT Name FROM patient WHERE patientnr=5"), runtime::Variant("Weiß"));
  // DATETIME has numeric affinity: a whole day serial comes back as a whole number.
  EXPECT_EQ(fx.Scalar("SELECT geburtsdatum FROM patient").ToDouble(), 30000.0);
  EXPECT_EQ(fx.Scalar("SELECT wochenstunden FROM bdeperson"), runtime::Variant(38.5));
  // A value beyond 32 bits comes back as LongLong.
  EXPECT_EQ(fx.Scalar("SELECT 5000000000"), runtime::Variant(std::int64_t{5000000000}));
  EXPECT_TRUE(fx.Scalar("SELECT nr FROM termine WHERE nr=99").IsNull());
  fx.Exec("UPDATE termine SET nr=2");
  EXPECT_EQ(fx.Scalar("SELECT nr FROM termine"), runtime::Variant(2));
}

// Bad names are refused before any SQL runs, with number 5 and a name message. SQL errors come
// from the database layer with the other number and "Datenbankfehler".
TEST(DbgenFixture, BadStatementsAndNamesRaiseGermanErrors) {
  TempDir dir;
  dbgen::Fixture fx(dir.File("k.db"));
  struct Case {
    std::function<void()> call;
    std::int32_t number;
    const char* text;
  };
  const std::vector<Case> cases = {
      {[&] {
         fx.Insert("termine", {{"gibtsnicht", 1}});
       },
       static_cast<std::int32_t>(0x80004005u), "Datenbankfehler"},
      {[&] {
         fx.Insert("termine; DROP TABLE praxis", {{"nr", 1}});
       },
       5, "Ungültiger Tabellenname"},
      {[&] {
         fx.Insert("termine", {{"nr) VALUES (1); --", 1}});
       },
       5, "Ungültiger Spaltenname"},
      {[&] { fx.Exec("SELEKT 1"); }, static_cast<std::int32_t>(0x80004005u), "Datenbankfehler"},
      {[&] { fx.Scalar("SELECT x FROM gibtsnicht"); }, static_cast<std::int32_t>(0x80004005u),
       "Datenbankfehler"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const runtime::AppError& e) {
      EXPECT_EQ(e.number, c.number);
      EXPECT_NE(e.description.find(c.text), std::string::npos) << e.description;
    }
  }
  // The praxis row is still there, so the spliced DROP in the table name never ran.
  EXPECT_EQ(fx.Scalar("SELECT COUNT(*) FROM praxis"), runtime::Variant(1));
}

TEST(DbgenFixture, PraxisRowIsOptionalAndAnOldFileIsReplaced) {
  TempDir dir;
  const std::string path = dir.File("k.db");
  { std::ofstream(path) << "alter Inhalt"; }
  dbgen::Fixture without(path, 35, false);
  EXPECT_EQ(without.Scalar("SELECT COUNT(*) FROM praxis"), runtime::Variant(0));
  EXPECT_EQ(without.ConnectionString(), "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
  dbgen::Fixture with(dir.File("k2.db"), 31);
  // One concatenation checks version and frame start and end in a single Scalar, e.g. "31/84/239".
  EXPECT_EQ(with.Scalar("SELECT version || '/' || anfang || '/' || ende FROM praxis"),
            runtime::Variant("31/" + std::to_string(dbgen::kFrameStart) + "/" +
                             std::to_string(dbgen::kFrameEnd)));
}

// ---------------------------------------------------------------------------------------------
// Generated data: every check of the database tool, written as the query that finds its
// findings, finds nothing in clean data and exactly the seeded finding with --faults.

std::int64_t Count(Database& db, const std::string& sql) { return db.ScalarInt(sql, -1); }

// The occupancy grid of the overlap check: rows sorted by day, room and start; a row whose
// positions are partly taken by an earlier row is an overlap.
std::int64_t Overlaps(Database& db) {
  // Rows come sorted by day, room and start. The 301-position grid is cleared whenever the day or
  // the room changes. Each position from von to bis inclusive is taken by the first row's nr, and
  // a row counts once however many of its positions clash. Example: von 10..12 and von 12..14 in
  // one room on one day share position 12, which gives one overlap.
  Statement st(db,
               "SELECT nr, datum, zimmer, von, bis FROM termine WHERE leistungsnr<90000 "
               "ORDER BY datum, zimmer, von");
  std::int64_t day = -1;
  std::int64_t room = -1;
  std::vector<std::int64_t> grid(301, 0);
  std::int64_t overlaps = 0;
  while (st.Step()) {
    if (st.Int(1) != day || st.Int(2) != room) {
      day = st.Int(1);
      room = st.Int(2);
      std::fill(grid.begin(), grid.end(), 0);
    }
    bool clash = false;
    for (std::int64_t p = st.Int(3); p <= st.Int(4); ++p) {
      // Positions outside 0..300 fail the test and are skipped, so the grid is never indexed out
      // of range.
      EXPECT_TRUE(p >= 0 && p <= 300) << "nr " << st.Int(0);
      if (p < 0 || p > 300) continue;
      if (grid[static_cast<std::size_t>(p)] < 1) {
        grid[static_cast<std::size_t>(p)] = st.Int(0);
      } else {
        clash = true;
      }
    }
    if (clash) ++overlaps;
  }
  return overlaps;
}

// Messages of the closings check: closings of missing persons, gaps, latest closing not noted.
std::int64_t ClosingFindings(Database& db) {
  // Persons with closings who are missing from person, and those missing from bdeperson, are each
  // counted once per table.
  std::int64_t findings =
      Count(db,
            "SELECT COUNT(DISTINCT fkperson) FROM bdeabschluss a WHERE NOT EXISTS (SELECT id FROM "
            "person WHERE id=a.fkperson)") +
      Count(db,
            "SELECT COUNT(DISTINCT fkperson) FROM bdeabschluss a WHERE NOT EXISTS (SELECT id FROM "
            "bdeperson WHERE id=a.fkperson)");
  // Year-month values are yyyymm: month 12 rolls into month 01 of the next year (1012 gives 1101),
  // and 1005 gives 1006.
  auto next = [](std::int64_t ym) { return ym % 100 < 12 ? ym + 1 : (ym / 100 + 1) * 100 + 1; };
  // The person's last closing month must equal bdeperson.abschlussjm. A person of id 0 or below,
  // one absent from bdeperson, or one with a NULL abschlussjm raises no finding.
  auto noted = [&](std::int64_t person, std::int64_t ym) {
    Statement p(db, "SELECT abschlussjm FROM bdeperson WHERE id=" + std::to_string(person));
    if (person <= 0 || !p.Step() || p.IsNull(0)) return true;
    return p.Int(0) == ym;
  };
  Statement st(db, "SELECT fkperson, jahrmonat FROM bdeabschluss ORDER BY fkperson, jahrmonat");
  std::int64_t person = -1;
  std::int64_t ym = -1;
  // Within one person each month must follow the one before, so 1011 then 1101 is one gap. When
  // the person changes, the previous person's last month is checked with noted; the last person is
  // checked after the loop.
  while (st.Step()) {
    if (st.Int(0) == person) {
      if (st.Int(1) != next(ym)) ++findings;
    } else {
      if (person != -1 && !noted(person, ym)) ++findings;
      person = st.Int(0);
    }
    ym = st.Int(1);
  }
  if (person != -1 && !noted(person, ym)) ++findings;
  return findings;
}

// Broken chain definitions (kette up to version 40, chainlink above) and broken booked chains.
std::pair<std::int64_t, std::int64_t> ChainFindings(Database& db, std::int32_t version) {
  std::set<std::int64_t> services;
  {
    Statement st(db, "SELECT leistungsnr FROM leistung");
    while (st.Step()) services.insert(st.Int(0));
  }
  std::int64_t definitions = 0;
  // Up to version 40, k1..k20 are read by position (k + 1), which relies on k1 being the third
  // column of kette. The first 0 or NULL ends a chain, and a chain with any unknown service counts
  // once.
  if (version <= 40) {
    Statement st(db, "SELECT * FROM kette");
    while (st.Step()) {
      bool broken = false;
      for (int k = 1; k <= 20; ++k) {
        const std::int64_t service = st.IsNull(k + 1) ? 0 : st.Int(k + 1);
        if (service == 0) break;
        if (!services.count(service)) broken = true;
      }
      if (broken) ++definitions;
    }
  } else {
    // Each unknown treatment counts once. A chain is broken if its first position is 0 or below,
    // or if a later position is not the previous one plus 1: positions 1, 2, 4 break at 4.
    definitions += Count(db,
                         "SELECT COUNT(DISTINCT fktreatment) FROM chainlink WHERE fktreatment<>0 "
                         "AND fktreatment NOT IN (SELECT leistungsnr FROM leistung)");
    Statement st(db, "SELECT fkChain, LinkPosition FROM chainlink ORDER BY fkChain, LinkPosition");
    std::int64_t chain = -1;
    std::int64_t position = 0;
    bool broken = false;
    while (st.Step()) {
      if (st.Int(0) != chain) {
        if (broken) ++definitions;
        chain = st.Int(0);
        broken = st.Int(1) <= 0;
      } else if (st.Int(1) <= 0 || st.Int(1) != position + 1) {
        broken = true;
      }
      position = st.Int(1);
    }
    if (broken) ++definitions;
  }
  // Each chained appointment number may appear only once. A NULL tkvor or tknach reads as 0,
  // meaning no link.
  std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> booked;
  Statement st(
      db, "SELECT nr, tkvor, tknach FROM termine WHERE leistungsnr<90000 AND tknr IS NOT NULL");
  while (st.Step()) {
    EXPECT_FALSE(booked.count(st.Int(0))) << "chained number twice: " << st.Int(0);
    booked[st.Int(0)] = {st.IsNull(1) ? 0 : st.Int(1), st.IsNull(2) ? 0 : st.Int(2)};
  }
  std::int64_t calendar = 0;
  // An appointment with a predecessor counts when that predecessor is not booked. Only an
  // appointment with no predecessor has its successor checked.
  for (const auto& [nr, links] : booked) {
    if (links.first != 0) {
      if (!booked.count(links.first)) ++calendar;
    } else if (links.second != 0 && !booked.count(links.second)) {
      ++calendar;
    }
  }
  return {definitions, calendar};
}

// Counter columns whose sqlite_sequence lies below the highest value.
std::int64_t WrongSeeds(Database& db) {
  std::int64_t findings = 0;
  for (const auto& [table, column] :
       std::vector<std::pair<std::string, std::string>>{{"patient", "nr"},
                                                        {"person", "id"},
                                                        {"raum", "id"},
                                                        {"zeitdef", "id"},
                                                        {"kette", "id"},
                                                        {"chainlink", "id"},
                                                        {"treatqm", "id"}}) {
    const std::int64_t max = Count(db, "SELECT IFNULL(MAX(" + column + "),0) FROM " + table);
    const std::int64_t seq =
        db.ScalarInt("SELECT seq FROM sqlite_sequence WHERE name='" + table + "'", 0);
    if (seq < max) ++findings;
  }
  return findings;
}

// Differences of columns and indexes against a clean database of the version, and text columns
// that allow Null against it while holding Null.
std::pair<std::int64_t, std::int64_t> StructureFindings(Database& db, std::int32_t version,
                                                        const TempDir& dir) {
  // The reference file lies in the test's folder; each call replaces it with a fresh Fixture of
  // the same version.
  dbgen::Fixture clean(dir.File("reference.db"), version);
  Database ref(clean.Path());
  std::int64_t differences = 0;
  std::int64_t nullable = 0;
  // A different table set counts once in total, however many tables differ.
  if (Tables(db) != Tables(ref)) ++differences;
  for (const std::string& table : Tables(ref)) {
    const auto expected = Columns(ref, table);
    const auto actual = Columns(db, table);
    for (const auto& [column, info] : expected) {
      if (!actual.count(column)) {
        ++differences;
        continue;
      }
      // Type and NOT NULL are compared together through ColumnInfo's ==.
      if (!(actual.at(column) == info)) ++differences;
      // A text column counts as nullable only when the reference declares it NOT NULL, this
      // database does not, and a row actually holds NULL there.
      if (IsText(info.type) && info.notNull && !actual.at(column).notNull &&
          Count(db, "SELECT COUNT(*) FROM " + table + " WHERE " + column + " IS NULL") > 0) {
        ++nullable;
      }
    }
    // Extra columns show only as a size difference, counted once per table.
    if (actual.size() != expected.size()) ++differences;
    if (Indexes(db, table) != Indexes(ref, table)) ++differences;
  }
  return {differences, nullable};
}

// One check's name and its number of findings, kept in order so the clean and faulty runs can be
// compared by position.
struct CheckResult {
  std::string check;
  std::int64_t findings;
};

// maxBeh is the highest valid practitioner index, the practitioner count minus one: 4
// practitioners give 3. upperDay is the day number of the start of the day five years from now,
// counted from the same origin as the day columns.
std::vector<CheckResult> RunChecks(Database& db, std::int32_t version, const TempDir& dir) {
  const std::string maxBeh = "((SELECT COUNT(id) FROM person WHERE typ=0)-1)";
  const std::string upperDay =
      "CAST(julianday('now','start of day','+5 years') - julianday('1899-12-30') AS INTEGER)";
  std::vector<CheckResult> r;
  auto sql = [&](const char* check, const std::string& query) {
    r.push_back({check, Count(db, query)});
  };
  const auto [differences, nullable] = StructureFindings(db, version, dir);
  r.push_back({"clsTestStructure", differences});
  r.push_back({"clsTestNullable", nullable});
  // Rows minus distinct (leistung, behandler) pairs is the number of surplus duplicate rows.
  sql("clsTestDoublePerformanceTime",
      "SELECT COUNT(*) - (SELECT COUNT(*) FROM (SELECT DISTINCT leistung, behandler FROM "
      "leistungzeit)) "
      "FROM leistungzeit");
  sql("clsTestPhysicianSmallerNull", "SELECT COUNT(*) FROM termine WHERE behandler<0");
  sql("clsTestPhysicianBiggerMax", "SELECT COUNT(*) FROM termine WHERE behandler>" + maxBeh +
                                       " AND leistungsnr<600000 AND leistungsnr<>200011");
  // prio2 exists only from version 29; the constant query keeps the result list the same length
  // for every version.
  sql("clsTestPhysicianBiggerMaxPrio2", version >= 29
                                            ? "SELECT COUNT(*) FROM prio2 WHERE beh_idx>" + maxBeh
                                            : std::string("SELECT 0"));
  sql("clsTestPhysicianBiggerMaxTT", "SELECT COUNT(*) FROM leistungzeit WHERE behandler>" + maxBeh);
  // Rooms are counted from 0, so zimmer must stay below the room count.
  sql("clsTestInvalidRooms",
      "SELECT COUNT(*) FROM termine WHERE zimmer>(SELECT COUNT(id) FROM raum)-1 "
      "AND leistungsnr<600000");
  // The cross join with the single praxis row compares each appointment with the frame time.
  sql("clsTestApptOutOfRange",
      "SELECT COUNT(*) FROM termine, praxis WHERE (leistungsnr<90000 OR leistungsnr=500000) AND "
      "(von<anfang OR bis<anfang OR von>ende OR bis>ende)");
  r.push_back({"clsTestApptOverlappings", Overlaps(db)});
  sql("clsTestAssistantWrong",
      "SELECT COUNT(*) FROM leistung WHERE assistent<0 OR assistent>"
      "(SELECT COUNT(*) FROM person WHERE typ=0)");
  // Each practitioner may have one entry per day among each group of codes. datum*100000+behandler
  // packs the pair into one number: datum 40000 and behandler 3 give 4000000003.
  sql("clsTestHolidays",
      "SELECT (SELECT COUNT(*) - COUNT(DISTINCT datum*100000+behandler) FROM termine WHERE "
      "leistungsnr "
      "IN (100000,100002,100003)) + (SELECT COUNT(*) - COUNT(DISTINCT datum*100000+behandler) FROM "
      "termine WHERE leistungsnr IN (600000,600002,600003))");
  sql("clsTestOrphanHolidays",
      "SELECT COUNT(*) FROM termine AS t WHERE leistungsnr IN (600000,600001,600002,600003,600004) "
      "AND NOT EXISTS (SELECT id FROM person p WHERE t.behandler=p.id AND p.typ=1)");
  // beh_idx 999 is exempt from the upper bound.
  sql("clsTestPhysicianTimetables", "SELECT COUNT(*) FROM zeitdef WHERE ((beh_idx>" + maxBeh +
                                        " AND beh_idx<>999) OR beh_idx<0) AND (typ IN (0,1,2))");
  const auto [definitions, calendar] = ChainFindings(db, version);
  r.push_back({"clsTestBrokenChains", definitions});
  r.push_back({"clsTestBrokenChains (Terminketten)", calendar});
  sql("clsTestAppointmentHistory", "SELECT COUNT(*) FROM termine WHERE (datum<34700 OR datum>" +
                                       upperDay + ") AND leistungsnr<90000");
  sql("clsTestPatientMinusTen", "SELECT COUNT(*) FROM patient WHERE patientnr=-10");
  // An appointment refers to patient p through patientnr p*10+1, so patient 5 is referred to as
  // 51.
  sql("clsTestWrongPatient",
      "SELECT COUNT(*) FROM termine INNER JOIN patient ON "
      "termine.patientnr=(patient.patientnr*10+1) "
      "WHERE patientname<>Name AND termine.leistungsnr<90000");
  sql("clsTestOrphanedAppointment",
      "SELECT COUNT(*) FROM termine WHERE NOT EXISTS (SELECT nr FROM patient WHERE "
      "termine.patientnr=patient.patientnr*10+1) AND leistungsnr<90000 AND termine.patientnr>0");
  sql("clsTestFixedChar",
      "SELECT COUNT(*) FROM termine WHERE length(patientname)=50 AND patientname LIKE '% '");
  sql("clsTestAllowZeroLength",
      "SELECT COUNT(*) FROM kalivo_column_properties WHERE allow_zero_length=0");
  r.push_back({"clsTestWrongSeeds", WrongSeeds(db)});
  // Rows minus distinct numbers is the count of surplus duplicates.
  sql("clsTestDuplicateApptNrs", "SELECT COUNT(*) - COUNT(DISTINCT nr) FROM termine");
  sql("clsTestDuplicateJournalIDs", "SELECT COUNT(*) - COUNT(DISTINCT id) FROM journal");
  // Only bookings equal in all listed columns count as duplicates, and each such group counts
  // once.
  sql("clsTestDuplicateBDEBuchungIDs",
      "SELECT COUNT(*) FROM (SELECT id FROM bdebuchung GROUP BY id, bdatum, bzeit, btyp, idtype, "
      "kommentar HAVING COUNT(*)>1)");
  sql("clsTestStrangeAppts",
      "SELECT COUNT(*) FROM termine WHERE leistungsnr<90000 AND (datum IS NULL OR leistungsname IS "
      "NULL "
      "OR behandler IS NULL OR zimmer IS NULL OR patientnr IS NULL OR patientname IS NULL OR "
      "patientvorname IS NULL OR von IS NULL OR bis IS NULL OR typ IS NULL OR gruppe IS NULL OR "
      "anzahltermine IS NULL OR struktur IS NULL OR prio1 IS NULL OR prio2 IS NULL OR prio3 IS "
      "NULL)");
  sql("clsTestStafftimeOrphans",
      "SELECT COUNT(*) FROM bdeperson b WHERE NOT EXISTS (SELECT id FROM person WHERE id=b.id)");
  r.push_back({"clsTestStafftimeClosings", ClosingFindings(db)});
  // A waiting appointment needs a comment starting with two characters, a colon and two
  // characters, like an arrival time.
  sql("clsTestWrongStatus",
      "SELECT COUNT(*) FROM termine WHERE status='w' AND NOT (komm LIKE '__:__%')");
  return r;
}

class DbgenGenerated : public ::testing::TestWithParam<std::int32_t> {};

// Both files share the seed and size and differ only in faults. The calendar-chain check expects
// no finding even with faults, and the prio2 check expects none below version 29. The Summary's
// fault count must equal the findings summed over all checks.
TEST_P(DbgenGenerated, CleanDataHasNoFindingAndFaultsOneForEachCheck) {
  const std::int32_t version = GetParam();
  TempDir dir;
  dbgen::Options o;
  o.seed = 11;
  o.appointments = 3000;
  o.version = version;
  o.out = dir.File("clean.db");
  dbgen::Summary clean;
  dbgen::Generate(o, &clean);
  o.faults = true;
  o.out = dir.File("faults.db");
  dbgen::Summary faulty;
  dbgen::Generate(o, &faulty);

  Database cleanDb(dir.File("clean.db"));
  Database faultDb(dir.File("faults.db"));
  // Both runs use the same folder; StructureFindings rebuilds reference.db on each call.
  const auto cleanResults = RunChecks(cleanDb, version, dir);
  const auto faultResults = RunChecks(faultDb, version, dir);
  ASSERT_EQ(cleanResults.size(), faultResults.size());
  std::int64_t seeded = 0;
  for (std::size_t i = 0; i < cleanResults.size(); ++i) {
    const std::string& check = cleanResults[i].check;
    const bool calendarChains = check == "clsTestBrokenChains (Terminketten)";
    const bool noPrio2 = check == "clsTestPhysicianBiggerMaxPrio2" && version < 29;
    EXPECT_EQ(cleanResults[i].findings, 0) << check;
    EXPECT_EQ(faultResults[i].findings, calendarChains || noPrio2 ? 0 : 1) << check;
    seeded += faultResults[i].findings;
  }
  EXPECT_EQ(faulty.faults, seeded);
  EXPECT_EQ(clean.faults, 0);
  EXPECT_EQ(clean.appointments, 3000);
  EXPECT_GT(clean.patients, 150);  // the checks of an internal patient database apply
}

// 28 has no prio2; 28 and 35 take the kette branch of ChainFindings and 41 the chainlink branch.
INSTANTIATE_TEST_SUITE_P(Versions, DbgenGenerated, ::testing::Values(28, 35, 41));

// Uses the default seed and version 35 with a small size, so the seeded faults can be identified
// by their specific values.
TEST(DbgenGenerate, FaultsAreTheOnesDescribed) {
  TempDir dir;
  dbgen::Options o;
  o.appointments = 500;
  o.faults = true;
  o.out = dir.File("f.db");
  dbgen::Generate(o);
  Database db(o.out);
  struct Case {
    const char* check;
    const char* sql;
    std::int64_t expected;
  };
  // Identifying details of single faults, beyond their counts above.
  const std::vector<Case> cases = {
      {"clsTestNullable", "SELECT COUNT(*) FROM raum WHERE bezeichnung IS NULL", 1},
      {"clsTestAllowZeroLength",
       "SELECT COUNT(*) FROM kalivo_column_properties WHERE allow_zero_length=0 AND tname='person' "
       "AND "
       "cname='kuerzel'",
       1},
      {"clsTestWrongSeeds",
       "SELECT (SELECT MAX(nr) FROM patient) - (SELECT seq FROM sqlite_sequence WHERE "
       "name='patient')",
       3},
      {"clsTestWrongStatus", "SELECT COUNT(*) FROM termine WHERE status='w' AND komm='OK'", 1},
      {"clsTestPatientMinusTen", "SELECT COUNT(*) FROM patient WHERE patientnr<0", 1},
      {"clsTestBrokenChains",
       "SELECT COUNT(*) FROM kette WHERE k2=999 AND kettenname='Reisemedizin'", 1},
      {"clsTestAppointmentHistory", "SELECT COUNT(*) FROM termine WHERE datum > 100000", 1},
      {"clsTestApptOutOfRange", "SELECT COUNT(*) FROM termine WHERE von=240 AND bis=243", 1},
      {"clsTestStrangeAppts", "SELECT COUNT(*) FROM termine WHERE typ IS NULL", 1},
      {"clsTestFixedChar", "SELECT COUNT(*) FROM termine WHERE patientname LIKE 'Leerstellen %'",
       1},
      // The link-correction tool's cases (GLOB compares with exact case).
      {"link with two placeholders",
       "SELECT COUNT(*) FROM treatqm WHERE docurl GLOB '*::QMURL::*::QMURL::*'", 1},
      {"placeholder in lower case", "SELECT COUNT(*) FROM treatqm WHERE docurl GLOB '*::qmurl::*'",
       1},
  };
  for (const Case& c : cases) EXPECT_EQ(Count(db, c.sql), c.expected) << c.check;
  // The nullable fault is a column that allows Null.
  EXPECT_FALSE(Columns(db, "raum").at("bezeichnung").notNull);
}

// Row counts of every table plus weighted sums over termine, patient and bdebuchung; a change in
// almost any generated value changes the string.
std::string Fingerprint(const std::string& path) {
  Database db(path);
  std::ostringstream out;
  for (const std::string& table : Tables(db)) {
    out << table << "=" << Count(db, "SELECT COUNT(*) FROM " + table) << ";";
  }
  out << Count(db, "SELECT SUM(nr*31 + datum*7 + von*3 + bis + behandler + patientnr) FROM termine")
      << ";" << Count(db, "SELECT SUM(length(Name) + patientnr) FROM patient") << ";"
      << Count(db, "SELECT SUM(bzeit + bdatum) FROM bdebuchung");
  return out.str();
}

// Two runs with seed 42 must give the same fingerprint, and seed 43 a different one.
TEST(DbgenGenerate, SameSeedSameDataOtherSeedOtherData) {
  TempDir dir;
  dbgen::Options o;
  o.appointments = 2000;
  o.seed = 42;
  o.out = dir.File("a.db");
  dbgen::Generate(o);
  o.out = dir.File("b.db");
  dbgen::Generate(o);
  o.seed = 43;
  o.out = dir.File("c.db");
  dbgen::Generate(o);
  EXPECT_EQ(Fingerprint(dir.File("a.db")), Fingerprint(dir.File("b.db")));
  EXPECT_NE(Fingerprint(dir.File("a.db")), Fingerprint(dir.File("c.db")));
}

// With today fixed, the first appointment must lie more than two years before it, and the last one
// after it but within 200 days.
TEST(DbgenGenerate, CalendarCoversSeveralYearsAroundToday) {
  TempDir dir;
  dbgen::Options o;
  o.appointments = 20000;
  o.today = runtime::DayNumberFromDate(2030, 6, 3);
  o.out = dir.File("a.db");
  dbgen::Summary s;
  dbgen::Generate(o, &s);
  Database db(o.out);
  EXPECT_EQ(s.appointments, 20000);
  EXPECT_GT(o.today - s.firstDay, 2 * 365);
  EXPECT_GT(s.lastDay, o.today);
  EXPECT_LT(s.lastDay, o.today + 200);
  EXPECT_GT(s.shifts, 0);
  // Today some patients wait, each with the time of arrival first in the comment.
  EXPECT_GT(Count(db, "SELECT COUNT(*) FROM termine WHERE status='w' AND datum=" +
                          std::to_string(o.today)),
            0);
  EXPECT_GT(Count(db, "SELECT COUNT(*) FROM termine WHERE tknr IS NOT NULL"), 0);
  EXPECT_GT(Count(db, "SELECT COUNT(*) FROM termine WHERE leistungsnr IN (100000,100002,100003)"),
            0);
  EXPECT_GT(Count(db, "SELECT COUNT(*) FROM termine WHERE leistungsnr BETWEEN 600000 AND 600004"),
            0);
  EXPECT_GT(Count(db, "SELECT COUNT(*) FROM treatqm WHERE docurl LIKE '%::QMURL::%'"), 0);
  EXPECT_GT(Count(db, "SELECT COUNT(*) FROM treatqm WHERE docurl NOT LIKE '%::QMURL::%'"), 0);
  EXPECT_GT(Count(db, "SELECT COUNT(*) FROM bdetransaction"), 0);
}

// Every table except the property table must be empty, apart from the one praxis row carrying the
// version.
TEST(DbgenGenerate, EmptyDatabaseHoldsOnlyThePraxisRow) {
  TempDir dir;
  dbgen::Options o;
  o.empty = true;
  o.version = 33;
  o.out = dir.File("e.db");
  dbgen::Generate(o);
  Database db(o.out);
  for (const std::string& table : Tables(db)) {
    if (table == "kalivo_column_properties") continue;
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM " + table), table == "praxis" ? 1 : 0) << table;
  }
  EXPECT_EQ(Count(db, "SELECT version FROM praxis"), 33);
}

// A file this builder made is replaced by a second run. A foreign SQLite file without the
// application id is refused and left with its own table, and no ".tmp" file remains beside it.
TEST(DbgenGenerate, ReplacesItsOwnFilesButNoOtherFile) {
  TempDir dir;
  dbgen::Options o;
  o.empty = true;
  o.out = dir.File("own.db");
  dbgen::Generate(o);
  o.empty = false;
  o.appointments = 10;
  EXPECT_NO_THROW(dbgen::Generate(o));
  EXPECT_EQ(Count(*std::make_unique<Database>(o.out),
                  "SELECT COUNT(*) FROM termine WHERE leistungsnr<90000"),
            10);

  const std::string foreign = dir.File("praxis.db");
  {
    Database other(foreign);
    other.Exec("CREATE TABLE termine (nr LONG)");
  }
  o.out = foreign;
  EXPECT_THROW(dbgen::Generate(o), runtime::AppError);
  Database other(foreign);
  EXPECT_EQ(Tables(other), (std::set<std::string>{"termine"}));
  EXPECT_FALSE(fs::exists(foreign + ".tmp"));
}

TEST(DbgenGenerate, InvalidOptionsAreRefused) {
  TempDir dir;
  struct Case {
    dbgen::Options options;
    const char* text;
  };
  // Each case starts from valid options with out set and changes one thing, so each case shows
  // exactly one refusal.
  auto with = [&](auto change) {
    dbgen::Options o;
    o.out = dir.File("x.db");
    change(o);
    return o;
  };
  const std::vector<Case> cases = {
      {with([](dbgen::Options& o) { o.out.clear(); }), "keine Ausgabedatei"},
      {with([](dbgen::Options& o) { o.odbc = "DSN=Praxis"; }), "nicht beides"},
      {with([](dbgen::Options& o) { o.appointments = -1; }), "Zahl der Termine"},
      {with([](dbgen::Options& o) { o.version = 0; }), "Datenbankversion"},
      {with([](dbgen::Options& o) { o.empty = o.faults = true; }), "keine eingebauten Fehler"},
      {with([](dbgen::Options& o) { o.today = 100; }), "Stichtag"},
      {with([&](dbgen::Options& o) { o.out = dir.File("fehlt/x.db"); }), "existiert nicht"},
      {with([&](dbgen::Options& o) { o.out = dir.File(""); }), "ist ein Ordner"},
  };
  for (const Case& c : cases) {
    try {
      dbgen::Generate(c.options);
      ADD_FAILURE() << c.text;
    } catch (const runtime::AppError& e) {
      EXPECT_NE(e.description.find(c.text), std::string::npos) << e.description;
    }
  }
  // No refused case may have created the output file.
  EXPECT_FALSE(fs::exists(dir.File("x.db")));
}

// ---------------------------------------------------------------------------------------------
// Command line

TEST(DbgenCommandLine, ExitCodesMessagesAndSummary) {
  // All cases share the output path. Exit code 2 means a wrong command line and 1 a failed write.
  // A successful run writes nothing to stderr. 63 Termine is the 50 requested plus the 13 seeded
  // fault appointments. The last successful case writes version 31, which the final check reads.
  TempDir dir;
  const std::string out = dir.File("demo.db");
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* stdoutPart;
    const char* stderrPart;
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, "Aufruf: kalivo-dbgen --out DATEI", ""},
      {{}, 2, "", "Die Ausgabedatei fehlt"},
      {{"--out", out, "--size", "zwanzig"}, 2, "", "--size erwartet eine ganze Zahl"},
      {{"--out", out, "--size", "10000001"}, 2, "", "von 0 bis 10000000"},
      {{"--out", out, "--seed"}, 2, "", "Zur Option --seed fehlt der Wert"},
      {{"--out", out, "--bunt"}, 2, "", "Unbekannte Option '--bunt'"},
      {{"--out", out, "--empty", "--faults"}, 2, "", "schließen einander aus"},
      {{"--out", out, "--stichtag", "31.02.2027"}, 2, "", "erwartet ein Datum"},
      {{"--out", dir.File("fehlt/x.db")}, 1, "", "existiert nicht"},
      {{"--out", out, "--size", "1"}, 0, ": 1 Termin vom", ""},
      {{"--out=" + out, "--size=50", "--seed", "3", "--version", "33", "--stichtag", "2027-03-01",
        "--faults"},
       0,
       "(Version 33, Startwert 3): 63 Termine",
       ""},
      {{"--out", out, "--empty", "--version", "31"},
       0,
       "(Version 31): leeres Schema mit Praxiszeile.",
       ""},
  };
  for (const Case& c : cases) {
    std::ostringstream so;
    std::ostringstream se;
    EXPECT_EQ(dbgen::RunCommandLine(c.args, so, se), c.code) << se.str();
    EXPECT_NE(so.str().find(c.stdoutPart), std::string::npos) << so.str();
    EXPECT_NE(se.str().find(c.stderrPart), std::string::npos) << se.str();
    if (c.code == 0) {
      EXPECT_TRUE(se.str().empty());
    }
  }
  Database db(out);
  EXPECT_EQ(Count(db, "SELECT version FROM praxis"), 31);
}

TEST(DbgenCommandLine, SummaryNamesWhatWasWritten) {
  TempDir dir;
  std::ostringstream so;
  std::ostringstream se;
  // 313 is the 300 generated appointments plus the 13 seeded fault appointments.
  ASSERT_EQ(dbgen::RunCommandLine({"--out", dir.File("d.db"), "--size", "300", "--faults"}, so, se),
            0);
  const std::string line = so.str();
  // 300 generated appointments and the 13 rows of the seeded appointment faults.
  for (const char* part : {"313 Termine vom ", "Schichteinträge", "Patienten", "4 Behandler",
                           "6 Räume", "27 Leistungen", "Zeitbuchungen", "29 eingebaute Fehler."}) {
    EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
  }
}

}  // namespace
