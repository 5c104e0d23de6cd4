/*
 * Tests clsTestApptOverlappings through the harness. Each case lists the expected (nr, partner)
 * pairs, and the test builds the expected report from them in that order. Further tests cover how
 * NULL names print and how bad positions or NULL keys end the check with an unrecorded error and
 * an empty report.
 */
#include "dbtools/solvik3/checks/appt_overlappings.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "dbtools/solvik3/testing/check_fixtures.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/variant.h"

namespace solvik3 {
namespace {

using appointment_test::AddAppointment;
using appointment_test::CatchAppError;
using appointment_test::kToday;
using runtime::Variant;
using testing::CheckHarness;
using Lines = std::vector<std::string>;

// The defaults put every appointment in one room and day with a leistungsnr below the 90000 the
// walk filters on, so only von and bis decide a clash.
struct Appt {
  std::int32_t nr;
  std::int32_t von;
  std::int32_t bis;
  std::int32_t zimmer = 0;
  std::int32_t datum = kToday;
  std::int32_t leistungsnr = 100;
};

struct OverlapCase {
  const char* label;
  std::vector<Appt> appointments;
  std::vector<std::pair<std::int32_t, std::int32_t>> reported;  // (nr, partner) in report order
};

// Mirrors the listing line for default appointments only: datum, room and the name text are fixed,
// so a case with another day, room or name cannot use it.
std::string Entry(std::int32_t nr, std::int32_t von, std::int32_t bis, std::int32_t partner) {
  return "         nr=" + std::to_string(nr) +
         "; datum=45366 (15.03.2024) zimmer=0, von=" + std::to_string(von) +
         ", bis=" + std::to_string(bis) + "; 'Anna Muster' überlappung mit TerminNr " +
         std::to_string(partner);
}

class Overlaps : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(Overlaps, ReportsTheLaterStartingAppointmentWithItsPartner) {
  const OverlapCase& c = GetParam();
  CheckHarness h;
  for (const Appt& a : c.appointments) {
    AddAppointment(h.db(), {{"nr", a.nr},
                            {"von", a.von},
                            {"bis", a.bis},
                            {"zimmer", a.zimmer},
                            {"datum", a.datum},
                            {"leistungsnr", a.leistungsnr}});
  }
  clsTestApptOverlappings t;
  EXPECT_EQ(h.Run(t), c.reported.empty() ? trOk : trSevere);
  Lines expected;
  if (!c.reported.empty()) {
    expected = {std::to_string(c.reported.size()) + " Terminüberlappung(en) gefunden.", ""};
    for (const auto& [nr, partner] : c.reported) {
      for (const Appt& a : c.appointments) {
        if (a.nr == nr) expected.push_back(Entry(nr, a.von, a.bis, partner));
      }
    }
  }
  EXPECT_EQ(h.ReportLines(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Overlaps,
    ::testing::Values(
        OverlapCase{"end_meets_start", {{1, 10, 20}, {2, 20, 25}}, {{2, 1}}},
        OverlapCase{"next_position_is_free", {{1, 10, 19}, {2, 20, 25}}, {}},
        OverlapCase{"inside_another", {{1, 10, 30}, {2, 15, 20}}, {{2, 1}}},
        // C (18-30) starts before B (20-25), so C is read second and clashes with A; B then
        // finds C at its last occupied position.
        OverlapCase{"third_appointment", {{1, 10, 20}, {2, 20, 25}, {3, 18, 30}}, {{3, 1}, {2, 3}}},
        OverlapCase{"last_occupied_position_names_the_partner",
                    {{1, 10, 12}, {2, 11, 16}, {3, 12, 14}},
                    {{2, 1}, {3, 2}}},
        OverlapCase{"other_room", {{1, 10, 20}, {2, 10, 20, 1}}, {}},
        OverlapCase{"other_day", {{1, 10, 20}, {2, 10, 20, 0, kToday + 1}}, {}},
        OverlapCase{"shift_entry_is_ignored", {{1, 10, 20}, {2, 10, 20, 0, kToday, 90000}}, {}},
        OverlapCase{"whole_day", {{1, 0, 300}, {2, 300, 300}}, {{2, 1}}},
        OverlapCase{"reversed_range_occupies_nothing", {{1, 10, 20}, {2, 15, 12}}, {}}),
    [](const auto& info) { return std::string(info.param.label); });

// NULL names become empty text, leaving only the space between the quotes.
TEST(OverlapReport, NullNamesShowEmpty) {
  CheckHarness h;
  AddAppointment(h.db(), {{"nr", 1}, {"von", 10}, {"bis", 20}, {"zimmer", 2}});
  AddAppointment(h.db(), {{"nr", 2},
                          {"von", 15},
                          {"bis", 25},
                          {"zimmer", 2},
                          {"patientname", Variant::Null()},
                          {"patientvorname", Variant::Null()}});
  clsTestApptOverlappings t;
  EXPECT_EQ(h.Run(t), trSevere);
  EXPECT_EQ(h.ReportLines(),
            (Lines{"1 Terminüberlappung(en) gefunden.", "",
                   "         nr=2; datum=45366 (15.03.2024) zimmer=2, von=15, bis=25; ' ' "
                   "überlappung mit TerminNr 1"}));
}

struct BadRowCase {
  const char* label;
  const char* column;
  Variant value;
  std::int32_t error;
};

class OverlapErrors : public ::testing::TestWithParam<BadRowCase> {};

// The walk throws before anything is logged, so even an overlap already counted leaves no line;
// the check has no handler of its own, so the error is not recorded.
TEST_P(OverlapErrors, EndTheCheckUnrecordedAndWriteNothing) {
  const BadRowCase& c = GetParam();
  CheckHarness h;
  AddAppointment(h.db(), {{"nr", 1}, {"von", 10}, {"bis", 20}});
  AddAppointment(h.db(), {{"nr", 2}, {"von", 15}, {"bis", 25}});
  AddAppointment(h.db(), {{"nr", 3}, {"von", 30}, {"bis", 40}, {c.column, c.value}});
  clsTestApptOverlappings t;
  const auto caught = CatchAppError([&] { h.Run(t); });
  EXPECT_TRUE(caught.thrown);
  EXPECT_EQ(caught.number, c.error);
  EXPECT_FALSE(caught.recorded);
  EXPECT_TRUE(h.ReportLines().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OverlapErrors,
    ::testing::Values(
        BadRowCase{"start_below_zero", "von", -1, runtime::kErrSubscript},
        BadRowCase{"end_above_300", "bis", 301, runtime::kErrSubscript},
        BadRowCase{"start_above_300", "von", 301, runtime::kErrSubscript},
        BadRowCase{"null_start", "von", Variant::Null(), runtime::kErrInvalidUseOfNull},
        BadRowCase{"null_end", "bis", Variant::Null(), runtime::kErrInvalidUseOfNull},
        BadRowCase{"null_room", "zimmer", Variant::Null(), runtime::kErrInvalidUseOfNull},
        BadRowCase{"null_day", "datum", Variant::Null(), runtime::kErrInvalidUseOfNull}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace solvik3
