/*
 * Builds the fixed catalogue of thirty checks and hands them out by a 1-based index. It also turns
 * result levels into text and provides the two grid rules for a row's flags and its starting tick.
 * The constructor runs every factory in kCatalogue once, front to back, and AddTest appends each
 * result, so factory k becomes GetTest(k+1). The constructor, AddTest and GetTest each catch any
 * error, record it with the error manager under a "clsBinder..." name, and rethrow it. FlagsText
 * and InitiallyTicked look at the same two marker interfaces and at the check's own version test.
 */
#include "dbtools/solvik3/binder.h"

#include <type_traits>

#include "dbtools/common/errmgr.h"
#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/allow_zero_length.h"
#include "dbtools/solvik3/checks/appointment_history.h"
#include "dbtools/solvik3/checks/appt_out_of_range.h"
#include "dbtools/solvik3/checks/appt_overlappings.h"
#include "dbtools/solvik3/checks/assistant_wrong.h"
#include "dbtools/solvik3/checks/broken_chains.h"
#include "dbtools/solvik3/checks/double_performance_time.h"
#include "dbtools/solvik3/checks/duplicate_appt_nrs.h"
#include "dbtools/solvik3/checks/duplicate_bde_buchung_ids.h"
#include "dbtools/solvik3/checks/duplicate_journal_ids.h"
#include "dbtools/solvik3/checks/fixed_char.h"
#include "dbtools/solvik3/checks/holidays.h"
#include "dbtools/solvik3/checks/invalid_rooms.h"
#include "dbtools/solvik3/checks/nullable.h"
#include "dbtools/solvik3/checks/orphan_holidays.h"
#include "dbtools/solvik3/checks/orphaned_appointment.h"
#include "dbtools/solvik3/checks/patient_minus_ten.h"
#include "dbtools/solvik3/checks/physician_bigger_max.h"
#include "dbtools/solvik3/checks/physician_bigger_max_prio2.h"
#include "dbtools/solvik3/checks/physician_bigger_max_tt.h"
#include "dbtools/solvik3/checks/physician_smaller_null.h"
#include "dbtools/solvik3/checks/physician_timetables.h"
#include "dbtools/solvik3/checks/report_general.h"
#include "dbtools/solvik3/checks/stafftime_closings.h"
#include "dbtools/solvik3/checks/stafftime_orphans.h"
#include "dbtools/solvik3/checks/strange_appts.h"
#include "dbtools/solvik3/checks/structure.h"
#include "dbtools/solvik3/checks/wrong_patient.h"
#include "dbtools/solvik3/checks/wrong_seeds.h"
#include "dbtools/solvik3/checks/wrong_status.h"
#include "dbtools/solvik3/environment.h"
#include "runtime/app_error.h"
#include "runtime/text.h"

namespace solvik3 {
namespace {

// Only the structure check takes the reference database path.
template <class T>
std::unique_ptr<ISolvikTest> Make(const std::string& referenceDbPath) {
  // The branch is chosen at compile time. A type that can be built from a std::string gets the
  // path, and every other type is default-constructed. The discarded branch is never instantiated,
  // so checks without a string constructor still compile.
  if constexpr (std::is_constructible_v<T, std::string>)
    return std::make_unique<T>(referenceDbPath);
  else
    return std::make_unique<T>();
}

// The catalogue in index order; the order is the grid's and the report's.
using Factory = std::unique_ptr<ISolvikTest> (*)(const std::string& referenceDbPath);
// Plain function pointers let the whole table be constexpr. Moving an entry shifts the index of
// every later check, and the grid and the tests both rely on those indices.
constexpr Factory kCatalogue[] = {
    Make<clsTestReportGeneral>,
    Make<clsTestStructure>,
    Make<clsTestNullable>,
    Make<clsTestDoublePerformanceTime>,
    Make<clsTestPhysicianSmallerNull>,
    Make<clsTestPhysicianBiggerMax>,
    Make<clsTestPhysicianBiggerMaxPrio2>,
    Make<clsTestPhysicianBiggerMaxTT>,
    Make<clsTestInvalidRooms>,
    Make<clsTestApptOutOfRange>,
    Make<clsTestApptOverlappings>,
    Make<clsTestAssistantWrong>,
    Make<clsTestHolidays>,
    Make<clsTestOrphanHolidays>,
    Make<clsTestPhysicianTimetables>,
    Make<clsTestBrokenChains>,
    Make<clsTestAppointmentHistory>,
    Make<clsTestPatientMinusTen>,
    Make<clsTestWrongPatient>,
    Make<clsTestOrphanedAppointment>,
    Make<clsTestFixedChar>,
    Make<clsTestAllowZeroLength>,
    Make<clsTestWrongSeeds>,
    Make<clsTestDuplicateApptNrs>,
    Make<clsTestDuplicateJournalIDs>,
    Make<clsTestDuplicateBDEBuchungIDs>,
    Make<clsTestStrangeAppts>,
    Make<clsTestStafftimeOrphans>,
    Make<clsTestStafftimeClosings>,
    Make<clsTestWrongStatus>,
};

}  // namespace

clsTESTBINDER::clsTESTBINDER(const std::string& referenceDbPath) {
  try {
    // Reserving the full catalogue size up front means the thirty push_backs never reallocate.
    tests_.reserve(std::size(kCatalogue));
    // A factory can throw, and AddTest rejects a null result. Either failure lands in the handler
    // below, so the binder is never left half-built.
    for (Factory make : kCatalogue) AddTest(make(referenceDbPath));
  } catch (...) {
    // With errReraise the error is recorded and then rethrown, so a failed construction leaves no
    // binder object behind.
    errmgr::ErrorIn("clsBinder.Class_Initialize", {}, errmgr::errReraise | errmgr::errMarkHandled);
  }
}

clsTESTBINDER::~clsTESTBINDER() = default;

void clsTESTBINDER::AddTest(std::unique_ptr<ISolvikTest> test) {
  try {
    // A null check raises kErrObjectNotSet. It is recorded here and then recorded again by the
    // constructor's handler, because that handler also calls ErrorIn.
    if (!test) throw runtime::AppError(runtime::kErrObjectNotSet);
    tests_.push_back(std::move(test));
  } catch (...) {
    errmgr::ErrorIn("clsBinder.AddTest", {}, errmgr::errReraise | errmgr::errMarkHandled);
  }
}

// The narrowing cast cannot lose anything: the vector only ever holds the catalogue's thirty
// entries.
std::int32_t clsTESTBINDER::CountTests() const { return static_cast<std::int32_t>(tests_.size()); }

// Only the six defined levels have a text. Every other value falls to the default, including
// out-of-range numbers such as 20 and negative ones such as -1.
std::string clsTESTBINDER::TestResultStr(std::int32_t result) const {
  switch (result) {
    case trNotImplemented: return "NOT IMPLEMENTED";
    case trNotDone: return "NOT DONE";
    case trOk: return "OK";
    case trWarning: return "WARNING";
    case trSevere: return "SEVERE";
    case trError: return "ERROR OCCURRED";
    default: return "!! UNKNOWN RESULT !!";
  }
}

ISolvikTest& clsTESTBINDER::GetTest(std::int16_t index) {
  try {
    // Valid indices run from 1 to CountTests(). For example, index 31 becomes
    // "clsTESTBINDER.GetTest(31) => ... zwischen 1 und 30", because FillPlaceholders puts the two
    // variants into the two [*] in order.
    if (index <= 0 || index > CountTests()) {
      throw runtime::AppError(kErrTestIndex,
                              StringTools::FillPlaceholders(
                                  "clsTESTBINDER.GetTest([*]) => Index außerhalb des gültigen "
                                  "Bereichs, Testindexe liegen zwischen 1 und [*]",
                                  {runtime::Variant(index), runtime::Variant(CountTests())}));
    }
    // Converts to a 0-based position. The range check above guarantees index is at least 1, so the
    // size_t cast cannot wrap.
    return *tests_[static_cast<std::size_t>(index - 1)];
  } catch (...) {
    // The index goes to ErrorIn as an argument, which is why the error report's call stack shows
    // "clsBinder.GetTest(index=31)".
    errmgr::ErrorIn("clsBinder.GetTest(index)", {runtime::Variant(index)},
                    errmgr::errReraise | errmgr::errMarkHandled);
    // The function returns a reference, so the catch block must end in a throw for every path to
    // be well-formed.
    throw;  // not reached: ErrorIn throws with errReraise
  }
}

// Markers are appended in a fixed order: internal, then Jet, then version. For example, check 20
// at version 60 yields "[I][!DB(60)]".
std::string FlagsText(const ISolvikTest& test, std::int32_t nDBVersion) {
  std::string flags;
  // A check is marked by the interfaces it inherits, not by a stored field, so dynamic_cast is the
  // test.
  if (dynamic_cast<const IOnlyForInternalDb*>(&test)) flags += "[I]";
  if (dynamic_cast<const IJetSpecific*>(&test)) flags += "[A]";
  if (!test.UsableForDBVersion(nDBVersion)) flags += "[!DB(" + std::to_string(nDBVersion) + ")]";
  return flags;
}

// Matches a case-insensitive prefix of the engine name. "SQLite..." qualifies, while "Microsoft
// SQL Server" and "PostgreSQL" do not.
bool IJetSpecific::AppliesToEngine(const std::string& dbmsName) const {
  return runtime::StartsWithIgnoreCase(dbmsName, "SQLite");
}

bool InitiallyTicked(const ISolvikTest& test, std::int32_t nDBVersion, bool blInternalPats,
                     const std::string& dbmsName) {
  // The rules run in order and the first one that fails returns false. For example, check 19 with
  // no internal patients starts unticked whatever the version is.
  if (dynamic_cast<const IOnlyForInternalDb*>(&test) && !blInternalPats) return false;
  if (!test.UsableForDBVersion(nDBVersion)) return false;
  // The if-initializer keeps jet local to this test. Checks without the Jet marker skip the engine
  // question entirely.
  if (const auto* jet = dynamic_cast<const IJetSpecific*>(&test);
      jet && !jet->AppliesToEngine(dbmsName))
    return false;
  return true;
}

bool InitiallyTicked(const ISolvikTest& test, const clsTestEnvironment& env) {
  // With no connection, the engine name is empty. The base AppliesToEngine rejects "", so a Jet
  // check then starts unticked.
  return InitiallyTicked(test, env.nDBVersion, env.blInternalPats,
                         env.cn ? env.cn->Target().dbmsName : std::string());
}

}  // namespace solvik3
