// The catalogue of the file database: tables, columns and the column properties that the
// check tool reads and repairs.

#include <gtest/gtest.h>

#include <filesystem>

#include "db/ado.h"
#include "db/errors.h"
#include "db/test_files.h"
#include "runtime/app_error.h"
#include "runtime/testing/error_of.h"

namespace db {
namespace {

using runtime::Variant;

using runtime::testing::ErrorOf;

// Each test gets a new file database in a temporary folder, holding three tables and one view, and
// a connection opened on it.
class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_.File("praxis.db");
    // person has a counter key and typed columns, journal has a counter that has handed out
    // nothing, raum has a plain LONG key with no counter, and the view v must stay out of the
    // table list.
    testing::SqliteExec(
        file_,
        "CREATE TABLE person(id INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT(30), typ SHORT);"
        "CREATE TABLE journal(id INTEGER PRIMARY KEY AUTOINCREMENT, addtext MEMO);"
        "CREATE TABLE raum(id LONG);"
        "CREATE VIEW v AS SELECT * FROM raum;");
    // The connection is made through make_shared because opening a recordset needs shared
    // ownership of it.
    cn_ = std::make_shared<Connection>();
    cn_->Open(file_);
  }
  // Each helper call builds a new Catalog on the shared connection, so no catalogue state carries
  // over between calls.
  Variant Get(const char* table, const char* column, const char* property) {
    return Catalog(cn_).GetColumnProperty(table, column, property);
  }
  void Set(const char* table, const char* column, const char* property, Variant value) {
    Catalog(cn_).SetColumnProperty(table, column, property, value);
  }
  Variant Scalar(const std::string& sql) { return cn_->OpenRecordset(sql)->Fields(0).Value(); }

  platform::testing::TempFolder dir_{"kalivo-db"};
  std::string file_;
  std::shared_ptr<Connection> cn_;
};

TEST_F(CatalogTest, ListsUserTablesAndTheirColumns) {
  Catalog cat(cn_);
  // The expected list is in name order, not in creation order, and leaves out the view v.
  EXPECT_EQ(cat.Tables(), (std::vector<std::string>{"journal", "person", "raum"}));
  // Table names match in any case; TEXT(30) reports as adVarWChar with size 30, and SHORT reports
  // as adSmallInt.
  std::vector<CatalogColumn> cols = cat.Columns("PERSON");
  ASSERT_EQ(cols.size(), 3u);
  EXPECT_EQ(cols[1].name, "Name");
  EXPECT_EQ(cols[1].type, adVarWChar);
  EXPECT_EQ(cols[1].definedSize, 30);
  EXPECT_EQ(cols[2].type, adSmallInt);
  // A table with no columns and no entry in the table list raises kErrItemNotFound.
  EXPECT_EQ(ErrorOf([&] { cat.Columns("fehlt"); }), kErrItemNotFound);
}

TEST_F(CatalogTest, SeedIsTheNextCounterValueAndMovesTheSequence) {
  EXPECT_EQ(Get("person", "id", "Autoincrement"), Variant(true));
  EXPECT_EQ(Get("person", "typ", "autoincrement"), Variant(false));
  EXPECT_EQ(Get("raum", "id", "Autoincrement"), Variant(false));
  EXPECT_EQ(Get("person", "id", "Seed"), Variant(std::int32_t{1}));  // nothing handed out yet
  cn_->Execute("INSERT INTO person(Name) VALUES('a'),('b'),('c')");
  // The three inserts hand out 1, 2 and 3, so the next value is 4.
  EXPECT_EQ(Get("person", "id", "Seed"), Variant(std::int32_t{4}));

  // Setting the seed moves the sequence, so the next insert gets exactly 10; table and column
  // names match in any case.
  Set("Person", "ID", "Seed", Variant(std::int32_t{10}));
  EXPECT_EQ(Get("person", "id", "Seed"), Variant(std::int32_t{10}));
  cn_->Execute("INSERT INTO person(Name) VALUES('d')");
  EXPECT_EQ(Scalar("SELECT id FROM person WHERE Name = 'd'"), Variant(std::int32_t{10}));

  // A counter that has never handed out a number gets its sequence row on first write.
  Set("journal", "id", "Seed", Variant(std::int32_t{500}));
  cn_->Execute("INSERT INTO journal(addtext) VALUES('x')");
  EXPECT_EQ(Scalar("SELECT MAX(id) FROM journal"), Variant(std::int32_t{500}));

  // A column without a counter has a Null seed and refuses a new one. A text seed raises a type
  // mismatch, which also lands in the connection's error list, and Autoincrement itself cannot be
  // set.
  EXPECT_TRUE(Get("raum", "id", "Seed").IsNull());
  EXPECT_EQ(ErrorOf([&] { Set("raum", "id", "Seed", Variant(std::int32_t{5})); }),
            kErrFeatureNotAvailable);
  EXPECT_EQ(ErrorOf([&] { Set("person", "id", "Seed", Variant("viele")); }),
            runtime::kErrTypeMismatch);
  EXPECT_EQ(cn_->Errors().at(0).number, runtime::kErrTypeMismatch);
  EXPECT_EQ(ErrorOf([&] { Set("person", "id", "Autoincrement", Variant(false)); }),
            kErrFeatureNotAvailable);
}

TEST_F(CatalogTest, StoredPropertiesRoundTripIgnoringCase) {
  // Properties that were never set read as their defaults: false for the zero-length flag and an
  // empty description.
  EXPECT_EQ(Get("person", "Name", "Jet OLEDB:Allow Zero Length"), Variant(false));
  EXPECT_EQ(Get("person", "Name", "Description"), Variant(""));
  Set("PERSON", "name", "Jet OLEDB:Allow Zero Length", Variant(true));
  Set("person", "NAME", "description", Variant("repaired by SOLVIK3 at 01.02.2024"));
  EXPECT_EQ(Get("Person", "Name", "jet oledb:allow zero length"), Variant(true));
  EXPECT_EQ(Get("person", "name", "Description"), Variant("repaired by SOLVIK3 at 01.02.2024"));
  EXPECT_EQ(Get("person", "typ", "Jet OLEDB:Allow Zero Length"), Variant(false));
  Set("person", "Name", "Jet OLEDB:Allow Zero Length", Variant(false));
  EXPECT_EQ(Get("person", "Name", "Jet OLEDB:Allow Zero Length"), Variant(false));
  // Once the flag is set back to false, only the description stays stored as a single row, and the
  // properties table stays out of the table list.
  EXPECT_EQ(Scalar(std::string("SELECT COUNT(*) FROM ") + kColumnPropertiesTable),
            Variant(std::int32_t{1}));
  EXPECT_EQ(Catalog(cn_).Tables(), (std::vector<std::string>{"journal", "person", "raum"}));
}

// Each case has exactly one unknown part (table, column or property); both Get and Set raise
// kErrItemNotFound and record the catalogue's source.
TEST_F(CatalogTest, UnknownNamesAreErrors) {
  struct Case {
    const char* table;
    const char* column;
    const char* property;
  };
  const Case cases[] = {
      {"fehlt", "id", "Seed"}, {"person", "fehlt", "Seed"}, {"person", "id", "Farbe"}};
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { Get(c.table, c.column, c.property); }), kErrItemNotFound) << c.property;
    EXPECT_EQ(ErrorOf([&] { Set(c.table, c.column, c.property, Variant(true)); }),
              kErrItemNotFound);
    EXPECT_EQ(cn_->Errors().at(0).source, "ADOX.Catalog");
  }
  cn_->Close();
  // A closed connection fails in Require, while a null one fails earlier in the null check.
  EXPECT_EQ(ErrorOf([&] { Catalog(cn_).Tables(); }), kErrObjectClosed);
  EXPECT_EQ(ErrorOf([&] { Catalog(nullptr).Tables(); }), runtime::kErrObjectNotSet);
}

// Create writes an empty database, refuses a path that already exists, and refuses connection
// strings that do not name a file database.
TEST_F(CatalogTest, CreatesNewFilesOnlyOnRequest) {
  std::string fresh = dir_.File("neu.db");
  Catalog::Create("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + fresh);
  auto cn = std::make_shared<Connection>();
  cn->Open(fresh);
  EXPECT_TRUE(Catalog(cn).Tables().empty());
  // A bare path also resolves to a file database, so this call reaches the duplicate check.
  EXPECT_EQ(ErrorOf([&] { Catalog::Create(fresh); }), kErrDuplicateDataSource);
  EXPECT_EQ(ErrorOf([&] { Catalog::Create("Provider=SQLOLEDB;Server=x;Database=y"); }),
            kErrFeatureNotAvailable);
}

}  // namespace
}  // namespace db
