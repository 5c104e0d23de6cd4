/*
 * Tests clsTestAssistantWrong on services with given assistant numbers: the valid range follows
 * the number of practitioners, a NULL name prints as empty, and the repair leaves every service at
 * 0.
 */
#include "dbtools/solvik3/checks/assistant_wrong.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbtools/solvik3/testing/check_fixtures.h"
#include "dbtools/solvik3/testing/check_harness.h"

namespace solvik3 {
namespace {

using Lines = std::vector<std::string>;
using runtime::Variant;
using staff_test::AddStaff;
using testing::CheckHarness;
const Variant kNull = Variant::Null();

void AddService(dbgen::Fixture& db, int nr, Variant name, Variant assistent) {
  db.Insert("leistung", {{"leistungsnr", nr}, {"leistungsname", name}, {"assistent", assistent}});
}

// Renders all services as nr:assistent in number order, NULL as the word NULL and no rows as empty
// text, so one string comparison covers the whole table after a repair.
std::string Assistants(dbgen::Fixture& db) {
  return db
      .Scalar(
          "SELECT ifnull(group_concat(s, ','), '') FROM (SELECT leistungsnr || ':' || "
          "ifnull(assistent, 'NULL') AS s FROM leistung ORDER BY leistungsnr)")
      .ToString();
}

TEST(AssistantWrong, WithThreePractitionersThreeIsValidAndFourIsNot) {
  CheckHarness h;
  AddStaff(h.db(), 3);
  AddService(h.db(), 1, "Kontrolle", 0);
  AddService(h.db(), 2, "Bohren", 3);
  AddService(h.db(), 3, "Füllung", 4);
  // -1 is below the valid range, and the NULL name prints as ''.
  AddService(h.db(), 4, kNull, -1);
  // A NULL assistant is not reported.
  AddService(h.db(), 5, "Beratung", kNull);
  clsTestAssistantWrong t;
  EXPECT_EQ(h.Run(t), trSevere);
  EXPECT_EQ(h.ReportLines(),
            (Lines{"2 Datensätz(e) gefunden", "  leistungsnr=3;leistungsname='Füllung';assistent=4",
                   "  leistungsnr=4;leistungsname='';assistent=-1"}));
}

// With no practitioners only 0 remains valid, so 1 is already wrong.
TEST(AssistantWrong, WithoutPractitionersEveryAssistantButNoneIsInvalid) {
  CheckHarness h;
  AddService(h.db(), 1, "Kontrolle", 0);
  AddService(h.db(), 2, "Bohren", 1);
  clsTestAssistantWrong t;
  EXPECT_EQ(h.Run(t), trSevere);
  EXPECT_EQ(h.ReportLines(), (Lines{"1 Datensätz(e) gefunden",
                                    "  leistungsnr=2;leistungsname='Bohren';assistent=1"}));
}

TEST(AssistantWrong, ValidEntriesGiveOk) {
  CheckHarness h;
  AddStaff(h.db(), 1);
  AddService(h.db(), 1, "Kontrolle", 0);
  AddService(h.db(), 2, "Bohren", 1);
  clsTestAssistantWrong t;
  EXPECT_EQ(h.Run(t), trOk);
  EXPECT_TRUE(h.ReportLines().empty());
}

TEST(AssistantWrong, RepairResetsEveryService) {
  CheckHarness h;
  AddStaff(h.db(), 3);
  AddService(h.db(), 1, "Kontrolle", 2);
  AddService(h.db(), 2, "Bohren", 4);
  // The NULL assistant is reset too, giving 3:0.
  AddService(h.db(), 3, "Beratung", kNull);
  clsTestAssistantWrong t;
  h.Repair(t);
  EXPECT_EQ(Assistants(h.db()), "1:0,2:0,3:0");
  EXPECT_EQ(h.ReportLines(),
            Lines{"Alle Einträge Leistung.Assistent wurden zurückgesetzt auf 0='--'"});
}

}  // namespace
}  // namespace solvik3
