#pragma once
// DbLocator: where the database tools find the scheduling database. The connection string is
// taken from the first of these that is set:
//   1. ExplicitValue (the program's --db option),
//   2. the environment variable KALIVO_DB,
//   3. the registry value "ConnectionString" under HKEY_LOCAL_MACHINE\SOFTWARE\OV\KALIVO.
// A value without "=" (or naming an existing file) is a database file: it becomes
// "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<absolute path>", and the file must exist.

#include <string>

namespace platform {
class FileSystem;
class Registry;
class SystemInfo;
}  // namespace platform

class DbLocator {
 public:
  // Without arguments the platform's Default() facilities.
  DbLocator();
  DbLocator(platform::SystemInfo& system, const platform::Registry& registry,
            platform::FileSystem& files);

  // The first property: with true, ConnectionString raises a German user error (no error
  // report) when no database is configured; with false it returns "". A configured database
  // file that does not exist is always an error.
  bool RaiseWhenMissing = false;
  std::string ExplicitValue;

  std::string ConnectionString() const;
  // Where the last ConnectionString came from: "--db", "KALIVO_DB", the registry path, or "".
  const std::string& Origin() const { return origin_; }

 private:
  platform::SystemInfo* system_;
  const platform::Registry* registry_;
  platform::FileSystem* files_;
  mutable std::string origin_;
};
