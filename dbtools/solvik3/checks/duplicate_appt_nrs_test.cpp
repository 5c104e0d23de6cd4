/*
 * Runs the duplicate appointment number check through CheckHarness on rows from the AddAppointment
 * fixture. The tests cover unique numbers, a number that occurs three times, the repair, and a
 * NULL number. DoEvents is replaced by counters that show how often the check yields.
 */
#include "dbtools/solvik3/checks/duplicate_appt_nrs.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "dbtools/solvik3/testing/check_fixtures.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/variant.h"

namespace solvik3 {
namespace {

using appointment_test::AddAppointment;
using appointment_test::CatchAppError;
using appointment_test::Count;
using runtime::Variant;
using testing::CheckHarness;
using Lines = std::vector<std::string>;

TEST(DuplicateNumbers, UniqueNumbersAreFine) {
  CheckHarness h;
  AddAppointment(h.db(), {{"nr", 1}});
  AddAppointment(h.db(), {{"nr", 2}});
  clsTestDuplicateApptNrs t;
  EXPECT_EQ(h.Run(t), trOk);
  EXPECT_TRUE(h.ReportLines().empty());
}

// The three rows with nr 5 give two list entries, and each entry lists all three rows. The report
// therefore holds six row lines after the count line.
TEST(DuplicateNumbers, ThreeTimesStandsTwiceAndIsListedTwice) {
  CheckHarness h;
  AddAppointment(h.db(), {{"nr", 4}});
  AddAppointment(h.db(), {{"nr", 5}, {"patientname", "Erst"}});
  // Its NULL datum is listed as 0 with the day 30.12.1899.
  AddAppointment(h.db(), {{"nr", 5}, {"patientname", "Zweit"}, {"datum", Variant::Null()}});
  AddAppointment(h.db(),
                 {{"nr", 5}, {"patientname", Variant::Null()}, {"patientnr", Variant::Null()}});
  int pumps = 0;
  h.env().DoEvents = [&] { ++pumps; };
  clsTestDuplicateApptNrs t;
  EXPECT_EQ(h.Run(t), trSevere);
  const std::string first =
      "         nr=5; datum=45366 (15.03.2024); leistungsnr=100; behandler=0; pat=11 Erst";
  const std::string second =
      "         nr=5; datum=0 (30.12.1899); leistungsnr=100; behandler=0; pat=11 Zweit";
  const std::string third =
      "         nr=5; datum=45366 (15.03.2024); leistungsnr=100; behandler=0; pat=0 ";
  // The final empty line comes from the line break that ends the listing.
  EXPECT_EQ(h.ReportLines(), (Lines{"2 doppelte Terminnummern gefunden", first, second, third,
                                    first, second, third, ""}));
  EXPECT_EQ(pumps, 2);
}

TEST(DuplicateNumbers, RepairDeletesEveryRowOfTheNumberAndWritesNothing) {
  CheckHarness h;
  // Three 5s and two 8s make three list entries: two for 5 and one for 8.
  for (int nr : {3, 5, 5, 5, 8, 8}) AddAppointment(h.db(), {{"nr", nr}});
  int pumps = 0;
  h.env().DoEvents = [&] { ++pumps; };
  clsTestDuplicateApptNrs t;
  h.Repair(t);
  // Deleting by number removes all rows of 5 and of 8, including their first occurrences.
  EXPECT_EQ(Count(h, "1=1"), 1);
  EXPECT_EQ(Count(h, "nr=3"), 1);
  EXPECT_TRUE(h.ReportLines().empty());
  EXPECT_EQ(pumps, 6);  // three list entries, once while listing and once while deleting
  // After the repair, a rerun finds nothing to report.
  EXPECT_EQ(h.Run(t), trOk);
}

TEST(DuplicateNumbers, NullNumberEndsTheCheckAndIsRecorded) {
  CheckHarness h;
  AddAppointment(h.db(), {{"nr", 1}});
  AddAppointment(h.db(), {{"nr", Variant::Null()}});
  clsTestDuplicateApptNrs t;
  // The NULL number stops the check with invalid-use-of-null, and the recorded report names the
  // method.
  const auto caught = CatchAppError([&] { h.Run(t); });
  EXPECT_EQ(caught.number, runtime::kErrInvalidUseOfNull);
  EXPECT_TRUE(caught.recorded);
  EXPECT_NE(caught.report.find("clsTestDuplicateApptNrs.TheTest"), std::string::npos)
      << caught.report;
}

}  // namespace
}  // namespace solvik3
