#pragma once
// The tables of the scheduling database as the builder creates them, in the declared-type
// convention of the data layer (TEXT(n), SHORT, LONG, DATETIME, ...; INTEGER PRIMARY KEY
// AUTOINCREMENT is a counter column).

#include <cstdint>
#include <string>
#include <vector>

namespace dbgen::detail {

struct ColumnDef {
  std::string name;
  std::string type;      // declared type, e.g. "TEXT(50)"
  bool notNull = false;  // text columns that are NOT NULL also carry DEFAULT ''
  bool counter = false;  // INTEGER PRIMARY KEY AUTOINCREMENT
};

struct IndexDef {
  std::string name;
  std::string columns;  // comma-separated
};

struct TableDef {
  std::string name;
  std::vector<ColumnDef> columns;
  std::string primaryKey;  // a table constraint (SQLite names it sqlite_autoindex_<table>_1)
  std::vector<IndexDef> indexes;

  ColumnDef& Column(const std::string& column);
};

// True for the declared types that hold text (TEXT, VARCHAR, CHAR, MEMO, LONGTEXT).
bool IsTextType(const std::string& declaredType);

// The tables of a clean database of `version`, in creation order.
std::vector<TableDef> Tables(std::int32_t version);

// Statements in execution order: the tables, the column-property table with its rows.
std::vector<std::string> CreateTableStatements(const std::vector<TableDef>& tables);
// The secondary indexes (created after a bulk load, where they cost least).
std::vector<std::string> CreateIndexStatements(const std::vector<TableDef>& tables);

}  // namespace dbgen::detail
