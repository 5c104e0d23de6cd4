#include "dbtools/common/db_locator.h"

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

std::string Quoted(const std::string& path) {
  if (path.find(';') == std::string::npos) return path;
  return path.find('"') == std::string::npos ? "\"" + path + "\"" : "'" + path + "'";
}

}  // namespace

DbLocator::DbLocator()
    : DbLocator(platform::SystemInfo::Default(), platform::Registry::Default(),
                platform::FileSystem::Default()) {}

DbLocator::DbLocator(platform::SystemInfo& system, const platform::Registry& registry,
                     platform::FileSystem& files)
    : system_(&system), registry_(&registry), files_(&files) {}

std::string DbLocator::ConnectionString() const {
  std::string value = runtime::Trim(ExplicitValue, runtime::kLineBlanks);
  origin_ = value.empty() ? "" : "--db";
  if (value.empty()) {
    if (auto env = system_->EnvironmentVariable("KALIVO_DB")) {
      value = runtime::Trim(*env, runtime::kLineBlanks);
      if (!value.empty()) origin_ = "KALIVO_DB";
    }
  }
  if (value.empty()) {
    if (auto reg = platform::ReadStringAt(
            *registry_, std::string("HKLM\\") + kRegistryKey + "\\" + kRegistryValue)) {
      value = runtime::Trim(*reg, runtime::kLineBlanks);
      if (!value.empty())
        origin_ = std::string("HKEY_LOCAL_MACHINE\\") + kRegistryKey + "\\" + kRegistryValue;
    }
  }
  if (value.empty()) {
    if (RaiseWhenMissing) errmgr::RaiseUserError(kMsgNotConfigured);
    return {};
  }
  const bool isFile = files_->IsFile(value);
  if (!isFile && value.find('=') != std::string::npos) return value;
  if (!isFile)
    errmgr::RaiseUserError(kMsgFileMissing, {},
                           {runtime::Variant(value), runtime::Variant(origin_)});
  const std::string path = files_->AbsolutePath(value);
  return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + Quoted(path);
}
