#pragma once
// Conventions every program's command line shares.

#include <string_view>

namespace runtime {

// The words that ask any of the programs for its help: "-h", "--help" and, as on the
// programs' first platform, "/?".
inline bool IsHelpWord(std::string_view word) {
  return word == "-h" || word == "--help" || word == "/?";
}

}  // namespace runtime
