#pragma once
// DbLocator: where the database tools find the scheduling database. The value is taken from the
// first of these that is set:
//   1. ExplicitValue (the program's --db option),
//   2. the environment variable KALIVO_DB,
//   3. the registry value "ConnectionString" under HKEY_LOCAL_MACHINE\SOFTWARE\OV\KALIVO.
// A value that names an existing file is that file database (its path made absolute); any other
// value is a connection string that the data layer resolves (db::ResolveConnection: a text
// without "=" is a file path). A file database must exist.

#include <optional>
#include <string>

#include "db/connection_target.h"

namespace platform {
class FileSystem;
class Registry;
class SystemInfo;
}  // namespace platform

// The facilities the locator reads; the program passes its own. Each is not owned and must
// outlive the locator.
struct DbLocatorServices {
  platform::SystemInfo* system = nullptr;        // KALIVO_DB. Default: SystemInfo::Default()
  const platform::Registry* registry = nullptr;  // Default: Registry::Default()
  platform::FileSystem* files = nullptr;         // Default: FileSystem::Default()
};

class DbLocator {
 public:
  explicit DbLocator(const DbLocatorServices& services);

  // The first property: with true, Locate raises a German user error (no error report) when no
  // database is configured; with false it returns std::nullopt. A configured database file that
  // does not exist is always a user error; a connection string that names no known provider
  // raises the data layer's error.
  bool RaiseWhenMissing = false;
  std::string ExplicitValue;

  // The scheduling database, resolved for db::Connection::Open.
  std::optional<db::ConnectionTarget> Locate() const;
  // Where the last Locate found its value: "--db", "KALIVO_DB", the registry path, or "".
  const std::string& Origin() const { return origin_; }

 private:
  platform::SystemInfo& system_;
  const platform::Registry& registry_;
  platform::FileSystem& files_;
  mutable std::string origin_;
};
