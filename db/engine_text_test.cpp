// Text values that Windows programs wrote in Windows-1252 come out of the data layer as UTF-8;
// valid UTF-8 and binary values come out unchanged.

#include <gtest/gtest.h>

#include <filesystem>

#include "db/ado.h"
#include "db/engine_text.h"
#include "db/test_files.h"

namespace db {
namespace {

// Each case pairs raw bytes with the expected result: std::nullopt where the value is ASCII or
// already valid UTF-8 and must be used unchanged, else the whole value read as Windows-1252. The
// empty value passes the ASCII check, so it stays unchanged as well.
TEST(EngineText, InvalidUtf8IsReadAsWindows1252) {
  struct Case {
    std::string bytes;
    std::optional<std::string> utf8;
  } cases[] = {
      {"", std::nullopt},
      {"Meier", std::nullopt},
      {"M\xC3\xA4rz \xE2\x82\xAC", std::nullopt},            // valid UTF-8 stays
      {"M\xE4rz", "M\xC3\xA4rz"},                            // 0xE4 = ä
      {"\x80 \x9F \xDF", "\xE2\x82\xAC \xC5\xB8 \xC3\x9F"},  // € Ÿ ß
      {"\xC3\xA4\xE4", "\xC3\x83\xC2\xA4\xC3\xA4"},  // one bad byte: the whole value is 1252
      {"M\xC3", "M\xC3\x83"},                        // cut-off sequence
  };
  // The input bytes follow the comparison so that a failing case shows which value it was.
  for (const Case& c : cases) EXPECT_EQ(detail::Windows1252IfNotUtf8(c.bytes), c.utf8) << c.bytes;
}

TEST(EngineText, FileDatabaseReadsWindows1252TextButKeepsBinaryValues) {
  platform::testing::TempFolder dir("kalivo-db");
  const std::string file = dir.File("praxis.db");
  // The first row stores the same bytes once cast to TEXT and once as a blob; the second stores
  // text that is valid UTF-8 already, so both rows must read alike.
  testing::SqliteExec(file,
                      "CREATE TABLE person (id LONG, Name TEXT(50), Bild LONGBINARY);"
                      "INSERT INTO person VALUES (1, CAST(X'42E472' AS TEXT), X'42E472');"
                      "INSERT INTO person VALUES (2, 'B\xC3\xA4r', NULL);");
  // Both cursor locations are checked, and each must convert text and leave binary values alone.
  for (CursorLocation location : {CursorLocation::Server, CursorLocation::Client}) {
    auto cn = std::make_shared<Connection>();
    cn->SetCursorLocation(location);
    cn->Open(file);
    auto rs = cn->OpenRecordset("SELECT Name, Bild FROM person ORDER BY id");
    EXPECT_EQ(rs->Fields("Name").Value().ToString(), "B\xC3\xA4r");
    // The binary column keeps its bytes although they are no valid UTF-8: only text values are
    // read as Windows-1252.
    EXPECT_EQ(rs->Fields("Bild").Value().ToString(), "B\xE4r");
    rs->MoveNext();
    EXPECT_EQ(rs->Fields("Name").Value().ToString(), "B\xC3\xA4r");
    // An untyped expression comes by storage class, and is text all the same.
    auto expr = cn->OpenRecordset("SELECT Name || '!' AS n FROM person WHERE id=1");
    // The concatenation has no declared type, yet its result must be converted like the column it
    // comes from.
    EXPECT_EQ(expr->Fields("n").Value().ToString(), "B\xC3\xA4r!");
  }
}

TEST(EngineText, OdbcReadsWindows1252TextToo) {
  std::string driver;
  for (const char* p :
       {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
        "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/odbc/libsqlite3odbc.so"}) {
    // Each candidate that exists overwrites driver, so the last existing path in the list wins.
    if (std::filesystem::exists(p)) driver = p;
  }
  // Without the driver the test fails here instead of being skipped.
  ASSERT_FALSE(driver.empty()) << "SQLite ODBC driver (libsqliteodbc) is not installed";
  platform::testing::TempFolder dir("kalivo-db");
  const std::string file = dir.File("odbc.db");
  testing::SqliteExec(file,
                      "CREATE TABLE person (id INTEGER, Name VARCHAR(30));"
                      "INSERT INTO person VALUES (1, CAST(X'42E472' AS TEXT));"
                      "INSERT INTO person VALUES (2, 'B\xC3\xA4r');");
  auto cn = std::make_shared<Connection>();
  cn->Open("Driver=" + driver + ";Database=" + file);
  auto rs = cn->OpenRecordset("SELECT Name FROM person ORDER BY id");
  EXPECT_EQ(rs->Fields("Name").Value().ToString(), "B\xC3\xA4r");
  rs->MoveNext();
  EXPECT_EQ(rs->Fields("Name").Value().ToString(), "B\xC3\xA4r");
}

}  // namespace
}  // namespace db
