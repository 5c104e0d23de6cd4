#pragma once
// Freigabe: publishes a folder as a network share, or removes one, driven by its command line:
//   -RW path share-name [comment]   share with full access for every signed-in account
//   -R  path share-name [comment]   share read-only for every signed-in account
//   -D  share-name                  remove the share
//   anything else                   the usage box
// It answers through its exit code (below) and shows a message box only for its usage text and
// for a share name with umlauts.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs.h"
#include "platform/shares.h"

namespace sharetools {

inline constexpr int kFreigabeOk = 0;               // done, or the usage box shown
inline constexpr int kFreigabeNoVersion = 1;        // the system version could not be queried
inline constexpr int kFreigabeMissingArgument = 2;  // option without its arguments, or too long
inline constexpr int kFreigabePathMissing = 3;      // -RW/-R with a path that does not exist
inline constexpr int kFreigabeShareFailed = 4;      // the share could not be created or removed
inline constexpr int kFreigabeUmlaut = 11;          // umlaut or ß in the third argument

// Longest option and longest path, share name or comment, in characters.
inline constexpr std::size_t kMaxOptionLength = 19;
inline constexpr std::size_t kMaxArgumentLength = 249;

inline constexpr const char* kFreigabeCaption = "Freigabe-Tool";

struct FreigabeEnv {
  platform::Dialogs& dialogs;
  platform::Shares& shares;
  std::ostream& out;  // --help, and that a share to remove does not exist
  std::ostream& err;  // why a share operation failed
  bool versionKnown = true;
};

// Runs the program on its arguments (without the program name) and returns the exit code.
int RunFreigabe(const std::vector<std::string>& args, FreigabeEnv& env);

// The text of the usage box, first line "Freigabe.exe".
std::string FreigabeUsageText();
// The --help text.
std::string FreigabeHelpText();

// True when the text contains Ä, Ö, Ü, ß, ä, ö or ü. The text is read as UTF-8; a byte that is
// not part of valid UTF-8 is read as a byte of the Windows ANSI code page, so a name written
// in that code page is caught as well.
bool ContainsUmlaut(std::string_view text);

}  // namespace sharetools
