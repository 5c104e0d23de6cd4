#pragma once
// clsTESTBINDER: the catalogue of the thirty checks, created once in their fixed order and handed
// out by a 1-based index (the index is also the grid row of the main window).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbtools/solvik3/contract.h"

namespace solvik3 {

class clsTestEnvironment;

// Error number of GetTest for an index outside 1..CountTests.
inline constexpr std::int32_t kErrTestIndex = 1309;

class clsTESTBINDER {
 public:
  // Creates the checks; an error is recorded through the error manager and passed on.
  // `referenceDbPath` goes to the structure check (as for ReferenceDbPath: empty = the default
  // place).
  explicit clsTESTBINDER(const std::string& referenceDbPath);
  ~clsTESTBINDER();
  clsTESTBINDER(const clsTESTBINDER&) = delete;
  clsTESTBINDER& operator=(const clsTESTBINDER&) = delete;

  std::int32_t CountTests() const;
  // "OK", "WARNING", ...; "!! UNKNOWN RESULT !!" for a level that is not defined.
  std::string TestResultStr(std::int32_t result) const;
  // Check number `index` (1-based), owned by the catalogue. Raises error 1309 out of range.
  ISolvikTest& GetTest(std::int16_t index);

 private:
  void AddTest(std::unique_ptr<ISolvikTest> test);
  std::vector<std::unique_ptr<ISolvikTest>> tests_;
};

// The "Flags" text of a grid row: "[I]" for a check only for internal patient databases, "[A]"
// for an Access/Jet check, "[!DB(<version>)]" when the check does not apply to the version.
std::string FlagsText(const ISolvikTest& test, std::int32_t nDBVersion);
// Whether a grid row starts ticked: not when the check is only for internal patient databases
// and the database has none, not when it does not apply to the version, and not when it is an
// Access/Jet check and the connection is not to the file database.
bool InitiallyTicked(const ISolvikTest& test, const clsTestEnvironment& env);
// The same rule with the facts given one by one.
bool InitiallyTicked(const ISolvikTest& test, std::int32_t nDBVersion, bool blInternalPats,
                     const std::string& dbmsName);

}  // namespace solvik3
