#pragma once
// ODBC data sources and drivers for installer scripts: register a driver together with a
// system data source (SQL Server, Access, Oracle), install the driver manager, remove a data
// source. Failures of a data-source installation are shown in a message box with the
// caption "Vondra.dll" and answered with 0.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dialogs.h"
#include "platform/odbc_installer.h"

namespace instavo {

enum class DataSourceKind { SqlServer, Access, Oracle };

// The installer's attribute format ("key=value" entries each ended by a NUL, the list ended
// by one more NUL) in a buffer of fixed capacity: an entry that would not fit is refused and
// leaves the list unusable, so that nothing is ever cut.
class AttributeList {
 public:
  static constexpr size_t kCapacity = 1024;
  explicit AttributeList(std::string head = {});
  void Add(std::string_view key, std::string_view value);
  bool ok() const { return ok_; }
  // The list with its closing NUL.
  std::string_view Text() const { return text_; }

 private:
  std::string text_;
  bool ok_ = true;
};

// Registers the driver of `kind` with the files in `driverDir` and the system data source
// `dsn` (an existing one of that name is replaced). `target` is the server (null: "(local)")
// or, for Access, the database file. Returns 1 or, after the message box, 0.
int InstallDataSource(platform::OdbcInstaller& odbc, platform::Dialogs& dialogs,
                      DataSourceKind kind, const char* driverDir, const char* target,
                      const char* dsn, const char* description);

// Installs the driver manager and writes its folder into `buffer` (`size` bytes, NUL
// included). 1 on success; 0 when the installer fails or the folder does not fit.
int InstallDriverManager(platform::OdbcInstaller& odbc, char* buffer, std::uint16_t size);

// Removes the data source `dsn`; 1 on success, else 0.
int RemoveDataSource(platform::OdbcInstaller& odbc, const char* dsn);

}  // namespace instavo
