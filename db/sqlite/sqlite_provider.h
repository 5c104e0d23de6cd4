#pragma once
// The "Microsoft.Jet.OLEDB.4.0" provider: the file database served by SQLite.

#include <memory>
#include <string>

#include "db/connection_string.h"
#include "db/provider.h"

namespace db::detail {

// Opens an existing database file; a missing file is an error (files are never created here).
std::unique_ptr<Provider> OpenSqlite(const ConnectionTarget& target, ErrorSink& errors);

// Creates a new, empty database file; error when the file exists.
void CreateSqliteFile(const std::string& path, ErrorSink& errors);

}  // namespace db::detail
