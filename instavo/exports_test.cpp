// The ODBC, service and machine exports of libInstavo.so, called by name.

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>

#include "db/ado.h"
#include "db/test_files.h"
#include "instavo/exports_fixture.h"
#include "platform/system_info.h"
#include "platform/testing/exported_names.h"
#include "platform/testing/mock_system_bus.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/sqlite_odbc_driver.h"

namespace {

using Ini = std::map<std::string, std::map<std::string, std::string>>;

// Reads a section line as the text between '[' and the first ']', and key=value lines with spaces
// trimmed from both parts. Lines without '=' and empty lines are skipped, and keys before any
// section go under "". For example, "Server = srv " under [Kalivo] gives ini["Kalivo"]["Server"]
// == "srv". A missing file gives an empty map.
Ini ReadIni(const std::string& path) {
  Ini ini;
  std::ifstream in(path);
  std::string line, section;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      // Creates the section even when it has no keys, so count(name) still finds it.
      ini[section];
    } else if (size_t eq = line.find('='); eq != std::string::npos) {
      // A value made only of spaces becomes empty: the first erase clears the whole string.
      auto trim = [](std::string s) {
        s.erase(0, s.find_first_not_of(' '));
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
      };
      ini[section][trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
  }
  return ini;
}

// Returns the first fixed library folder that contains `library`, or "" so that callers can report
// the driver as not installed.
std::string FolderOf(const char* library) {
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc",
                          "/usr/lib/odbc", "/usr/lib64"})
    if (std::filesystem::exists(std::string(dir) + "/" + library)) return dir;
  return {};
}

using InstallFn = std::int32_t (*)(const char*, const char*, const char*, const char*, const char*,
                                   const char*);

// The install exports write odbc.ini and odbcinst.ini into the test folder; these read them back.
class InstavoExportsTest : public instavo::testing::InstavoLibraryTest {
 protected:
  Ini SystemDataSources() const { return ReadIni(dir_->File("odbc.ini")); }
  Ini Drivers() const { return ReadIni(dir_->File("odbcinst.ini")); }
};

TEST_F(InstavoExportsTest, ExportsExactlyTheInstallerFunctions) {
  // Comparing whole sets makes both an extra export and a missing one fail.
  const std::set<std::string> names = platform::testing::ExportedNames(INSTAVO_LIBRARY);
  std::set<std::string> expected{
      "CheckTS",           "ExistsNetwork",     "GetDeviceType",     "GetLoggedInUser",
      "InstallODBCAccess", "InstallODBCDriver", "InstallODBCOracle", "InstallODBCSQLServer32",
      "Query_Service",     "RemoveDatasource",  "ReplaceString",     "Start_Service",
      "Stop_Service",      "SetServerVersion",  "GetServerVersion",  "SetViewerVersion",
      "GetViewerVersion",  "SetOptionVersion",  "GetOptionVersion",  "IstOptionInstalliert",
      "GetConfig",         "SetConfig",         "ExcelInstall8",     "ExcelInstall5"};
  EXPECT_EQ(names, expected);
}

TEST_F(InstavoExportsTest, SqlServerSourceWithNullOrEmptyServer) {
  auto install = Export<InstallFn>("InstallODBCSQLServer32");
  // A null server is written as "(local)", the driver path is driverDir plus "/libtdsodbc.so", and
  // the setup library is expected next to libInstavo.so.
  ASSERT_EQ(install("/opt/tds", nullptr, nullptr, "KalivoSql", "Termine", nullptr), 1);
  Ini sources = SystemDataSources();
  EXPECT_EQ(sources["KalivoSql"]["Server"], "(local)");
  EXPECT_EQ(sources["KalivoSql"]["Description"], "Termine");
  EXPECT_EQ(sources["KalivoSql"]["Driver"], "/opt/tds/libtdsodbc.so");
  Ini drivers = Drivers();
  EXPECT_EQ(drivers["SQL Server"]["Driver"], "/opt/tds/libtdsodbc.so");
  EXPECT_EQ(
      drivers["SQL Server"]["Setup"],
      (std::filesystem::path(INSTAVO_LIBRARY).parent_path() / "libkalivo_odbcsetup.so").string());

  // An empty server is not treated like null: the key is present with an empty value.
  ASSERT_EQ(install("/opt/tds", nullptr, "", "KalivoSql", "Termine", nullptr), 1);
  sources = SystemDataSources();
  ASSERT_EQ(sources["KalivoSql"].count("Server"), 1u);
  EXPECT_EQ(sources["KalivoSql"]["Server"], "");
}

TEST_F(InstavoExportsTest, ReinstallingReplacesTheSourceAndRemoveDeletesIt) {
  auto access = Export<InstallFn>("InstallODBCAccess");
  auto sqlServer = Export<InstallFn>("InstallODBCSQLServer32");
  auto remove = Export<std::int32_t (*)(const char*)>("RemoveDatasource");
  // Access writes the database file under both DBQ and Database.
  ASSERT_EQ(access("/opt/lite", nullptr, "/daten/termine.db", "Kalivo", "alt", nullptr), 1);
  EXPECT_EQ(SystemDataSources()["Kalivo"]["DBQ"], "/daten/termine.db");
  EXPECT_EQ(SystemDataSources()["Kalivo"]["Database"], "/daten/termine.db");
  // Installing the same name with another driver drops the whole old section first, so the
  // Access-only DBQ key is gone.
  ASSERT_EQ(sqlServer("/opt/tds", nullptr, "srv", "Kalivo", "neu", nullptr), 1);
  Ini sources = SystemDataSources();
  EXPECT_EQ(sources["Kalivo"].count("DBQ"), 0u) << "the old source was not removed first";
  EXPECT_EQ(sources["Kalivo"]["Description"], "neu");
  EXPECT_EQ(sources["Kalivo"]["Server"], "srv");

  EXPECT_NE(remove("Kalivo"), 0);
  EXPECT_EQ(SystemDataSources().count("Kalivo"), 0u);
  EXPECT_NE(remove("Kalivo"), 0) << "a source that is not there counts as removed";
}

TEST_F(InstavoExportsTest, AccessSourceOpensTheDatabaseThroughTheDataLayer) {
  // Registers an Access-type source on the SQLite driver and then reads 703 through
  // db::Connection, which shows the written entries are usable by the data layer.
  std::string driverDir = FolderOf("libsqlite3odbc.so");
  ASSERT_FALSE(driverDir.empty()) << "SQLite ODBC driver (libsqliteodbc) is not installed";
  platform::testing::SqliteOdbcDriver();  // kept loaded for the leak checker
  std::string file = dir_->File("praxis.db");
  db::testing::SqliteExec(file,
                          "CREATE TABLE praxis(version INTEGER); INSERT INTO praxis VALUES(703);");
  auto access = Export<InstallFn>("InstallODBCAccess");
  ASSERT_EQ(access(driverDir.c_str(), nullptr, file.c_str(), "KalivoDaten", "Praxis", nullptr), 1);

  auto cn = std::make_shared<db::Connection>();
  cn->Open("Provider=MSDASQL;DSN=KalivoDaten");
  EXPECT_EQ(cn->OpenRecordset("SELECT version FROM praxis")->Fields(0).Value().ToLongLong(), 703);
}

TEST_F(InstavoExportsTest, SqlServerSourceReachesTheTdsDriver) {
  std::string driverDir = FolderOf("libtdsodbc.so");
  ASSERT_FALSE(driverDir.empty()) << "FreeTDS ODBC driver (tdsodbc) is not installed";
  auto install = Export<InstallFn>("InstallODBCSQLServer32");
  ASSERT_EQ(install(driverDir.c_str(), nullptr, "127.0.0.1", "KalivoTds", "d", nullptr), 1);

  // Nothing listens on port 1, so the connect fails. The diagnostic's [FreeTDS] origin shows the
  // DSN resolved to the TDS driver; the handles are freed before the checks so that a failed check
  // leaves nothing open.
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(30), 0);
  SQLCHAR cs[] = "DSN=KalivoTds;UID=kalivo;PWD=x;Port=1";
  SQLRETURN rc =
      SQLDriverConnect(dbc, nullptr, cs, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  SQLCHAR state[6] = {}, text[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, text, sizeof text, &length);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  EXPECT_FALSE(SQL_SUCCEEDED(rc));  // no server listens on port 1
  EXPECT_NE(std::string(reinterpret_cast<char*>(text)).find("[FreeTDS]"), std::string::npos)
      << text;
}

TEST_F(InstavoExportsTest, AFailureIsShownInABoxAndAnsweredWithZero) {
  auto oracle = Export<InstallFn>("InstallODBCOracle");
  std::int32_t rc = -1;
  // "bad[name]" is refused with 0 and a box captioned "Vondra.dll".
  std::string shown =
      Boxes([&] { rc = oracle("/opt/ora", nullptr, nullptr, "bad[name]", "d", nullptr); });
  EXPECT_EQ(rc, 0);
  EXPECT_NE(shown.find("[Vondra.dll]"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Ungültiger Name der Datenquelle"), std::string::npos) << shown;

  // Without a driver on the system the Oracle source is still registered as given.
  ASSERT_EQ(oracle("/opt/ora", nullptr, "orasrv", "KalivoOra", "d", nullptr), 1);
  // The Oracle source and driver are written under fixed file names in driverDir, whether or not
  // those files exist.
  EXPECT_EQ(SystemDataSources()["KalivoOra"]["Driver"], "/opt/ora/vsorac32.DLL");
  EXPECT_EQ(Drivers()["Visigenic 32-bit Oracle Driver"]["Driver"], "/opt/ora/vsorac2.dll");
}

TEST_F(InstavoExportsTest, DriverManagerFolder) {
  auto install = Export<std::int32_t (*)(char*, std::uint16_t)>("InstallODBCDriver");
  char buffer[300] = {};
  ASSERT_EQ(install(buffer, sizeof buffer), 1);
  EXPECT_TRUE(std::filesystem::is_directory(buffer)) << buffer;
}

TEST_F(InstavoExportsTest, ServicesThroughTheServiceManager) {
  // Service calls go to a mock systemd on a private bus; "kalivo" and "kalivo.service" name the
  // same unit.
  platform::testing::MockSystemBus bus;
  ASSERT_TRUE(bus.StartSystemd()) << bus.error();
  bus.AddUnit("kalivo.service", "inactive");
  bus.AddUnit("kalivo@a.service", "inactive");
  auto query =
      Export<std::int32_t (*)(const char*, std::uint32_t*, std::uint32_t*, std::uint32_t*)>(
          "Query_Service");
  auto start =
      Export<std::int32_t (*)(const char*, const char*, const char*, const char*)>("Start_Service");
  auto stop = Export<std::int32_t (*)(const char*)>("Stop_Service");

  // The tests expect 1060 for a unit that does not exist, 1062 for stopping an inactive one and
  // 1056 for starting one already running.
  EXPECT_EQ(query("kalivo", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(query("fehlt", nullptr, nullptr, nullptr), 1060);
  EXPECT_EQ(stop("kalivo"), 1062);
  EXPECT_EQ(start("kalivo", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(start("kalivo", nullptr, nullptr, nullptr), 1056);
  std::uint32_t type = 0, state = 0, controls = 0;
  EXPECT_EQ(query("kalivo.service", &type, &state, &controls), 0);
  // These are the values Query_Service reports for the running unit.
  EXPECT_EQ(type, 0x10u);
  EXPECT_EQ(state, 4u);
  EXPECT_EQ(controls, 1u);
  EXPECT_EQ(stop("kalivo"), 0);

  EXPECT_EQ(start("kalivo", "a", "", "c"), 0);
  EXPECT_EQ(bus.ActiveState("kalivo@a.service"), "active");
  EXPECT_EQ(start("fehlt", nullptr, nullptr, nullptr), 1060);
}

TEST_F(InstavoExportsTest, TerminalServerFollowsXrdpAndTheSession) {
  platform::testing::MockSystemBus bus;
  ASSERT_TRUE(bus.StartSystemd()) << bus.error();
  // 0 without xrdp, 1 once xrdp.service is active, 2 when SSH_CONNECTION also marks this session
  // as remote.
  auto checkTS = Export<std::int32_t (*)()>("CheckTS");
  EXPECT_EQ(checkTS(), 0);
  bus.AddUnit("xrdp.service", "active");
  EXPECT_EQ(checkTS(), 1);
  env_.Set("SSH_CONNECTION", "10.0.0.2 50000 10.0.0.1 22");
  EXPECT_EQ(checkTS(), 2);
}

TEST_F(InstavoExportsTest, MachineQuestions) {
  auto deviceType = Export<std::int32_t (*)(const char*)>("GetDeviceType");
  // The expected drive-type numbers for the root, for a tmpfs folder and for a path that does not
  // exist.
  EXPECT_EQ(deviceType("/"), 3);
  EXPECT_EQ(deviceType("/dev/shm"), 6);
  EXPECT_EQ(deviceType(dir_->File("fehlt/nicht").c_str()), 1);

  // A network counts when an interface other than loopback is up (IFF_UP in its flags).
  bool up = false;
  // Any interface other than lo with the lowest flag bit set makes the export's expected answer 1.
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net")) {
    unsigned flags = 0;
    std::ifstream(entry.path() / "flags") >> std::hex >> flags;
    if (entry.path().filename() != "lo" && (flags & 1u)) up = true;
  }
  EXPECT_EQ(Export<std::int32_t (*)()>("ExistsNetwork")(), up ? 1 : 0);

  auto user = Export<std::int32_t (*)(char*)>("GetLoggedInUser");
  char name[512] = {};
  EXPECT_NE(user(name), 0);
  EXPECT_EQ(name, platform::UserName());

  auto replace = Export<std::int32_t (*)(char*, const char*, const char*)>("ReplaceString");
  char text[64] = "C:\\Programme\\OLD\\x\\old";
  // Matching ignores case and replaces only the first hit: "OLD" is replaced and the later "old"
  // stays.
  EXPECT_EQ(replace(text, "old", "NEW"), 1);
  EXPECT_STREQ(text, "C:\\Programme\\NEW\\x\\old");
  // When nothing is found, the buffer is left as it was and the answer is 0.
  EXPECT_EQ(replace(text, "fehlt", "NEW"), 0);
  EXPECT_STREQ(text, "C:\\Programme\\NEW\\x\\old");
}

}  // namespace
