/*
 * Tests clsTestApptOutOfRange against a practice frame of anfang=20 and ende=200 set on the praxis
 * row. The parameterised cases pin which single appointments leave the frame. The other tests fix
 * the report format, show that the repair deletes only reported entries and leaves a clean second
 * run, and show how a missing frame ends the check.
 */
#include "dbtools/solvik3/checks/appt_out_of_range.h"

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

// One appointment placed against the 20 to 200 frame; reported says whether the check must flag
// it, which means trSevere and a non-empty report.
struct FrameCase {
  const char* label;
  Variant von;
  Variant bis;
  std::int32_t leistungsnr;
  bool reported;
};

class FrameTime : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameTime, ReportsOnlyEntriesThatLeaveTheFrame) {
  const FrameCase& c = GetParam();
  CheckHarness h;
  // Every case needs the frame on the praxis row before the check runs; without it the check fails
  // as FrameTimeErrors shows.
  h.db().Exec("UPDATE praxis SET anfang=20, ende=200");
  AddAppointment(h.db(),
                 {{"nr", 7}, {"von", c.von}, {"bis", c.bis}, {"leistungsnr", c.leistungsnr}});
  clsTestApptOutOfRange t;
  EXPECT_EQ(h.Run(t), c.reported ? trSevere : trOk);
  // The log is checked too, so a case cannot pass on the return value alone while writing lines or
  // staying silent.
  EXPECT_EQ(h.ReportLines().empty(), !c.reported);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameTime,
    ::testing::Values(FrameCase{"exactly_the_frame", 20, 200, 100, false},
                      FrameCase{"ends_one_late", 20, 201, 100, true},
                      FrameCase{"starts_one_early", 19, 50, 100, true},
                      FrameCase{"starts_after_the_end", 201, 210, 100, true},
                      FrameCase{"shift_entry_at_zero", 0, 50, 90000, false},
                      FrameCase{"other_entry_at_zero", 0, 50, 90001, false},
                      FrameCase{"kind_500000_at_zero", 0, 50, 500000, true},
                      FrameCase{"null_start_inside", Variant::Null(), 150, 100, false},
                      FrameCase{"null_start_end_late", Variant::Null(), 250, 100, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FrameTimeReport, SummaryThenOneLinePerAppointment) {
  CheckHarness h;
  h.db().Exec("UPDATE praxis SET anfang=20, ende=200");
  AddAppointment(h.db(), {{"nr", 1}, {"von", 20}, {"bis", 200}});
  AddAppointment(h.db(), {{"nr", 2}, {"von", 20}, {"bis", 201}});
  // Nulls in the printed fields: the expected line shows them as 0, an empty von and the bare name
  // separator ','.
  AddAppointment(h.db(), {{"nr", 3},
                          {"von", Variant::Null()},
                          {"bis", 250},
                          {"datum", Variant::Null()},
                          {"leistungsnr", 500000},
                          {"behandler", Variant::Null()},
                          {"patientnr", Variant::Null()},
                          {"patientname", Variant::Null()},
                          {"patientvorname", Variant::Null()}});
  clsTestApptOutOfRange t;
  EXPECT_EQ(h.Run(t), trSevere);
  // Only nr 2 and 3 are counted, since nr 1 sits exactly on the frame; unset fields take the
  // fixture defaults the lines show, such as leistungsnr=100 and pat=11.
  EXPECT_EQ(h.ReportLines(),
            (Lines{"2 Termin(e) außerhalb der Rahmenzeit (anfang=20, ende=200) gefunden.", "",
                   "         nr=2; datum=45366 (15.03.2024) von=20, bis=201; leistungsnr=100; "
                   "behandler=0; pat=11 'Muster,Anna'",
                   "         nr=3; datum=0 (30.12.1899) von=, bis=250; leistungsnr=500000; "
                   "behandler=0; pat=0 ','"}));
}

TEST(FrameTimeRepair, DeletesTheEntriesFoundAndListsThem) {
  CheckHarness h;
  h.db().Exec("UPDATE praxis SET anfang=20, ende=200");
  AddAppointment(h.db(), {{"nr", 1}, {"von", 20}, {"bis", 200}});
  AddAppointment(h.db(), {{"nr", 2}, {"von", 10}, {"bis", 30}});
  // nr 3 starts at 0 with leistungsnr 90000, so it is exempt and must survive the repair.
  AddAppointment(h.db(), {{"nr", 3}, {"von", 0}, {"bis", 10}, {"leistungsnr", 90000}});
  clsTestApptOutOfRange t;
  h.Repair(t);
  EXPECT_EQ(Count(h, "nr=2"), 0);
  EXPECT_EQ(Count(h, "nr IN (1,3)"), 2);
  EXPECT_EQ(h.ReportLines(),
            (Lines{"1 Termin(e) außerhalb der Rahmenzeit (anfang=20, ende=200) gefunden.", "",
                   "         nr=2; datum=45366 (15.03.2024) von=10, bis=30; leistungsnr=100; "
                   "behandler=0; pat=11 'Muster,Anna'"}));
  // After the repair the same check finds nothing left to report.
  EXPECT_EQ(h.Run(t), trOk);
}

TEST(FrameTimeErrors, MissingFrameEndsTheCheckAndIsRecorded) {
  struct Case {
    bool withPraxisRow;
    const char* frame;  // UPDATE of the praxis row
    std::int32_t error;
  };
  for (const Case& c : {Case{true, "anfang=NULL, ende=200", runtime::kErrInvalidUseOfNull},
                        Case{true, "anfang=20, ende=NULL", runtime::kErrInvalidUseOfNull},
                        Case{false, "", 3021}}) {  // no praxis row: no current record
    // The second argument decides whether a praxis row exists at all; the last case runs without
    // one.
    CheckHarness h(35, c.withPraxisRow);
    if (c.withPraxisRow) h.db().Exec(std::string("UPDATE praxis SET ") + c.frame);
    AddAppointment(h.db(), {{"nr", 1}});
    clsTestApptOutOfRange t;
    const auto caught = CatchAppError([&] { h.Run(t); });
    EXPECT_EQ(caught.number, c.error) << c.frame;
    EXPECT_TRUE(caught.recorded) << c.frame;
    // The error is recorded under the method name before it reaches the caller, and no report line
    // is written.
    EXPECT_NE(caught.report.find("clsTestApptOutOfRange.TheTest"), std::string::npos)
        << caught.report;
    EXPECT_TRUE(h.ReportLines().empty());
  }
}

}  // namespace
}  // namespace solvik3
