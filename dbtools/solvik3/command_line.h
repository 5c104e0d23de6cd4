#pragma once
// The command line of Solvik3, for service partners and scripts:
//
//   Solvik3 [conf] [--db CONNECTION] [--refdb FILE] [--report FILE]
//   Solvik3 --run [--only N,N,...]
//   Solvik3 --repair N [--dry-run]
//   Solvik3 [conf] --build-reference
//   Solvik3 --help
//
// The options --db, --refdb and --report go with every mode. Options take their value as the
// next word or after "=" (--db=FILE); "-h" and "/?" are --help. Words that do not begin with
// "--" are accepted and ignored, as the program always did, except one: a lone such word that
// names an existing file is the database (Solvik3 kalivo.db = Solvik3 --db kalivo.db). The
// letters "conf" anywhere in the command line (any case, also inside a longer word or a value)
// show the maintenance button.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace solvik3 {

enum class RunMode { Window, Run, Repair, BuildReference, Help };

struct CommandLine {
  RunMode mode = RunMode::Window;
  std::string rawText;             // the arguments after the program name, joined by blanks
  bool conf = false;               // "conf" occurs in rawText
  std::string db;                  // --db: connection string or file path; empty = DbLocator
  std::string refdb;               // --refdb: schema reference file; empty = the default place
  std::string report;              // --report: report file; empty = REPORT.TXT beside the program
  std::vector<std::int32_t> only;  // --only: rows to tick, in the order given, no duplicates
  bool onlyGiven = false;
  std::int32_t repairRow = 0;          // --repair N
  bool dryRun = false;                 // --dry-run (only with --repair)
  std::vector<std::string> freeWords;  // the words that are no option nor an option's value
};

// Parses the arguments after the program name. Throws runtime::AppError (number 5) with a German
// description on an unknown option, a missing or malformed value, or conflicting modes.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// Without --db, a lone free word that `isFile` accepts (and that is not the word "conf") becomes
// the database.
void TakeLoneFileAsDatabase(CommandLine& cl, const std::function<bool(const std::string&)>& isFile);

// The German usage text of --help.
std::string UsageText();

// Exit statuses of the modes without a window.
enum ExitStatus : int {
  kExitOk = 0,  // no ticked check ended above trOk / reference built
  kExitWarning = 1,
  kExitSevere = 2,
  kExitError = 3,       // --repair also: the repair itself failed
  kExitLoadFailed = 4,  // the database could not be opened or read
  kExitUsage = 5,       // the command line is wrong
  kExitNotBuilt = 6,    // --build-reference: declined, code rejected, or failed
  kExitDeclined = 7,    // --repair: the user declined the repair
};

// The exit status for the worst level of the ticked checks of a run.
int ExitStatusForLevel(std::int32_t worstLevel);

}  // namespace solvik3
