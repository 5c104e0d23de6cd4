// The same scheduling database on both engines: a file made by kalivo-dbgen --out and a
// PostgreSQL database made by kalivo-dbgen --odbc from the same seed. Solvik3 gives the same
// rows and the same findings on both. One private server serves all tests of this program.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/ado.h"
#include "platform/testing/private_postgres.h"
#include "platform/testing/temp_folder.h"
#include "tests/cli_support.h"

namespace {

namespace fs = std::filesystem;

using cli::Quote;
using cli::Read;
using cli::Result;
using cli::Split;
using cli::TodaysCode;
using platform::testing::PrivatePostgres;

// The report without its time stamps, split into the sections of its checks (by title); the
// closing lines with the creation time are left out.
std::map<std::string, std::string> Sections(const std::string& report) {
  std::map<std::string, std::string> sections;
  std::string current;
  for (std::string line : Split(report, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 9 && line[2] == ':' && line[5] == ':') line.erase(0, 9);
    if (line.rfind("** TEST: ", 0) == 0) current = line.substr(9);
    if (line.rfind("Report created at", 0) == 0) current.clear();
    if (!current.empty()) sections[current] += line + "\n";
  }
  return sections;
}

class PostgresCli : public ::testing::Test {
 protected:
  static constexpr const char* kFaulty = "--faults --seed 3 --size 1500";

  static void SetUpTestSuite() {
    std::string why;
    server_ = PrivatePostgres::Shared(&why);
    ASSERT_NE(server_, nullptr) << why;
    shared_ = std::make_unique<platform::testing::TempFolder>("postgres-cli-shared");
    Generate("--out " + Quote(shared_->File("faulty.db")) + " " + kFaulty);
    ASSERT_TRUE(server_->CreateDatabase("faulty", &why)) << why;
    Generate("--odbc '" + server_->OdbcString("faulty") + "' " + kFaulty);
  }
  static void TearDownTestSuite() { shared_.reset(); }

  // kalivo-dbgen with `args` as a shell reads them (the ODBC string in quotes).
  static void Generate(const std::string& args) {
    const std::string cmd = std::string("'") + DBGEN_EXE + "' " + args;
    const platform::testing::ProgramResult run = platform::testing::RunProgram({"sh", "-c", cmd});
    ASSERT_EQ(run.exit, 0) << cmd << "\n" << run.err;
  }

  PostgresCli() { fs::create_directories(folder_.Path() / "registry"); }

  Result Solvik3(const std::string& args, const std::string& input = "") {
    return cli::RunIn(folder_.Path(),
                      "env -u KALIVO_DB KALIVO_UI=console KALIVO_REGISTRY_DIR=" +
                          Quote(folder_.Path() / "registry") + " '" + SOLVIK3_EXE + "' " + args,
                      input);
  }
  std::string Report() const { return folder_.File("REPORT.TXT"); }

  static PrivatePostgres* server_;
  static std::unique_ptr<platform::testing::TempFolder> shared_;
  platform::testing::TempFolder folder_{"postgres-cli"};
};

PrivatePostgres* PostgresCli::server_ = nullptr;
std::unique_ptr<platform::testing::TempFolder> PostgresCli::shared_;

TEST_F(PostgresCli, SolvikFindsTheSameOnTheFileAndOnTheServer) {
  // The structure check compares each engine with a reference built on that engine.
  std::string why;
  ASSERT_TRUE(server_->CreateDatabase("clean", &why)) << why;
  Generate("--odbc '" + server_->OdbcString("clean") + "' --seed 4 --size 300");
  const std::string serverRef = folder_.File("server.refdb");
  Result built = Solvik3("conf --build-reference --db '" + server_->OdbcString("clean") +
                             "' --refdb " + Quote(serverRef) + " --report " + Quote(Report()),
                         TodaysCode() + "\n");
  ASSERT_EQ(built.exit, 0) << built.out << built.err;
  Result clean = Solvik3("--run --only 2 --db '" + server_->OdbcString("clean") + "' --refdb " +
                         Quote(serverRef) + " --report " + Quote(Report()));
  EXPECT_EQ(clean.lines.at(1), "02. Strukturprüfung Tabellen/Indexe\t1\t\tOK") << clean.out;

  Result file =
      Solvik3("--run --db " + Quote(shared_->File("faulty.db")) + " --report " + Quote(Report()));
  const auto fileReport = Sections(Read(Report()));
  Result server = Solvik3("--run --db '" + server_->OdbcString("faulty") + "' --refdb " +
                          Quote(serverRef) + " --report " + Quote(Report()));
  const auto serverReport = Sections(Read(Report()));
  EXPECT_EQ(server.exit, file.exit) << server.err;
  ASSERT_EQ(file.lines.size(), 30u) << file.out << file.err;
  ASSERT_EQ(server.lines.size(), 30u) << server.out << server.err;

  for (std::size_t i = 0; i < 30; ++i) {
    SCOPED_TRACE(file.lines[i]);
    const auto f = Split(file.lines[i] + "\t", '\t');
    const auto s = Split(server.lines[i] + "\t", '\t');
    ASSERT_EQ(f.size(), 4u);
    ASSERT_EQ(s.size(), 4u);
    if (f[2] == "[A]" && i + 1 != 23) {
      // The checks of the file database's column properties do not apply to a server; the
      // counters' seeds (23) do: the server keeps them in sequences.
      EXPECT_EQ(server.lines[i], f[0] + "\t0\t[A]\t");
      continue;
    }
    EXPECT_EQ(server.lines[i], file.lines[i]);
    const std::string title = f[0].substr(4);
    EXPECT_EQ(serverReport.count(title), fileReport.count(title));
    if (fileReport.count(title) && serverReport.count(title)) {
      // Same findings, line for line.
      EXPECT_EQ(serverReport.at(title), fileReport.at(title));
    }
  }
}

// What a dry run printed: per table deleted, inserted, updated, in the order printed.
std::string DryRunCounts(const std::string& out) {
  std::string counts;
  for (const std::string& line : Split(out, '\n'))
    if (line.rfind("  Tabelle ", 0) == 0) counts += line + "\n";
  return counts;
}

// Rows per table of a server database, one "table rows" line each.
std::map<std::string, long long> ServerRows(PrivatePostgres& server, const std::string& db) {
  std::string tables;
  EXPECT_TRUE(server.Psql(db,
                          "SELECT string_agg(format('SELECT %L, COUNT(*) FROM %I', tablename, "
                          "tablename), ' UNION ALL ') FROM pg_tables WHERE schemaname = 'public'",
                          &tables));
  std::string rows;
  EXPECT_TRUE(server.Psql(db, tables, &rows));
  std::map<std::string, long long> out;
  for (const std::string& line : Split(rows, '\n')) {
    const auto cells = Split(line, '|');
    if (cells.size() == 2) out[cells[0]] = std::stoll(cells[1]);
  }
  return out;
}

// A fingerprint of every table's rows (in any order) of a server database, one "table md5" line
// each.
std::map<std::string, std::string> ServerContent(PrivatePostgres& server, const std::string& db) {
  std::string query;
  EXPECT_TRUE(server.Psql(db,
                          "SELECT string_agg(format('SELECT %L, md5(COALESCE(string_agg(x::text, "
                          "''|'' ORDER BY x::text), '''')) FROM %I x', tablename, tablename), "
                          "' UNION ALL ') FROM pg_tables WHERE schemaname = 'public'",
                          &query));
  std::string rows;
  EXPECT_TRUE(server.Psql(db, query, &rows));
  std::map<std::string, std::string> out;
  for (const std::string& line : Split(rows, '\n')) {
    const auto cells = Split(line, '|');
    if (cells.size() == 2) out[cells[0]] = cells[1];
  }
  return out;
}

std::string Lower(const std::string& text) {
  std::string out;
  for (char c : text) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Rows per table of a file database, named as the server names them (lower case).
std::map<std::string, long long> FileRows(const std::string& file) {
  auto cn = std::make_shared<db::Connection>();
  cn->Open(file);
  std::map<std::string, long long> out;
  for (const std::string& table : db::Catalog(cn).Tables()) {
    auto rs = cn->OpenRecordset("SELECT COUNT(*) FROM " + table);
    out[Lower(table)] = rs->Fields(0).Value().ToLongLong();
  }
  return out;
}

// The rows a dry run foretold, applied to `before`: each table gains its inserted and loses its
// deleted rows. The counts appear in the message and in the report part on standard output:
// each table's line counts once.
std::map<std::string, long long> Foretold(std::map<std::string, long long> before,
                                          const std::string& counts) {
  std::map<std::string, long long> change;
  for (const std::string& line : Split(counts, '\n')) {
    char table[128] = {};
    long long deleted = 0, inserted = 0, updated = 0;
    if (std::sscanf(line.c_str(), "  Tabelle %127[^:]: %lld gelöscht, %lld eingefügt, %lld", table,
                    &deleted, &inserted, &updated) == 4)
      change[Lower(table)] = inserted - deleted;
  }
  for (const auto& [table, rows] : change) before[table] += rows;
  return before;
}

// The undo file a repair named in its closing message; empty when it named none.
std::string UndoFileOf(const std::string& out) {
  const std::string label = "Rückgängig-Datei (geänderte Zeilen als SQL): ";
  const auto at = out.rfind(label);
  if (at == std::string::npos) return {};
  const auto from = at + label.size();
  const auto end = out.find('\n', from);
  return out.substr(from, end == std::string::npos ? end : end - from);
}

TEST_F(PostgresCli, EveryRepairChangesTheSameOnTheServerAsItsDryRunsForetellOnBothEngines) {
  const std::string answers = "j\n1\nj\n\n\n\n";
  const auto before = ServerRows(*server_, "faulty");
  const auto content = ServerContent(*server_, "faulty");
  const auto fileBefore = FileRows(shared_->File("faulty.db"));
  int repairable = 0;
  for (int row = 1; row <= 30; ++row) {
    SCOPED_TRACE("Test " + std::to_string(row));
    const std::string repair = "--repair " + std::to_string(row) + " --report " + Quote(Report());
    Result fileDry = Solvik3(repair + " --dry-run --db " + Quote(shared_->File("faulty.db")), answers);
    // The repairs of the file database's column properties have nothing to mend on a server.
    if (fileDry.out.find("\t[A]\t") != std::string::npos && row != 23) continue;
    const std::string fresh = "r" + std::to_string(row);
    ASSERT_TRUE(server_->Psql("postgres", "CREATE DATABASE " + fresh + " TEMPLATE faulty"));
    const std::string db = " --db '" + server_->OdbcString(fresh) + "'";
    Result serverDry = Solvik3(repair + " --dry-run" + db, answers);
    EXPECT_EQ(serverDry.exit, fileDry.exit) << serverDry.out;
    const std::string counts = DryRunCounts(fileDry.out);
    if (row == 23) {
      // The seeds: the file keeps them in rows of its engine's own tables (sqlite_sequence, the
      // column properties), the server in sequences and column comments, which are no rows.
      EXPECT_NE(counts.find("  Tabelle sqlite_sequence: 0 gelöscht, 0 eingefügt, 1 geändert"),
                std::string::npos)
          << counts;
      EXPECT_EQ(DryRunCounts(serverDry.out), "");
      Result again = Solvik3("--run --only 23 --report " + Quote(Report()) + db);
      EXPECT_EQ(again.exit, 2) << "the dry run left the seed as it was\n" << again.out;
      Result real = Solvik3(repair + db, answers);
      EXPECT_EQ(real.exit, 2) << real.out << real.err;
      again = Solvik3("--run --only 23 --report " + Quote(Report()) + db);
      EXPECT_EQ(again.exit, 0) << again.out;
      continue;
    }
    EXPECT_EQ(DryRunCounts(serverDry.out), counts);
    if (counts.empty()) continue;
    ++repairable;
    EXPECT_EQ(ServerRows(*server_, fresh), before) << "the dry run changed nothing";

    // The same repair on a copy of the file changes what its dry run foretold.
    const fs::path copy = folder_.Path() / (fresh + ".db");
    fs::copy_file(shared_->File("faulty.db"), copy);
    Result onFile = Solvik3(repair + " --db " + Quote(copy), answers);
    EXPECT_LT(onFile.exit, 3) << onFile.out << onFile.err;
    EXPECT_EQ(FileRows(copy.string()), Foretold(fileBefore, counts));

    Result real = Solvik3(repair + db, answers);
    EXPECT_LT(real.exit, 3) << real.out << real.err;
    EXPECT_EQ(ServerRows(*server_, fresh), Foretold(before, counts));

    // The undo file, run with psql, puts every row back.
    const std::string undo = UndoFileOf(real.out);
    ASSERT_FALSE(undo.empty()) << real.out;
    const std::string script = Read(undo);
    EXPECT_NE(script.find(" Anweisung(en)\n"), std::string::npos) << "committed: " << script;
    std::string psqlOut;
    EXPECT_TRUE(server_->Psql(fresh, script, &psqlOut)) << psqlOut << script.substr(0, 2000);
    EXPECT_EQ(ServerContent(*server_, fresh), content) << script.substr(0, 2000);
  }
  EXPECT_GE(repairable, 15);
}

// The SQLite ODBC driver standing in for a server: the same rows and findings as the file it
// opens, the database type named by the driver, the checks of the engine's own tables run.
TEST_F(PostgresCli, TheSqliteOdbcStandInFindsTheSameAsTheFile) {
  const fs::path file = folder_.Path() / "standin.db";
  fs::copy_file(shared_->File("faulty.db"), file);
  Result onFile = Solvik3("--run --db " + Quote(file) + " --report " + Quote(Report()));
  const auto fileReport = Sections(Read(Report()));
  const std::string standIn = "'Provider=MSDASQL;Driver=SQLite3;Database=" + file.string() + "'";
  Result viaOdbc = Solvik3("--run --db " + standIn + " --report " + Quote(Report()));
  const auto odbcReport = Sections(Read(Report()));
  EXPECT_EQ(viaOdbc.exit, onFile.exit) << viaOdbc.err;
  ASSERT_EQ(onFile.lines.size(), 30u) << onFile.out << onFile.err;
  EXPECT_EQ(viaOdbc.lines, onFile.lines);
  EXPECT_EQ(odbcReport, fileReport);

  Result shown = Solvik3("--db " + standIn + " --report " + Quote(Report()), "ende\n");
  EXPECT_NE(shown.out.find("DB-Typ .......... : SQLite\n"), std::string::npos) << shown.out;
}

TEST_F(PostgresCli, LinkfixCorrectsTheSameLinksOnTheFileAndOnTheServer) {
  const fs::path file = folder_.Path() / "links.db";
  fs::copy_file(shared_->File("faulty.db"), file);
  ASSERT_TRUE(server_->Psql("postgres", "CREATE DATABASE links TEMPLATE faulty"));
  const std::string base = " --base-url 'https://pelisto.praxis.local/'";
  auto linkfix = [&](const std::string& db) {
    return cli::RunIn(folder_.Path(),
                      "KALIVO_UI=console KALIVO_REGISTRY_DIR=" + Quote(folder_.Path() / "registry") +
                          " '" + LINKFIX_EXE + "' --db " + db + base,
                      "");
  };
  const Result onFile = linkfix(Quote(file));
  ASSERT_EQ(onFile.exit, 0) << onFile.out << onFile.err;
  const Result onServer = linkfix("'" + server_->OdbcString("links") + "'");
  ASSERT_EQ(onServer.exit, 0) << onServer.out << onServer.err;
  // The server run leaves an undo file of the old links; the test removes it.
  for (const std::string& line : Split(onServer.out, '\n'))
    if (const auto at = line.find("): "); line.find("Rückgängig-Datei") != std::string::npos &&
                                          at != std::string::npos)
      fs::remove(line.substr(at + 3));

  std::string serverLinks;
  ASSERT_TRUE(server_->Psql("links", "SELECT id || '|' || docurl FROM treatqm ORDER BY id",
                            &serverLinks));
  const Result fileLinks =
      cli::RunIn(folder_.Path(), "sqlite3 " + Quote(file) + " 'SELECT id, docurl FROM treatqm ORDER BY id'", "");
  EXPECT_EQ(serverLinks, fileLinks.out);
  EXPECT_EQ(cli::Count(serverLinks, "https://pelisto.praxis.local/"), 9) << serverLinks;
  EXPECT_EQ(cli::Count(serverLinks, "::QMURL::"), 0) << serverLinks;
}

TEST_F(PostgresCli, DbgenFillsOnlyADatabaseWithoutItsTables) {
  const Result again = cli::RunIn(folder_.Path(),
                                  std::string("'") + DBGEN_EXE + "' --odbc '" +
                                      server_->OdbcString("faulty") + "' --seed 9 --size 10",
                                  "");
  EXPECT_EQ(again.exit, 1);
  EXPECT_NE(again.err.find("enthält bereits die Tabelle '"), std::string::npos) << again.err;
  std::string rows;
  ASSERT_TRUE(server_->Psql("faulty", "SELECT COUNT(*) FROM termine", &rows));
  EXPECT_EQ(rows, "1976\n") << "the rows of the first run stay";
}

// Every row of the file, value for value and in the file's order, also on the server (the rows
// reach it through COPY in that order, so the server's table scan gives them back in it).
TEST_F(PostgresCli, DbgenWritesTheFilesRowsToTheServer) {
  auto file = std::make_shared<db::Connection>();
  file->Open(shared_->File("faulty.db"));
  auto server = std::make_shared<db::Connection>();
  server->Open(server_->OdbcString("faulty"));
  auto rows = [](db::Connection& cn, const std::string& table) {
    std::vector<std::string> out;
    auto rs = cn.OpenForwardOnly("SELECT * FROM " + table);
    for (; !rs->IsEOF(); rs->MoveNext()) {
      std::string line;
      for (int f = 0; f < rs->FieldCount(); ++f) {
        const auto& v = rs->Fields(f).Value();
        line += (v.IsNull() ? "<Null>" : v.ToString()) + "|";
      }
      out.push_back(std::move(line));
    }
    return out;
  };
  const std::vector<std::string> tables = db::Catalog(server).Tables();
  EXPECT_GE(tables.size(), 15u);
  std::size_t total = 0;
  for (const std::string& table : tables) {
    SCOPED_TRACE(table);
    const auto onServer = rows(*server, table);
    EXPECT_EQ(onServer, rows(*file, table));
    total += onServer.size();
  }
  EXPECT_GT(total, 1500u);
}

}  // namespace
