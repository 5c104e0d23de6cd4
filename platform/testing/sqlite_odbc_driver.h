#pragma once
// The SQLite ODBC driver of the system, for tests that reach SQLite through the driver manager.

#include <dlfcn.h>

#include <filesystem>
#include <string>

namespace platform::testing {

// The driver library's path, "" when the driver is not installed. The first call also loads the
// driver and the installer library (libodbcinst, which the driver manager loads to read the
// .ini files) into this process for good: the driver manager unloads both again, and what they
// still hold from their static data (the cached .ini entries) would then count as leaked under
// the leak checker of the sanitizer build. Kept loaded, only memory that nothing points to any
// more is reported.
inline const std::string& SqliteOdbcDriver() {
  static const std::string path = [] {
    for (const char* p : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
                          "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
                          "/usr/lib/odbc/libsqlite3odbc.so", "/usr/lib64/libsqlite3odbc.so"}) {
      if (std::filesystem::exists(p)) {
        dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
        dlopen(p, RTLD_NOW | RTLD_NODELETE);
        return std::string(p);
      }
    }
    return std::string();
  }();
  return path;
}

}  // namespace platform::testing
