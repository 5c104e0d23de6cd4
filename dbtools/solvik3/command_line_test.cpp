/*
 * Checks the command-line parser against tables of argument lists. Each case is parsed with
 * ParseCommandLine and compared field by field, using the joined raw text as the failure label. A
 * second table runs TakeLoneFileAsDatabase after parsing, with a stub in place of a file test. A
 * third lists argument lists that must be rejected with an AppError whose description points to
 * "Solvik3 --help". A fourth maps result levels to exit statuses.
 */
#include "dbtools/solvik3/command_line.h"

#include <gtest/gtest.h>

#include "dbtools/solvik3/contract.h"
#include "runtime/app_error.h"

namespace solvik3 {
namespace {

// Each case states the expected value of every compared field, defaults included, because the loop
// below checks all of them for every case.
TEST(CommandLine, ModesAndOptions) {
  struct Case {
    std::vector<std::string> args;
    RunMode mode;
    bool conf;
    std::string db, refdb, report;
    std::vector<std::int32_t> only;
    std::int32_t repairRow;
  };
  // The cases show the parser's rules. "/Reconfigure" sets conf because "conf" matches in any case
  // inside a longer word, and "/home/CONF/k.db" sets it from inside a value. "3,1,3,30" gives
  // {3,1,30}: the repeated 3 is dropped and the order is kept. "--run --help" ends in Help, and
  // "/?" still takes its --db value.
  const std::vector<Case> cases = {
      {{}, RunMode::Window, false, "", "", "", {}, 0},
      {{"conf"}, RunMode::Window, true, "", "", "", {}, 0},
      {{"/Reconfigure", "egal"}, RunMode::Window, true, "", "", "", {}, 0},
      {{"--db", "/daten/kalivo.db", "--report", "/tmp/r.txt"},
       RunMode::Window,
       false,
       "/daten/kalivo.db",
       "",
       "/tmp/r.txt",
       {},
       0},
      {{"--db=Provider=SQLOLEDB;Data Source=srv", "--refdb=/opt/ref.refdb"},
       RunMode::Window,
       false,
       "Provider=SQLOLEDB;Data Source=srv",
       "/opt/ref.refdb",
       "",
       {},
       0},
      {{"--db", "/home/CONF/k.db"}, RunMode::Window, true, "/home/CONF/k.db", "", "", {}, 0},
      {{"--run"}, RunMode::Run, false, "", "", "", {}, 0},
      {{"--run", "--only", "3,1,3,30"}, RunMode::Run, false, "", "", "", {3, 1, 30}, 0},
      {{"--only=2", "--run"}, RunMode::Run, false, "", "", "", {2}, 0},
      {{"--repair", "24", "--db", "x.db"}, RunMode::Repair, false, "x.db", "", "", {}, 24},
      {{"conf", "--build-reference"}, RunMode::BuildReference, true, "", "", "", {}, 0},
      {{"--run", "--help"}, RunMode::Help, false, "", "", "", {}, 0},
      {{"-h"}, RunMode::Help, false, "", "", "", {}, 0},
      {{"/?", "--db", "x.db"}, RunMode::Help, false, "x.db", "", "", {}, 0},
  };
  for (const Case& c : cases) {
    CommandLine cl = ParseCommandLine(c.args);
    // rawText joins the arguments, so a failing case is named by its own command line.
    std::string label = cl.rawText;
    EXPECT_EQ(cl.mode, c.mode) << label;
    EXPECT_EQ(cl.conf, c.conf) << label;
    EXPECT_EQ(cl.db, c.db) << label;
    EXPECT_EQ(cl.refdb, c.refdb) << label;
    EXPECT_EQ(cl.report, c.report) << label;
    EXPECT_EQ(cl.only, c.only) << label;
    EXPECT_EQ(cl.repairRow, c.repairRow) << label;
    // No case in the table gives --dry-run; the one case with it follows on its own.
    EXPECT_FALSE(cl.dryRun) << label;
  }
  // --dry-run stands before --repair here, so the flag is accepted in either order.
  CommandLine dry = ParseCommandLine({"--dry-run", "--repair", "6"});
  EXPECT_EQ(dry.mode, RunMode::Repair);
  EXPECT_EQ(dry.repairRow, 6);
  EXPECT_TRUE(dry.dryRun);
}

TEST(CommandLine, ALoneExistingFileIsTheDatabase) {
  // The stub also accepts "conf" as a file, to prove that the maintenance word is never taken as
  // the database.
  auto isFile = [](const std::string& path) { return path == "kalivo.db" || path == "conf"; };
  struct Case {
    std::vector<std::string> args;
    std::string db;
  };
  const Case cases[] = {
      {{"kalivo.db"}, "kalivo.db"},
      {{"kalivo.db", "--run"}, "kalivo.db"},
      {{"fehlt.db"}, ""},                       // no such file
      {{"kalivo.db", "egal"}, ""},              // not alone
      {{"kalivo.db", "--db", "a.db"}, "a.db"},  // --db wins
      {{"--report", "kalivo.db"}, ""},          // an option's value is no free word
      {{"conf"}, ""},                           // the maintenance word, even as a file
  };
  for (const Case& c : cases) {
    CommandLine cl = ParseCommandLine(c.args);
    // The lone-file rule is a separate step after parsing. In "kalivo.db --run" the file word
    // still counts as alone, because options are no free words.
    TakeLoneFileAsDatabase(cl, isFile);
    EXPECT_EQ(cl.db, c.db) << cl.rawText;
  }
}

TEST(CommandLine, RejectsWhatScriptsGetWrong) {
  // The list covers misspelt options, missing or empty values, an option taken as a value,
  // malformed or zero rows in --only, --only without --run, a negative repair row, conflicting
  // modes, a value on a plain flag, and --dry-run without --repair.
  const std::vector<std::vector<std::string>> bad = {
      {"--rnu"},
      {"--db"},
      {"--db", "--run"},
      {"--report="},
      {"--run", "--only", "1,x"},
      {"--run", "--only", "0"},
      {"--run", "--only", "1,,2"},
      {"--only", "1"},
      {"--repair", "-3"},
      {"--repair", "2", "--run"},
      {"--run=1"},
      {"--build-reference", "--repair", "1"},
      {"--run", "--dry-run"},
      {"--dry-run"},
      {"--repair", "3", "--dry-run=ja"},
  };
  for (const auto& args : bad) {
    std::string label;
    for (const auto& a : args) label += a + " ";
    try {
      ParseCommandLine(args);
      // Reaching this line means the parser returned instead of throwing.
      ADD_FAILURE() << "accepted: " << label;
    } catch (const runtime::AppError& e) {
      // Only AppError is caught here. Any other exception leaves the loop, and gtest reports the
      // test as failed.
      EXPECT_NE(e.description.find("Solvik3 --help"), std::string::npos) << label;
    }
  }
}

TEST(CommandLine, ExitStatusFollowsTheWorstLevel) {
  struct Case {
    std::int32_t level;
    int status;
  };
  // Levels up to trOk give 0. The level 20 lies between trOk and trWarning and already gives 1, so
  // the status rises at the first level above trOk, not at trWarning.
  for (const Case& c : std::vector<Case>{{trNotImplemented, 0},
                                         {trNotDone, 0},
                                         {trOk, 0},
                                         {20, 1},
                                         {trWarning, 1},
                                         {trSevere, 2},
                                         {trError, 3}}) {
    EXPECT_EQ(ExitStatusForLevel(c.level), c.status) << c.level;
  }
}

}  // namespace
}  // namespace solvik3
