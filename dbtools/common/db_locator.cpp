/*
 * Finds the database value from --db, then KALIVO_DB, then the machine registry value. Each
 * candidate is trimmed, and the source of the value taken is recorded in origin_ for Origin(). A
 * value that names an existing file becomes a file database. Any other value is resolved as a
 * connection string, and a resolved file path that does not exist raises a user error.
 */
#include "dbtools/common/db_locator.h"

#include "db/connection_string.h"
#include "dbtools/common/errmgr.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "runtime/text.h"

namespace {

constexpr const char* kRegistryKey = "SOFTWARE\\OV\\KALIVO";
constexpr const char* kRegistryValue = "ConnectionString";
constexpr std::int32_t kMsgNotConfigured = 101;
constexpr std::int32_t kMsgFileMissing = 102;

}  // namespace

DbLocator::DbLocator(const DbLocatorServices& services)
    : system_(services.system ? *services.system : platform::SystemInfo::Default()),
      registry_(services.registry ? *services.registry : platform::Registry::Default()),
      files_(services.files ? *services.files : platform::FileSystem::Default()) {}

std::optional<db::ConnectionTarget> DbLocator::Locate() const {
  // A value of only blanks counts as unset and falls through to the next source, leaving origin_
  // empty.
  std::string value = runtime::Trim(ExplicitValue, runtime::kLineBlanks);
  origin_ = value.empty() ? "" : "--db";
  if (value.empty()) {
    if (auto env = system_.EnvironmentVariable("KALIVO_DB")) {
      value = runtime::Trim(*env, runtime::kLineBlanks);
      if (!value.empty()) origin_ = "KALIVO_DB";
    }
  }
  if (value.empty()) {
    if (auto reg = platform::ReadStringAt(
            registry_, std::string("HKLM\\") + kRegistryKey + "\\" + kRegistryValue)) {
      value = runtime::Trim(*reg, runtime::kLineBlanks);
      if (!value.empty())
        origin_ = std::string("HKEY_LOCAL_MACHINE\\") + kRegistryKey + "\\" + kRegistryValue;
    }
  }
  if (value.empty()) {
    if (RaiseWhenMissing) errmgr::RaiseUserError(kMsgNotConfigured);
    return std::nullopt;
  }
  // The existing-file test comes first, so a path that contains "=" is still taken as a file and
  // not parsed as a connection string.
  if (files_.IsFile(value)) return db::FileDatabaseTarget(files_.AbsolutePath(value));
  db::ConnectionTarget target = db::ResolveConnection(value);
  if (target.IsFileDatabase() && !files_.IsFile(target.filePath))
    errmgr::RaiseUserError(kMsgFileMissing, {},
                           {runtime::Variant(value), runtime::Variant(origin_)});
  return target;
}
