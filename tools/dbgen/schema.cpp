/*
 * Describes the scheduling database's tables as TableDef values and turns them into SQL text.
 * Tables(version) builds the list for one database version, adding some tables only from a minimum
 * version; the fault seeder may change that list before it is used. CreateTableStatements renders
 * the CREATE TABLE statements, then creates the column-property table and adds one row to it for
 * every text column. CreateIndexStatements renders the secondary indexes separately, so a caller
 * can run them after loading rows. SchemaStatements only joins the two lists in that order and
 * executes nothing.
 */
#include "tools/dbgen/schema.h"

#include <algorithm>
#include <stdexcept>

#include "tools/dbgen/dbgen.h"

namespace dbgen::detail {

namespace {

// The data layer's table of the Jet column properties (db/ado.h names it and fixes its DDL).
constexpr const char* kColumnPropertiesTable = "kalivo_column_properties";

// Database versions from which a table exists.
constexpr std::int32_t kFirstVersionWithPrio2 = 29;
// With version 32 the list has prio2 but not bdetransaction; with 28 it has neither.
constexpr std::int32_t kFirstVersionWithBdeTransaction = 33;

// INTEGER is needed because SQLite accepts AUTOINCREMENT only on an INTEGER PRIMARY KEY column;
// notNull stays false because the key already excludes NULL.
ColumnDef Counter(std::string name) { return {std::move(name), "INTEGER", false, true}; }
ColumnDef Col(std::string name, std::string type) { return {std::move(name), std::move(type)}; }
// Sets notNull, which gives text columns DEFAULT '' so an insert that omits the column stores an
// empty string.
ColumnDef Required(std::string name, std::string type) {
  return {std::move(name), std::move(type), true};
}

// Quotes a text for SQL by doubling each single quote, e.g. O'Neil becomes 'O''Neil'.
std::string SqlLiteral(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

}  // namespace

// Returns a reference into columns, so the caller can change the definition in place; it stays
// valid only while no column is added or removed.
ColumnDef& TableDef::Column(const std::string& column) {
  auto it = std::find_if(columns.begin(), columns.end(),
                         [&](const ColumnDef& c) { return c.name == column; });
  // The lookup is case-sensitive and takes the first match; a misspelt name stops the run with
  // table.column in the message.
  if (it == columns.end()) throw std::logic_error("unknown column " + name + "." + column);
  return *it;
}

bool IsTextType(const std::string& declaredType) {
  std::string upper;
  // Uppercases only ASCII letters; other bytes are copied as they are.
  for (char c : declaredType) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  for (const char* prefix : {"TEXT", "VARCHAR", "CHAR", "MEMO", "LONGTEXT"}) {
    const std::string p = prefix;
    // The prefix must end the type or be followed by '(': "varchar(40)" and "TEXT" count as text,
    // "CHARACTER" does not, and "LONG" never matches because only LONGTEXT is listed.
    if (upper.compare(0, p.size(), p) == 0 &&
        (upper.size() == p.size() || upper[p.size()] == '(')) {
      return true;
    }
  }
  return false;
}

// Push order is the order of the CREATE TABLE statements and of the index statements rendered from
// this list.
std::vector<TableDef> Tables(std::int32_t version) {
  std::vector<TableDef> t;

  // One row: the database version and the frame time (first and last bookable time position).
  t.push_back({"praxis",
               {Col("version", "LONG"), Col("anfang", "SHORT"), Col("ende", "SHORT"),
                Required("name", "TEXT(80)")},
               "",
               {}});

  // Internal patients; appointments refer to them as 10 * patientnr + 1.
  t.push_back({"patient",
               {Counter("nr"), Col("patientnr", "LONG"), Col("Name", "TEXT(50)"),
                Col("vorname", "TEXT(50)"), Col("geburtsdatum", "DATETIME")},
               "",
               {{"patient_patientnr", "patientnr"}}});

  // Appointments and calendar entries. nr is not a key on purpose: a damaged database holds
  // repeated numbers, and the checks must be able to see them.
  t.push_back({"termine",
               {Col("nr", "LONG"),
                Col("datum", "LONG"),
                Col("von", "SHORT"),
                Col("bis", "SHORT"),
                Col("behandler", "LONG"),
                Col("zimmer", "SHORT"),
                Col("leistungsnr", "LONG"),
                Col("leistungsname", "TEXT(50)"),
                Col("patientnr", "LONG"),
                Col("patientname", "TEXT(50)"),
                Col("patientvorname", "TEXT(50)"),
                Col("status", "TEXT(1)"),
                Col("komm", "TEXT(255)"),
                Col("typ", "SHORT"),
                Col("gruppe", "LONG"),
                Col("anzahltermine", "SHORT"),
                Col("struktur", "TEXT(60)"),
                Col("prio1", "SHORT"),
                Col("prio2", "SHORT"),
                Col("prio3", "SHORT"),
                Col("tknr", "LONG"),
                Col("tkvor", "LONG"),
                Col("tknach", "LONG")},
               "",
               {{"termine_nr", "nr"},
                {"termine_datum", "datum,zimmer,von"},
                {"termine_patientnr", "patientnr"}}});

  // Staff: typ 0 practitioners, typ 1 employees.
  t.push_back({"person",
               {Counter("id"), Col("typ", "SHORT"), Col("Name", "TEXT(50)"),
                Required("kuerzel", "TEXT(10)")},
               "",
               {{"person_typ", "typ"}}});

  // Service catalogue: typ 0 single, typ 1 combined services.
  t.push_back({"leistung",
               {Required("leistungsnr", "LONG"), Col("leistungsname", "TEXT(50)"),
                Col("typ", "SHORT"), Col("assistent", "SHORT"), Col("dauer", "SHORT")},
               "leistungsnr",
               {}});

  // Exactly these four columns in this order: a repair inserts rows without a column list.
  t.push_back({"leistungzeit",
               {Col("leistung", "LONG"), Col("behandler", "SHORT"), Col("dauer", "SHORT"),
                Col("struktur", "TEXT(60)")},
               "",
               {{"leistungzeit_leistung", "leistung,behandler"}}});

  // From version 29 on; older versions get no prio2 table at all.
  if (version >= kFirstVersionWithPrio2) {
    t.push_back({"prio2",
                 {Col("beh_idx", "SHORT"), Col("prios", "TEXT(255)")},
                 "",
                 {{"prio2_beh_idx", "beh_idx"}}});
  }

  t.push_back({"raum", {Counter("id"), Required("bezeichnung", "TEXT(30)")}, "", {}});

  t.push_back({"zeitdef",
               {Counter("id"), Col("beh_idx", "SHORT"), Col("typ", "SHORT"), Col("zgrp", "LONG"),
                Col("wt", "SHORT"), Col("von", "SHORT"), Col("bis", "SHORT")},
               "",
               {{"zeitdef_beh_idx", "beh_idx,typ"}}});

  {
    // Gives 22 columns: id, kettenname, then k1 to k20 in order.
    TableDef kette{"kette", {Counter("id"), Col("kettenname", "TEXT(50)")}, "", {}};
    for (int k = 1; k <= 20; ++k) kette.columns.push_back(Col("k" + std::to_string(k), "LONG"));
    t.push_back(std::move(kette));
  }

  t.push_back({"chainlink",
               {Counter("id"), Col("fkChain", "LONG"), Col("LinkPosition", "SHORT"),
                Col("fktreatment", "LONG")},
               "",
               {{"chainlink_fkchain", "fkChain,LinkPosition"}}});

  // Change journal of the scheduler; id is not a key (see termine.nr).
  t.push_back({"journal",
               {Col("id", "LONG"), Col("actype", "SHORT"), Col("ref1", "LONG"), Col("ref2", "LONG"),
                Col("unamelist", "TEXT(255)"), Col("stname", "TEXT(50)"),
                Col("addtext", "LONGTEXT"), Col("datum", "LONG"), Col("uhrzeit", "TEXT(8)")},
               "",
               {{"journal_id", "id"}, {"journal_datum", "datum"}}});

  // Time recording. bdebuchung.id is the person's id, not a key of the booking.
  t.push_back({"bdeperson",
               {Required("id", "LONG"), Col("abschlussjm", "LONG"), Col("wochenstunden", "SINGLE")},
               "id",
               {}});
  t.push_back({"bdeabschluss",
               {Col("fkperson", "LONG"), Col("jahrmonat", "LONG"), Col("saldo", "LONG")},
               "",
               {{"bdeabschluss_fkperson", "fkperson,jahrmonat"}}});
  t.push_back({"bdebuchung",
               {Col("id", "LONG"), Col("bdatum", "LONG"), Col("bzeit", "LONG"),
                Col("btyp", "SHORT"), Col("idtype", "SHORT"), Col("kommentar", "TEXT(100)")},
               "",
               {{"bdebuchung_id", "id,bdatum"}}});
  t.push_back({"bdejournal",
               {Col("pid", "LONG"), Col("datum", "LONG"), Col("eintrag", "TEXT(255)")},
               "",
               {{"bdejournal_pid", "pid"}}});
  t.push_back({"bdebskalender",
               {Col("pid", "LONG"), Col("datum", "LONG"), Col("art", "SHORT")},
               "",
               {{"bdebskalender_pid", "pid,datum"}}});
  // From version 33 on.
  if (version >= kFirstVersionWithBdeTransaction) {
    t.push_back(
        {"bdetransaction",
         {Col("pid", "LONG"), Col("datum", "LONG"), Col("minuten", "LONG"), Col("art", "SHORT")},
         "",
         {{"bdetransaction_pid", "pid"}}});
  }

  // Quality-management document links per service.
  t.push_back({"treatqm",
               {Counter("id"), Col("fkleistung", "LONG"), Col("titel", "TEXT(100)"),
                Col("docurl", "TEXT(255)")},
               "",
               {{"treatqm_fkleistung", "fkleistung"}}});
  return t;
}

std::vector<std::string> CreateTableStatements(const std::vector<TableDef>& tables) {
  std::vector<std::string> out;
  std::vector<std::string> properties;
  for (const TableDef& table : tables) {
    std::string sql = "CREATE TABLE " + table.name + " (";
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      const ColumnDef& c = table.columns[i];
      if (i > 0) sql += ", ";
      sql += c.name + " " + c.type;
      // A counter column gets only the key clause; notNull is not looked at for it.
      if (c.counter) {
        sql += " PRIMARY KEY AUTOINCREMENT";
      } else if (c.notNull) {
        // Non-text NOT NULL columns get no default, so an insert that omits them fails.
        sql += IsTextType(c.type) ? " NOT NULL DEFAULT ''" : " NOT NULL";
      }
      // Every text column gets a row, whether or not it is NOT NULL; patient, for example, adds
      // rows for Name and vorname.
      if (IsTextType(c.type)) {
        properties.push_back("INSERT INTO " + std::string(kColumnPropertiesTable) +
                             " (tname, cname, allow_zero_length, description) VALUES (" +
                             SqlLiteral(table.name) + ", " + SqlLiteral(c.name) + ", 1, '')");
      }
    }
    // A table-level key such as leistung's gives ", PRIMARY KEY (leistungsnr)"; SQLite backs it
    // with an automatic index.
    if (!table.primaryKey.empty()) sql += ", PRIMARY KEY (" + table.primaryKey + ")";
    sql += ")";
    out.push_back(std::move(sql));
  }
  // The property table is created after every listed table and before its own inserts, which must
  // follow it; its key (tname, cname) makes an insert fail if a table lists the same column name
  // twice.
  out.push_back("CREATE TABLE " + std::string(kColumnPropertiesTable) +
                " (tname TEXT NOT NULL, cname TEXT NOT NULL, allow_zero_length INTEGER NOT NULL "
                "DEFAULT 0, description TEXT NOT NULL DEFAULT '', PRIMARY KEY (tname, cname))");
  // The property rows come last, in the order of the tables and their columns.
  out.insert(out.end(), properties.begin(), properties.end());
  return out;
}

std::vector<std::string> CreateIndexStatements(const std::vector<TableDef>& tables) {
  std::vector<std::string> out;
  for (const TableDef& table : tables) {
    // SQLite keeps index names in one namespace for the whole database, so each name here must be
    // unique across all tables; a table without indexes adds nothing.
    for (const IndexDef& index : table.indexes) {
      out.push_back("CREATE INDEX " + index.name + " ON " + table.name + " (" + index.columns +
                    ")");
    }
  }
  return out;
}

}  // namespace dbgen::detail

namespace dbgen {

// Only builds the text: the tables, the property table and its rows, then the indexes, all in one
// list.
std::vector<std::string> SchemaStatements(std::int32_t version) {
  const auto tables = detail::Tables(version);
  auto out = detail::CreateTableStatements(tables);
  const auto indexes = detail::CreateIndexStatements(tables);
  out.insert(out.end(), indexes.begin(), indexes.end());
  return out;
}

}  // namespace dbgen
