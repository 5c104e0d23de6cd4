#pragma once
// What a connection string names, resolved once by the data layer (db::ResolveConnection) and
// kept by the connection that opened it (Connection::Target). Programs ask this object what
// kind of database they hold; they never parse the connection string again.

#include <string>

namespace db {

// The engine behind a connection.
enum class Engine {
  SQLiteFile,  // the file database: provider "Microsoft.Jet.OLEDB.4.0", served by SQLite
  Odbc,        // a server database through unixODBC: providers "SQLOLEDB" and "MSDASQL"
};

struct ConnectionTarget {
  Engine engine = Engine::SQLiteFile;
  // The provider that serves the target: "Microsoft.Jet.OLEDB.4.0", "SQLOLEDB" or "MSDASQL"
  // (also for a string that names another spelling of the same provider, such as "SQLNCLI11").
  std::string provider;
  std::string filePath;   // SQLiteFile: the database file, as given (may be relative)
  bool readOnly = false;  // SQLiteFile: "Mode" asks for reading only
  // Odbc: what the driver manager is given. It may hold the password: never show it. The
  // target that Connection::Target reports has it emptied.
  std::string odbcString;
  // The connection string as the connection reports it: with its provider, without passwords.
  std::string shownString;
  // The database system, known once connected: for Odbc the driver's answer to
  // SQLGetInfo(SQL_DBMS_NAME) ("PostgreSQL", "Microsoft SQL Server", "SQLite", ...), for
  // SQLiteFile "SQLite". Empty before the connection is open.
  std::string dbmsName;

  bool IsFileDatabase() const { return engine == Engine::SQLiteFile; }
};

}  // namespace db
