// The version and configuration exports of libInstavo.so on a data source "DXSYS" that points
// to a private PostgreSQL server through the psqlODBC driver, checked with psql on the server.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "instavo/exports_fixture.h"
#include "instavo/version_tables.h"
#include "platform/system_info.h"
#include "platform/testing/private_postgres.h"

namespace instavo {
namespace {

using testing::MakeRecord;

using platform::testing::PrivatePostgres;

// The tables as a practice's server database has them (names unquoted, so folded to lower case
// as every statement of the exports is).
constexpr const char* kSchema =
    "CREATE TABLE dxServerVersion(Datum timestamp, Status integer, MaschineName varchar(255),"
    " Version integer, Revision integer, Benutzer varchar(255), OSVersion varchar(255));"
    "CREATE TABLE dxViewerVersion(Datum timestamp, Status integer, MaschineName varchar(255),"
    " Version integer, Revision integer, Benutzer varchar(255), OSVersion varchar(255));"
    "CREATE TABLE dxOptionVersion(Datum timestamp, Status integer, MaschineName varchar(255),"
    " Version integer, Revision integer, Benutzer varchar(255), dxSysOption integer,"
    " OptionName varchar(255));"
    "CREATE TABLE KSConfig(Property varchar(255), Wert varchar(255));";

// Each test gets a fresh database "dxsys" on the shared private server, with the four tables of
// kSchema.
class PostgresTablesExportsTest : public testing::InstavoLibraryTest {
 protected:
  void SetUp() override {
    std::string why;
    // The server is fetched before the base SetUp, so a server that cannot be started fails the
    // test before the library is loaded.
    server_ = PrivatePostgres::Shared(&why);
    ASSERT_NE(server_, nullptr) << why;
    // Must run before user.ini is written: it creates dir_ and points ODBCINI at user.ini inside
    // it.
    InstavoLibraryTest::SetUp();
    ASSERT_TRUE(server_->CreateDatabase("dxsys", &why)) << why;
    ASSERT_TRUE(server_->Psql("dxsys", kSchema));
    // Defines DXSYS with the psqlODBC driver, reaching the server through its socket directory.
    // The file is written before any export call, because the data source is read only once per
    // process.
    std::ofstream(dir_->File("user.ini"))
        << "[DXSYS]\nDriver=" << PrivatePostgres::OdbcDriver()
        << "\nServername=" << server_->SocketDir() << "\nPort=" << PrivatePostgres::kPort
        << "\nDatabase=dxsys\nUsername=" << PrivatePostgres::kUser << "\n";
  }

  // Returns psql's text output. The expectations show one row per line, columns joined by '|', and
  // booleans printed as t.
  std::string Rows(const std::string& sql) {
    std::string out;
    EXPECT_TRUE(server_->Psql("dxsys", sql, &out)) << sql;
    return out;
  }

  PrivatePostgres* server_ = nullptr;
};

// One test: the data source is read once per process.
TEST_F(PostgresTablesExportsTest, VersionsAndSettingsGoToTheServerAndComeBack) {
  // The test expects the stored machine name cut to its first 15 characters, as the rows checked
  // below show.
  const std::string machine = platform::ComputerName().substr(0, 15);
  auto setServer = Export<std::int32_t (*)(ServerRecord*)>("SetServerVersion");
  auto getServer = Export<std::int32_t (*)(ServerRecord*)>("GetServerVersion");
  auto first = MakeRecord<ServerRecord>(5, 3, 7);
  auto second = MakeRecord<ServerRecord>(5, 4, 0);
  // After two sets, the earlier row has Status 2 and the newest has 1. Version is stored as
  // major*100+minor: (5,3) gives 503 and (5,4) gives 504.
  ASSERT_EQ(setServer(&first), 1);
  ASSERT_EQ(setServer(&second), 1);
  EXPECT_EQ(Rows("SELECT Status, Version, Revision, MaschineName, Datum IS NOT NULL FROM "
                 "dxServerVersion ORDER BY Version"),
            "2|503|7|" + machine + "|t\n1|504|0|" + machine + "|t\n");
  ServerRecord server{};
  // The read returns the newest entry, minor 4.
  ASSERT_EQ(getServer(&server), 1);
  EXPECT_EQ(server.minor, 4);

  auto setViewer = Export<std::int32_t (*)(std::int32_t, WorkstationRecord*)>("SetViewerVersion");
  auto getViewer = Export<std::int32_t (*)(WorkstationRecord*)>("GetViewerVersion");
  auto viewer = MakeRecord<WorkstationRecord>(4, 2, 3);
  ASSERT_EQ(setViewer(1, &viewer), 1);
  WorkstationRecord readViewer{};
  // The machine name is filled in before the read; the returned minor 2 and revision 3 are then
  // checked.
  std::strcpy(readViewer.machineName, machine.c_str());
  ASSERT_EQ(getViewer(&readViewer), 1);
  EXPECT_EQ(readViewer.minor, 2);
  EXPECT_EQ(readViewer.revision, 3);

  auto setOption = Export<std::int32_t (*)(std::int32_t, OptionRecord*)>("SetOptionVersion");
  auto installed = Export<std::int32_t (*)(std::int32_t)>("IstOptionInstalliert");
  auto option = MakeRecord<OptionRecord>(2, 1, 5);
  option.option = 7;
  std::strcpy(option.optionName, "Online-Termine");
  // The second registration replaces the entry, so a single row remains. Version (2,1) is stored
  // as 201.
  ASSERT_EQ(setOption(1, &option), 1);
  ASSERT_EQ(setOption(1, &option), 1);  // registering again replaces the entry
  EXPECT_EQ(Rows("SELECT dxSysOption, Version, OptionName FROM dxOptionVersion"),
            "7|201|Online-Termine\n");
  // Option 7 is registered and answers 1; option 8 is not and answers 0.
  EXPECT_EQ(installed(7), 1);
  EXPECT_EQ(installed(8), 0);

  auto setConfig = Export<std::int32_t (*)(const char*, const char*)>("SetConfig");
  auto getConfig = Export<std::int32_t (*)(const char*, char*)>("GetConfig");
  // The quote in the property and the non-ASCII values test how statements are built. The second
  // set replaces the value, leaving one row.
  EXPECT_NE(setConfig("Praxis 'Mitte'", "Müller"), 0);
  EXPECT_NE(setConfig("Praxis 'Mitte'", "Ärzte"), 0);
  char value[256] = {};
  ASSERT_EQ(getConfig("Praxis 'Mitte'", value), 1);
  EXPECT_STREQ(value, "Ärzte");
  EXPECT_EQ(Rows("SELECT Property, Wert FROM KSConfig"), "Praxis 'Mitte'|Ärzte\n");

  // A write the server refuses after the status change: the whole write is rolled back.
  ASSERT_TRUE(server_->Psql("dxsys",
                            "ALTER TABLE dxServerVersion ADD CONSTRAINT gesperrt CHECK "
                            "(Version < 600)"));
  // Version (6,0) gives 600, which breaks the CHECK constraint "gesperrt". The export returns 0
  // and its box names both the statement and the constraint. The rows are unchanged: 504 keeps
  // Status 1, so the status change was rolled back as well.
  auto refused = MakeRecord<ServerRecord>(6, 0, 0);
  std::int32_t rc = -1;
  const std::string shown = Boxes([&] { rc = setServer(&refused); });
  EXPECT_EQ(rc, 0);
  EXPECT_NE(shown.find("Fehler '-1' in SetDXServerVersion\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("gesperrt"), std::string::npos) << shown;
  EXPECT_EQ(Rows("SELECT Status, Version FROM dxServerVersion ORDER BY Version"), "2|503\n1|504\n");
}

}  // namespace
}  // namespace instavo
