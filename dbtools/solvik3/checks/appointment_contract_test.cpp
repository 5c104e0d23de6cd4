// Applicability, markers and repair prompts of the appointment checks, as the main window sees
// them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/appointment_history.h"
#include "dbtools/solvik3/checks/appt_out_of_range.h"
#include "dbtools/solvik3/checks/appt_overlappings.h"
#include "dbtools/solvik3/checks/double_performance_time.h"
#include "dbtools/solvik3/checks/duplicate_appt_nrs.h"
#include "dbtools/solvik3/checks/orphaned_appointment.h"
#include "dbtools/solvik3/checks/patient_minus_ten.h"
#include "dbtools/solvik3/checks/strange_appts.h"
#include "dbtools/solvik3/checks/wrong_patient.h"
#include "dbtools/solvik3/checks/wrong_status.h"
#include "dbtools/solvik3/testing/check_harness.h"

namespace solvik3 {
namespace {

// The expected repair prompt. Critical prompts contain " KRITISCH", Plain prompts do not, and None
// means the check must not implement IRepairable.
enum class Prompt { None, Critical, Plain };

// One row of the contract table: how to build the check, the DB versions it must accept and
// reject, whether it carries the internal-only marker, and its prompt kind.
struct ContractCase {
  std::function<std::unique_ptr<ISolvikTest>()> make;
  std::vector<std::int32_t> usable;
  std::vector<std::int32_t> notUsable;
  bool internalOnly;
  Prompt prompt;  // None: not repairable
};

// A factory for a default-constructed check, so each case works on a fresh object.
template <typename T>
std::function<std::unique_ptr<ISolvikTest>()> Make() {
  return [] { return std::make_unique<T>(); };
}

// 15 and 59 are the ends of the accepted version range; -1, 14 and 60 lie just outside it or well
// below it.
const std::vector<std::int32_t> k15to59{15, 35, 59};
const std::vector<std::int32_t> kOutside15to59{-1, 14, 60};

TEST(AppointmentChecks, ApplicabilityMarkersAndPrompts) {
  // clsTestStrangeAppts starts at version 30 instead of 15. clsTestWrongStatus accepts every
  // tested version from -1 to 1000, so its rejected list is empty.
  const std::vector<ContractCase> cases{
      {Make<clsTestApptOutOfRange>(), k15to59, kOutside15to59, false, Prompt::Critical},
      {Make<clsTestDuplicateApptNrs>(), k15to59, kOutside15to59, false, Prompt::Critical},
      {Make<clsTestStrangeAppts>(), {30, 59}, {15, 29, 60}, false, Prompt::Critical},
      {Make<clsTestApptOverlappings>(), k15to59, kOutside15to59, false, Prompt::None},
      {Make<clsTestOrphanedAppointment>(), k15to59, kOutside15to59, true, Prompt::None},
      {Make<clsTestAppointmentHistory>(), k15to59, kOutside15to59, false, Prompt::None},
      {Make<clsTestWrongStatus>(), {-1, 0, 15, 60, 1000}, {}, false, Prompt::Plain},
      {Make<clsTestWrongPatient>(), k15to59, kOutside15to59, true, Prompt::None},
      {Make<clsTestPatientMinusTen>(), k15to59, kOutside15to59, false, Prompt::Plain},
      {Make<clsTestDoublePerformanceTime>(), k15to59, kOutside15to59, false, Prompt::Critical},
  };
  for (const ContractCase& c : cases) {
    const auto test = c.make();
    // All ten checks run in one test, so each failure is tagged with the check's name.
    SCOPED_TRACE(test->Name());
    EXPECT_FALSE(test->Description().empty());
    for (std::int32_t v : c.usable) EXPECT_TRUE(test->UsableForDBVersion(v)) << v;
    for (std::int32_t v : c.notUsable) EXPECT_FALSE(test->UsableForDBVersion(v)) << v;
    // Markers are detected by dynamic_cast. Internal-only checks implement IOnlyForInternalDb, and
    // none of these checks may implement IJetSpecific.
    EXPECT_EQ(dynamic_cast<IOnlyForInternalDb*>(test.get()) != nullptr, c.internalOnly);
    EXPECT_EQ(dynamic_cast<IJetSpecific*>(test.get()), nullptr);
    const auto* repairable = dynamic_cast<IRepairable*>(test.get());
    // ASSERT ends the test on a mismatch, so the prompt is read only from a check that really
    // implements IRepairable.
    ASSERT_EQ(repairable != nullptr, c.prompt != Prompt::None);
    if (repairable) {
      const std::string prompt = repairable->GetRepairQuestionPrompt();
      EXPECT_FALSE(prompt.empty());
      EXPECT_EQ(StringTools::Contains(prompt, " KRITISCH"), c.prompt == Prompt::Critical) << prompt;
    }
  }
}

// Runs every check against the harness's empty database; each must return trOk and write at most
// the one empty line checked below.
TEST(AppointmentChecks, EmptyDatabaseIsFineForEveryCheck) {
  const std::vector<std::function<std::unique_ptr<ISolvikTest>()>> makers{
      Make<clsTestApptOutOfRange>(),      Make<clsTestDuplicateApptNrs>(),
      Make<clsTestStrangeAppts>(),        Make<clsTestApptOverlappings>(),
      Make<clsTestOrphanedAppointment>(), Make<clsTestAppointmentHistory>(),
      Make<clsTestWrongStatus>(),         Make<clsTestWrongPatient>(),
      Make<clsTestPatientMinusTen>(),     Make<clsTestDoublePerformanceTime>()};
  // A single harness and database are shared by all ten checks.
  testing::CheckHarness h;
  for (const auto& make : makers) {
    const auto test = make();
    EXPECT_EQ(h.Run(*test), trOk) << test->Name();
    // Only the waiting-status check writes its (empty) listing in any case.
    const bool writesEmptyEntry = dynamic_cast<clsTestWrongStatus*>(test.get()) != nullptr;
    EXPECT_EQ(h.ReportLines(),
              writesEmptyEntry ? std::vector<std::string>{""} : std::vector<std::string>{})
        << test->Name();
  }
}

}  // namespace
}  // namespace solvik3
