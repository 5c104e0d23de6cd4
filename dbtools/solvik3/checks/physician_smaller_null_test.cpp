/*
 * Tests for clsTestPhysicianSmallerNull: each case fills the harness database with staff and
 * appointments, runs the check, and compares its level and report lines. Only appointments with a
 * negative practitioner index are listed, whatever their service number.
 */
#include "dbtools/solvik3/checks/physician_smaller_null.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "dbtools/solvik3/testing/check_fixtures.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/app_error.h"

namespace solvik3 {
namespace {

using Lines = std::vector<std::string>;
using runtime::Variant;
using staff_test::AddAppointment;
using staff_test::AddStaff;
using testing::CheckHarness;

const Variant kNull = Variant::Null();

TEST(PhysicianSmallerNull, ListsEveryNegativeIndexWhateverTheService) {
  CheckHarness h;
  AddStaff(h.db(), 3);
  AddAppointment(h.db(), {.nr = 1, .behandler = -2, .leistungsnr = 600000});
  // A Null day, service name and patient names print as empty values: leistungsname='', datum=,
  // datumstr=, and a patient of one space between the empty names.
  AddAppointment(h.db(), {.nr = 2,
                          .behandler = -1,
                          .leistungsnr = 200011,
                          .datum = kNull,
                          .leistungsname = kNull,
                          .patientname = kNull,
                          .patientvorname = kNull});
  // Index 0 and index 3 with three staff are both left out, because only a negative index is
  // listed.
  AddAppointment(h.db(), {.nr = 3, .behandler = 0});
  AddAppointment(h.db(), {.nr = 4, .behandler = 3});  // too high, not negative
  clsTestPhysicianSmallerNull t;
  EXPECT_EQ(h.Run(t), trSevere);
  EXPECT_EQ(h.ReportLines(),
            (Lines{"2 Datensätz(e) gefunden",
                   "  nr=1;leistungsnr=600000;leistungsname='Kontrolle';datum=45000;"
                   "datumstr=15.03.2023;behandler=-2;patient='Eva Huber'",
                   "  nr=2;leistungsnr=200011;leistungsname='';datum=;datumstr=;behandler=-1;"
                   "patient=' '"}));
}

TEST(PhysicianSmallerNull, NoNegativeIndexGivesOk) {
  CheckHarness h;
  AddAppointment(h.db(), {.nr = 1, .behandler = 0});  // no practitioner at all does not matter
  clsTestPhysicianSmallerNull t;
  EXPECT_EQ(h.Run(t), trOk);
  EXPECT_TRUE(h.ReportLines().empty());
}

}  // namespace
}  // namespace solvik3
