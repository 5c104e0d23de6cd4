#include "dbtools/common/db_locator.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "dbtools/common/errmgr.h"
#include "platform/registry.h"

namespace {

constexpr const char* kRegistryKey = "SOFTWARE\\OV\\KALIVO";
constexpr const char* kRegistryValue = "ConnectionString";
constexpr std::int32_t kMsgNotConfigured = 101;
constexpr std::int32_t kMsgFileMissing = 102;

std::string Trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

std::string Quoted(const std::string& path) {
  if (path.find(';') == std::string::npos) return path;
  return path.find('"') == std::string::npos ? "\"" + path + "\"" : "'" + path + "'";
}

}  // namespace

std::string DbLocator::ConnectionString() const {
  std::string value = Trimmed(ExplicitValue);
  origin_ = value.empty() ? "" : "--db";
  if (value.empty()) {
    if (const char* env = std::getenv("KALIVO_DB")) {
      value = Trimmed(env);
      if (!value.empty()) origin_ = "KALIVO_DB";
    }
  }
  if (value.empty()) {
    if (auto reg = platform::ReadStringAt(std::string("HKLM\\") + kRegistryKey + "\\" + kRegistryValue)) {
      value = Trimmed(*reg);
      if (!value.empty()) origin_ = std::string("HKEY_LOCAL_MACHINE\\") + kRegistryKey + "\\" + kRegistryValue;
    }
  }
  if (value.empty()) {
    if (RaiseWhenMissing) errmgr::RaiseUserError(kMsgNotConfigured);
    return {};
  }
  std::error_code ec;
  const bool isFile = std::filesystem::is_regular_file(value, ec);
  if (!isFile && value.find('=') != std::string::npos) return value;
  if (!isFile) errmgr::RaiseUserError(kMsgFileMissing, {}, {runtime::Variant(value), runtime::Variant(origin_)});
  std::string path = std::filesystem::absolute(value, ec).lexically_normal().string();
  if (ec) path = value;
  return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + Quoted(path);
}
