#pragma once
// The names a shared library exports, as `nm -D --defined-only` lists them: what a caller that
// binds by name can reach.

#include <set>
#include <sstream>
#include <string>

#include "platform/testing/program_run.h"

namespace platform::testing {

// Empty when nm cannot read the library (the test then fails on the names it expects).
inline std::set<std::string> ExportedNames(const std::string& library) {
  const ProgramResult nm = RunProgram({"nm", "-D", "--defined-only", library});
  std::set<std::string> names;
  std::istringstream lines(nm.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) names.insert(name);
  }
  return names;
}

}  // namespace platform::testing
