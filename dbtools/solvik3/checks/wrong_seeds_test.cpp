/*
 * Tests the seed check on a table of its own whose key is an autoincrement column. Each case fills
 * ids 1 to n, sets the seed through the catalogue and compares the level and the report lines. The
 * repair case then checks the new seed, its note and the key that the next insert receives.
 */
#include "dbtools/solvik3/checks/wrong_seeds.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "db/ado.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/day_number.h"

namespace solvik3 {
namespace {

using Lines = std::vector<std::string>;

// A counter table of our own, so the cases do not depend on the scheduling tables' data.
struct SeedDatabase {
  SeedDatabase() {
    h.db().Exec("CREATE TABLE zaehler (id INTEGER PRIMARY KEY AUTOINCREMENT, wert LONG)");
  }
  void SetSeed(std::int32_t seed) {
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
  // An empty table with seed 0 is severe because the ideal is Null read as 0, plus 1. A seed equal
  // to the maximum fails, and one above it passes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SeedDatabase s;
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
  s.h.Run(t);
  s.h.Repair(t);
  // The finding appears twice, once from the run and once from the repair, both with seed 2
  // against the maximum 3 plus 1.
  EXPECT_EQ(s.h.ReportLines(), (Lines{"zaehler.id has seed 2, but must be >= 4",
                                      "zaehler.id has seed 2, but must be >= 4"}));
  db::Catalog catalog(s.h.env().cn);
  EXPECT_EQ(catalog.GetColumnProperty("zaehler", "id", "Seed").ToLong(), 4);
  EXPECT_EQ(catalog.GetColumnProperty("zaehler", "id", "Description").ToString(),
            "Seed set from 2 => 4 by Solvik2 at 15.03.2024 10:30:00");
  s.h.env().cn->Execute("INSERT INTO zaehler (wert) VALUES (99)");
  // With the seed at 4 the counter hands out 4, one past the highest id, so the insert does not
  // collide and a fresh run finds nothing.
  EXPECT_EQ(s.h.db().Scalar("SELECT id FROM zaehler WHERE wert=99").ToLong(), 4);
  EXPECT_EQ(s.h.Run(t), trOk);
}

}  // namespace
}  // namespace solvik3
