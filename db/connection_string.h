#pragma once
// Connection strings: "key=value" pairs separated by ";", keys case-insensitive, values
// optionally quoted with " or ' (a doubled quote stands for itself) or braced with { }.
// Resolves which provider serves a string and what that provider is given.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/connection_target.h"

namespace db {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

KeyValues ParseConnectionString(std::string_view text);
// Value of the first pair whose key equals `key` ignoring case; `fallback` when missing.
std::string FindKey(const KeyValues& pairs, std::string_view key, std::string fallback = {});
bool HasKey(const KeyValues& pairs, std::string_view key);
// The connection string without its password pairs ("Password", "PWD", "Jet OLEDB:Database
// Password"), every other pair as written: the form in which a connection string may be shown
// or written to a report.
std::string WithoutPasswords(std::string_view text);

inline constexpr const char* kJetProvider = "Microsoft.Jet.OLEDB.4.0";
inline constexpr const char* kSqlServerProvider = "SQLOLEDB";
inline constexpr const char* kOdbcProvider = "MSDASQL";

// Resolves a connection string and the separate user name and password of Connection.Open.
// A text without "=" is a plain file path (FileDatabaseTarget). Throws runtime::AppError 3706
// for an unknown provider and for a file database without a file.
ConnectionTarget ResolveConnection(const std::string& connectionString,
                                   const std::string& user = {}, const std::string& password = {});

// The file database at `path`, taken as it is (no key=value reading, so any file name will do).
ConnectionTarget FileDatabaseTarget(const std::string& path);

// An ODBC attribute value in the form the driver manager reads back unchanged.
std::string OdbcValue(std::string_view value);

}  // namespace db
