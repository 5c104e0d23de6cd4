#pragma once
// Fills a server database (PostgreSQL, through ODBC) with the content of a file the builder
// made: the same tables (in PostgreSQL types, as a practice's server database has them), the
// same rows in the same order, the same counter states and indexes.

#include <string>
#include <vector>

#include "tools/dbgen/schema.h"

namespace dbgen::detail {

class Database;

// The CREATE TABLE statements of `tables` in PostgreSQL types: LONG integer, SHORT smallint,
// TEXT(n) varchar(n), LONGTEXT/MEMO text, DATETIME timestamp, SINGLE real, DOUBLE double
// precision, a counter serial (its sequence stands for the file's AUTOINCREMENT seed).
std::vector<std::string> ServerTableStatements(const std::vector<TableDef>& tables);

// Copies every table of `tables` from `file` into the database that `connection` (an ODBC
// connection string or "DSN=...") reaches, in one transaction: the rows through libpq's COPY on
// a connection to the server that the ODBC connection names (its password from PWD/Password of
// `connection`, else PGPASSWORD or ~/.pgpass); the tables are analysed afterwards. The server
// database must not yet hold any of the tables: nothing is overwritten. Throws
// runtime::AppError with a German text; after a failure the server database is as before.
void CopyToServer(Database& file, const std::vector<TableDef>& tables,
                  const std::string& connection);

}  // namespace dbgen::detail
