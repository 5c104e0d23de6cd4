// The overview at the head of every report and the auto-increment seed check.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/ado.h"
#include "dbtools/solvik3/checks/appointment_test_support.h"
#include "dbtools/solvik3/checks/report_general.h"
#include "dbtools/solvik3/checks/wrong_seeds.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/day_number.h"

namespace solvik3 {
namespace {

using Lines = std::vector<std::string>;
using runtime::DayNumberFromDate;

// Sets only nr, datum and leistungsnr; every other column keeps the fixture's default.
void AddAppointment(testing::CheckHarness& h, int nr, int datum, int leistungsnr) {
  appointment_test::AddAppointment(h.db(), {{"nr", nr}, {"datum", datum}, {"leistungsnr", leistungsnr}});
}

TEST(ReportGeneral, OverviewLinesWithShifts) {
  testing::CheckHarness h(35);
  h.SetToday(2024, 3, 15);
  const int today = DayNumberFromDate(2024, 3, 15);
  // Only persons with typ 0 appear under Behandler, so id 12 with typ 1 is missing from the
  // expected lines.
  h.db().Insert("person", {{"id", 0}, {"typ", 0}, {"Name", "Dr. Anna Berg"}});
  h.db().Insert("person", {{"id", 1}, {"typ", 0}, {"Name", "Dr. Jörg Öztürk"}});
  h.db().Insert("person", {{"id", 12}, {"typ", 1}, {"Name", "Helferin"}});
  // Three rows with leistungsnr 100 (yesterday, today and next week) are expected as one past and
  // two future appointments, so today's row counts as future.
  AddAppointment(h, 1, today - 1, 100);
  AddAppointment(h, 2, today, 100);
  AddAppointment(h, 3, today + 7, 100);
  // The two rows with 90000 are the shift entries. The later one, today + 2, gives the last shift
  // date 17.03.2024.
  AddAppointment(h, 4, today - 3, 90000);
  AddAppointment(h, 5, today + 2, 90000);
  // The row with 600001 is expected as the single other entry.
  AddAppointment(h, 6, today, 600001);
  // Two services with typ 0 and one with typ 1 give the counts of 2 single and 1 combined service.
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
                                 "Echte Termine:                3",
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
    // Without a praxis row the run is trSevere and the report starts with the missing-table
    // message.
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
    // A NULL version is printed as the text NULL and still returns trOk.
    h.db().Exec("UPDATE praxis SET version=NULL");
    clsTestReportGeneral t;
    EXPECT_EQ(h.Run(t), trOk);
    EXPECT_EQ(h.ReportLines().front(), "Praxis.Version                NULL");
  }
}

// A counter table of our own, so the cases do not depend on the scheduling tables' data.
struct SeedDatabase {
  SeedDatabase() {
    // The test's own table, with an auto-increment id whose seed the cases set directly.
    h.db().Exec("CREATE TABLE zaehler (id INTEGER PRIMARY KEY AUTOINCREMENT, wert LONG)");
  }
  void SetSeed(std::int32_t seed) {
    // Writes the Seed property of the id column through the connection's catalog.
    db::Catalog(h.env().cn).SetColumnProperty("zaehler", "id", "Seed", seed);
  }
  testing::CheckHarness h{35};
};

TEST(WrongSeeds, BoundaryCases) {
  struct Case {
    const char* what;
    int rows;  // ids 1..rows
    std::int32_t seed;
    std::int32_t level;
    Lines lines;
  } cases[] = {
      {"empty table, seed 1", 0, 1, trOk, {}},
      {"empty table, seed 0", 0, 0, trSevere, {"zaehler.id has seed 0, but must be >= 1"}},
      {"seed equal to the maximum", 5, 5, trSevere, {"zaehler.id has seed 5, but must be >= 6"}},
      {"seed above the maximum", 5, 6, trOk, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SeedDatabase s;
    // The ids are written explicitly as 1..rows, so the highest id equals rows.
    for (int i = 1; i <= c.rows; ++i) s.h.db().Insert("zaehler", {{"id", i}, {"wert", i}});
    s.SetSeed(c.seed);
    clsTestWrongSeeds t;
    EXPECT_EQ(s.h.Run(t), c.level);
    EXPECT_EQ(s.h.ReportLines(), c.lines);
  }
}

TEST(WrongSeeds, RepairMovesTheCounterSoTheNextInsertFits) {
  SeedDatabase s;
  for (int i = 1; i <= 3; ++i) s.h.db().Insert("zaehler", {{"id", i}, {"wert", i}});
  s.SetSeed(2);
  clsTestWrongSeeds t;
  // Run and Repair each log the same line, so the report holds it twice.
  s.h.Run(t);
  s.h.Repair(t);
  EXPECT_EQ(s.h.ReportLines(),
            (Lines{"zaehler.id has seed 2, but must be >= 4", "zaehler.id has seed 2, but must be >= 4"}));
  db::Catalog catalog(s.h.env().cn);
  // Three rows give a highest id of 3, so the repair moves the seed to 3 + 1 = 4.
  EXPECT_EQ(catalog.GetColumnProperty("zaehler", "id", "Seed").ToLong(), 4);
  EXPECT_EQ(catalog.GetColumnProperty("zaehler", "id", "Description").ToString(),
            "Seed set from 2 => 4 by Solvik2 at 15.03.2024 10:30:00");
  s.h.env().cn->Execute("INSERT INTO zaehler (wert) VALUES (99)");
  // An insert without an id takes the repaired seed 4 and so does not collide with the ids 1..3.
  EXPECT_EQ(s.h.db().Scalar("SELECT id FROM zaehler WHERE wert=99").ToLong(), 4);
  EXPECT_EQ(s.h.Run(t), trOk);
}

}  // namespace
}  // namespace solvik3
