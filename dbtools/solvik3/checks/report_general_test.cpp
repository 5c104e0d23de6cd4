/*
 * Tests for clsTestReportGeneral. A harness database with practitioners, appointments, shift
 * entries and service definitions is run through the report, and its lines are compared in full.
 * Databases without a praxis row, or with a Null version, check the severe level and the NULL
 * text.
 */
#include "dbtools/solvik3/checks/report_general.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "db/ado.h"
#include "dbtools/solvik3/testing/check_fixtures.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/day_number.h"

namespace solvik3 {
namespace {

using Lines = std::vector<std::string>;
using runtime::DayNumberFromDate;

// Adds an appointment with only nr, datum and leistungsnr given.
void AddAppointment(testing::CheckHarness& h, int nr, int datum, int leistungsnr) {
  appointment_test::AddAppointment(h.db(),
                                   {{"nr", nr}, {"datum", datum}, {"leistungsnr", leistungsnr}});
}

TEST(ReportGeneral, OverviewLinesWithShifts) {
  testing::CheckHarness h(35);
  h.SetToday(2024, 3, 15);
  const int today = DayNumberFromDate(2024, 3, 15);
  h.db().Insert("person", {{"id", 0}, {"typ", 0}, {"Name", "Dr. Anna Berg"}});
  h.db().Insert("person", {{"id", 1}, {"typ", 0}, {"Name", "Dr. Jörg Öztürk"}});
  // A person of typ 1 is not a practitioner, so the list shows only the two persons of typ 0.
  h.db().Insert("person", {{"id", 12}, {"typ", 1}, {"Name", "Helferin"}});
  // The real appointments are nr 1, 2 and 3 plus nr 8 below, which makes 4. Only nr 1 lies before
  // today, while nr 2 and 3 are on or after it, so there is 1 past and 2 future; nr 8 has no day
  // and counts as neither. The shifts lie 3 days before and 2 days after today, so the last one is
  // on 17.03.2024.
  AddAppointment(h, 1, today - 1, 100);
  AddAppointment(h, 2, today, 100);
  AddAppointment(h, 3, today + 7, 100);
  AddAppointment(h, 4, today - 3, 90000);
  AddAppointment(h, 5, today + 2, 90000);
  // 600001 is above 90000, so this is the one other entry.
  AddAppointment(h, 6, today, 600001);
  // Nulls: no number counts nowhere, no day counts only as a real appointment, no service
  // number counts nowhere.
  h.db().Exec("INSERT INTO termine (nr, datum, leistungsnr) VALUES (NULL, " +
              std::to_string(today - 5) + ", 100), (8, NULL, 100), (9, " +
              std::to_string(today - 5) + ", NULL)");
  h.db().Insert("leistung", {{"leistungsnr", 1}, {"typ", 0}});
  h.db().Insert("leistung", {{"leistungsnr", 2}, {"typ", 0}});
  h.db().Insert("leistung", {{"leistungsnr", 3}, {"typ", 1}});

  clsTestReportGeneral t;
  EXPECT_EQ(h.Run(t), trOk);
  EXPECT_EQ(h.ReportLines(), (Lines{
                                 "Praxis.Version                35",
                                 "",
                                 "Behandler:",
                                 "----------",
                                 "#0   (0)  Dr. Anna Berg",
                                 "#1   (1)  Dr. Jörg Öztürk",
                                 "",
                                 "Termine und Schichten:",
                                 "----------------------",
                                 "Echte Termine:                4",
                                 "  (davon vergangene):         1",
                                 "  (davon zukünftige):         2",
                                 "Schichteinträge               2",
                                 "  Letzte Schicht am:          17.03.2024",
                                 "Andere Termineinträge:        1",
                                 "",
                                 "Leistungsdefinitionen:",
                                 "----------------------",
                                 "Einzelleistungen:             2",
                                 "Sammelleistungen:             1",
                             }));
}

TEST(ReportGeneral, NoShiftsNoPraxisRowAndNullVersion) {
  {
    testing::CheckHarness h(35, /*withPraxisRow=*/false);
    clsTestReportGeneral t;
    EXPECT_EQ(h.Run(t), trSevere);
    const Lines lines = h.ReportLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Praxistabelle existiert nicht!");
    // the rest of the overview is still written, without the last-shift line
    EXPECT_EQ(lines.size(), 17u);
    for (const auto& l : lines) EXPECT_EQ(l.find("Letzte Schicht"), std::string::npos);
  }
  {
    testing::CheckHarness h(35);
    h.db().Exec("UPDATE praxis SET version=NULL");
    clsTestReportGeneral t;
    EXPECT_EQ(h.Run(t), trOk);
    EXPECT_EQ(h.ReportLines().front(), "Praxis.Version                NULL");
  }
}

}  // namespace
}  // namespace solvik3
