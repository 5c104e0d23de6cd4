/*
 * Checks the string layer on its own: parsing quoted values, removing passwords while keeping the
 * raw form of the other pairs, which target each kind of string resolves to, round-tripping
 * arbitrary file names through FileDatabaseTarget, the read-only Mode, and the errors for unknown
 * providers and missing files.
 */
#include "db/connection_string.h"

#include <gtest/gtest.h>

#include "db/errors.h"
#include "runtime/app_error.h"

namespace db {
namespace {

TEST(ConnectionString, ParsesKeysAndQuotedValues) {
  // The data-source pair has blanks around "=" and text after its closing quote before the ";", so
  // both trimming and the skip after a closing quote are exercised.
  KeyValues kv = ParseConnectionString(
      "Provider=Microsoft.Jet.OLEDB.4.0; data source = \"C:\\a;b.mdb\" "
      ";X='it''s';Driver={SQL;Server}");
  EXPECT_EQ(FindKey(kv, "PROVIDER"), "Microsoft.Jet.OLEDB.4.0");
  EXPECT_EQ(FindKey(kv, "Data Source"), "C:\\a;b.mdb");
  EXPECT_EQ(FindKey(kv, "x"), "it's");
  EXPECT_EQ(FindKey(kv, "driver"), "SQL;Server");
  // A missing key gives the fallback argument; the lookups above show that keys match ignoring
  // case.
  EXPECT_EQ(FindKey(kv, "missing", "d"), "d");
}

TEST(ConnectionString, WithoutPasswordsKeepsEveryOtherPairAsWritten) {
  // The trailing blank in " PWD = x " and the ";" inside the quoted password must not leave any
  // piece behind. The single-quoted Data Source comes back with its quotes.
  EXPECT_EQ(WithoutPasswords("Provider=SQLOLEDB; PWD = x ;Data Source='a;b';password=\"p;q\";"
                             "Jet OLEDB:Database Password=g;User ID=sa"),
            "Provider=SQLOLEDB;Data Source='a;b';User ID=sa");
  EXPECT_EQ(WithoutPasswords("Provider=MSDASQL;DSN=DXSYS"), "Provider=MSDASQL;DSN=DXSYS");
}

// One resolution case. `fileOrOdbc` is compared with filePath for file targets and with odbcString
// otherwise.
struct ResolveCase {
  const char* input;
  const char* user;
  const char* password;
  Engine engine;
  const char* provider;
  const char* fileOrOdbc;
  const char* shown;
};

TEST(ConnectionString, ResolvesProviders) {
  using K = Engine;
  // Cases cover the plain path, the Jet spelling in lower case, a missing provider, ACE, a path
  // with ";", and SQL Server with a port, with integrated security and with a separate password
  // that needs braces. They also cover MSDASQL, a bare DSN and a bare Driver.
  const ResolveCase cases[] = {
      {"/data/praxis.db", "", "", K::SQLiteFile, kJetProvider, "/data/praxis.db",
       "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/praxis.db"},
      {"Provider=microsoft.jet.oledb.4.0;Data Source='/x y.db';Jet OLEDB:Database Password=geheim",
       "", "", K::SQLiteFile, kJetProvider, "/x y.db",
       "Provider=microsoft.jet.oledb.4.0;Data Source='/x y.db'"},
      {"Data Source=/d.db", "", "", K::SQLiteFile, kJetProvider, "/d.db",
       "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d.db"},
      {"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/d.db", "", "", K::SQLiteFile, kJetProvider,
       "/d.db", "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/d.db"},
      {"/data/a;b.db", "", "", K::SQLiteFile, kJetProvider, "/data/a;b.db",
       "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/data/a;b.db\""},
      {"Provider=SQLOLEDB;Data Source=srv\\KALIVO;Initial Catalog=Praxis;User ID=sa;Password=pw",
       "", "", K::Odbc, kSqlServerProvider,
       "DRIVER=FreeTDS;SERVER=srv\\KALIVO;DATABASE=Praxis;UID=sa;PWD=pw;ClientCharset=UTF-8",
       "Provider=SQLOLEDB;Data Source=srv\\KALIVO;Initial Catalog=Praxis;User ID=sa"},
      {"Provider=SQLOLEDB.1;Server=db,1433;Database=P;Integrated Security=SSPI", "", "", K::Odbc,
       kSqlServerProvider,
       "DRIVER=FreeTDS;SERVER=db;PORT=1433;DATABASE=P;Trusted_Connection=Yes;ClientCharset=UTF-8",
       "Provider=SQLOLEDB.1;Server=db,1433;Database=P;Integrated Security=SSPI"},
      {"Provider=SQLOLEDB;Server=db;Database=P", "u", "a;b}", K::Odbc, kSqlServerProvider,
       "DRIVER=FreeTDS;SERVER=db;DATABASE=P;UID=u;PWD={a;b}}};ClientCharset=UTF-8",
       "Provider=SQLOLEDB;Server=db;Database=P"},
      {"Provider=MSDASQL;DSN=DXSYS;UID=x;PWD=y", "", "", K::Odbc, kOdbcProvider,
       "DSN=DXSYS;UID=x;PWD=y", "Provider=MSDASQL;DSN=DXSYS;UID=x"},
      {"DSN=DXSYS", "u", "", K::Odbc, kOdbcProvider, "DSN=DXSYS;UID=u",
       "Provider=MSDASQL;DSN=DXSYS"},
      {"Driver={SQLite3};Database=/tmp/a.db", "", "", K::Odbc, kOdbcProvider,
       "Driver={SQLite3};Database=/tmp/a.db",
       "Provider=MSDASQL;Driver={SQLite3};Database=/tmp/a.db"},
  };
  for (const ResolveCase& c : cases) {
    ConnectionTarget t = ResolveConnection(c.input, c.user, c.password);
    EXPECT_EQ(t.engine, c.engine) << c.input;
    EXPECT_EQ(t.IsFileDatabase(), c.engine == K::SQLiteFile) << c.input;
    EXPECT_EQ(t.provider, c.provider) << c.input;
    // Only the field that belongs to the engine is compared; the other is not checked.
    EXPECT_EQ(c.engine == K::SQLiteFile ? t.filePath : t.odbcString, c.fileOrOdbc) << c.input;
    EXPECT_EQ(t.shownString, c.shown) << c.input;
  }
}

// A file taken as a file: its name is never read as key=value pairs, and the string the
// connection reports reads back as the same file.
TEST(ConnectionString, FileDatabaseTargetTakesAnyFileName) {
  // The names contain "=", ";", both kinds of quote, a leading quote and a trailing blank: each
  // one a case where QuotedValue has to quote or can stay plain.
  for (const char* path :
       {"/srv/a=b.db", "/srv/a;b.db", "/srv/it's;\"x\".db", "'x.db", "/srv/blank "}) {
    const ConnectionTarget t = FileDatabaseTarget(path);
    EXPECT_EQ(t.engine, Engine::SQLiteFile) << path;
    EXPECT_EQ(t.filePath, path);
    // The shown string is fed back through ResolveConnection, so QuotedValue and Split must agree
    // on every name.
    EXPECT_EQ(ResolveConnection(t.shownString).filePath, path) << t.shownString;
  }
}

TEST(ConnectionString, ReadOnlyMode) {
  EXPECT_TRUE(ResolveConnection("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a;Mode=Read", "", "")
                  .readOnly);
  // "Share Deny None" mentions neither read nor write, so the connection stays writable.
  EXPECT_FALSE(ResolveConnection(
                   "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a;Mode=Share Deny None", "", "")
                   .readOnly);
}

TEST(ConnectionString, RejectsUnknownProvidersAndMissingFiles) {
  // The first string names an unknown provider, and the second names Jet without a Data Source;
  // both must fail with kErrProviderNotFound.
  for (const char* cs :
       {"Provider=Foo.Bar;Data Source=x", "Provider=Microsoft.Jet.OLEDB.4.0;User ID=a"}) {
    try {
      ResolveConnection(cs, "", "");
      ADD_FAILURE() << cs;
    } catch (const runtime::AppError& e) {
      EXPECT_EQ(e.number, kErrProviderNotFound) << cs;
    }
  }
}

}  // namespace
}  // namespace db
