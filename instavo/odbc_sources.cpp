#include "instavo/odbc_sources.h"

#include <array>
#include <cstring>

namespace instavo {

namespace {

constexpr const char* kCaption = "Vondra.dll";

// One installer per kind. The Linux driver libraries stand where the classic driver files
// stood, in the caller's driver folder; every driver names our setup library as "Setup".
struct DriverKind {
  const char* description;
  const char* dataSourceDriverFile;  // "Driver=" of the data source
  const char* driverFile;            // "Driver=" of the driver
  const char* targetKey;             // "Server" or "DBQ"
};

constexpr std::array<DriverKind, 3> kDrivers{{
    {"SQL Server", "libtdsodbc.so", "libtdsodbc.so", "Server"},
    {"Microsoft Access (*.mdb)", "libsqlite3odbc.so", "libsqlite3odbc.so", "DBQ"},
    // No Oracle driver ships with the system: the classic file names stay, for a driver that
    // the caller places there.
    {"Visigenic 32-bit Oracle Driver", "vsorac32.DLL", "vsorac2.dll", "Server"},
}};

const char* Text(const char* text) { return text != nullptr ? text : ""; }

std::string InFolder(const char* folder, const char* file) {
  return std::string(Text(folder)) + "/" + file;
}

int Fail(platform::OdbcInstaller& odbc, platform::Dialogs& dialogs, const char* stepText) {
  platform::OdbcInstallerError error = odbc.InstallerError(1);
  dialogs.MsgBox(error.code != 0 ? error.message : stepText, platform::mbOKOnly, kCaption);
  return 0;
}

}  // namespace

AttributeList::AttributeList(std::string head) : text_(std::move(head)) {
  if (!text_.empty()) text_ += '\0';
  text_ += '\0';
  ok_ = text_.size() <= kCapacity;
}

void AttributeList::Add(std::string_view key, std::string_view value) {
  text_.pop_back();  // the closing NUL moves behind the new entry
  text_.append(key).append("=").append(value).append(1, '\0').append(1, '\0');
  if (text_.size() > kCapacity) ok_ = false;
}

int InstallDataSource(platform::OdbcInstaller& odbc, platform::Dialogs& dialogs,
                      DataSourceKind kind, const char* driverDir, const char* target,
                      const char* dsn, const char* description) {
  const DriverKind& driver = kDrivers[static_cast<size_t>(kind)];

  AttributeList source;
  source.Add("DSN", Text(dsn));
  source.Add("Description", Text(description));
  source.Add("Driver", InFolder(driverDir, driver.dataSourceDriverFile));
  if (kind == DataSourceKind::Access) {
    source.Add(driver.targetKey, Text(target));
    source.Add("Database", Text(target));  // the SQLite driver's name for the file
  } else {
    source.Add(driver.targetKey, target != nullptr ? target : "(local)");
  }

  AttributeList driverSpec(driver.description);
  driverSpec.Add("Driver", InFolder(driverDir, driver.driverFile));
  driverSpec.Add("Setup", odbc.SetupLibrary());

  // Refused before anything changes: a cut name or path would install something else.
  if (!driverSpec.ok()) {
    dialogs.MsgBox("Fehler bei SQLInstallDriverEx", platform::mbOKOnly, kCaption);
    return 0;
  }
  if (!source.ok()) {
    dialogs.MsgBox("Fehler bei SQLConfigDataSource", platform::mbOKOnly, kCaption);
    return 0;
  }

  AttributeList removal;
  removal.Add("DSN", Text(dsn));
  odbc.ConfigDataSource(platform::kOdbcRemoveSysDsn, driver.description, removal.Text());

  std::string pathOut;
  std::uint32_t usageCount = 0;
  if (!odbc.InstallDriverEx(driverSpec.Text(), Text(driverDir), pathOut,
                            platform::kOdbcInstallComplete, usageCount))
    return Fail(odbc, dialogs, "Fehler bei SQLInstallDriverEx");
  std::string message;
  if (!odbc.ConfigDriver(platform::kOdbcInstallDriver, driver.description, "", message))
    return Fail(odbc, dialogs, "Fehler bei SQLConfigDriver");
  if (!odbc.ConfigDataSource(platform::kOdbcAddSysDsn, driver.description, source.Text()))
    return Fail(odbc, dialogs, "Fehler bei SQLConfigDataSource");
  return 1;
}

int InstallDriverManager(platform::OdbcInstaller& odbc, char* buffer, std::uint16_t size) {
  std::string path;
  if (!odbc.InstallDriverManager(path)) {
    odbc.InstallerError(1);  // read and dropped, as nobody is told
    return 0;
  }
  if (buffer == nullptr || path.size() >= size) return 0;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return 1;
}

int RemoveDataSource(platform::OdbcInstaller& odbc, const char* dsn) {
  return odbc.RemoveDsnFromIni(Text(dsn)) ? 1 : 0;
}

}  // namespace instavo
