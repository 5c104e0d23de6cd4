#pragma once
// The command line of Linkfix, for service partners and scripts:
//
//   Linkfix [--db CONNECTION] [--base-url URL]
//   Linkfix --help
//
// Options take their value as the next word or after "=" (--base-url=URL). Words that do not
// begin with "--" are ignored, as the program always took no arguments.

#include <optional>
#include <string>
#include <vector>

#include "dbtools/linkfix/startup.h"

namespace linkfix {

struct CommandLine {
  bool help = false;
  std::string db;                      // --db: connection string or file; empty = DbLocator
  std::optional<std::string> baseUrl;  // --base-url: correct with this address, without asking
};

// Throws runtime::AppError (number 5) with a German description on an unknown option, a
// missing value or a repeated option.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The German text of --help.
std::string UsageText();

enum ExitStatus : int {
  kExitOk = 0,          // corrected, or nothing to correct
  kExitCancelled = 1,   // the window was closed with Abbrechen (or end of input)
  kExitOldVersion = 2,  // database version below 33
  kExitError = 3,       // an error was shown and nothing was corrected
  kExitNoDatabase = 4,  // the database could not be opened
  kExitUsage = 5,       // the command line is wrong
};

class frmMain;

// The exit status of a run that started with `start` and, when the window was shown, ended with
// `window` closed. Cancelling after an error box counts as the error (3), not as a cancel.
int ExitStatusFor(StartResult start, const frmMain* window);

}  // namespace linkfix
