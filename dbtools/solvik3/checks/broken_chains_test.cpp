/*
 * Tests for clsTestBrokenChains, run through CheckHarness. Each test fills a small database at a
 * chosen schema version, runs a fresh check, and compares the returned level and the report lines.
 * At version 40 and below, chain definitions come from kette rows with service columns k1 to k20.
 * Above 40 they come from chainlink rows, grouped by fkChain and ordered by LinkPosition. Booked
 * appointment chains in termine are linked through tkvor and tknach. Service numbers are checked
 * against the two services that AddServices puts into leistung.
 */
#include "dbtools/solvik3/checks/broken_chains.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/app_error.h"

namespace solvik3 {
namespace {

using testing::CheckHarness;
using Lines = std::vector<std::string>;
using runtime::Variant;

// The catalogue knows only services 5 and 6. Any other number used as a chain service, such as 97,
// 98 or 99, is unknown and gets reported.
void AddServices(CheckHarness& h) {
  h.db().Insert("leistung", {{"leistungsnr", 5}, {"leistungsname", "Blutabnahme"}});
  h.db().Insert("leistung", {{"leistungsnr", 6}, {"leistungsname", "Besprechung"}});
}

// Fills k1, k2, ... from services in order and leaves the later columns unset. For example, {5,
// 99} gives k1=5 and k2=99.
void AddChain(CheckHarness& h, const std::string& name, const std::vector<Variant>& services) {
  dbgen::Fixture::Row row{{"kettenname", name}};
  for (std::size_t k = 0; k < services.size(); ++k) {
    // k counts from zero but the columns count from one, so the first service goes to k1.
    row.emplace_back("k" + std::to_string(k + 1), services[k]);
  }
  h.db().Insert("kette", row);
}

// One chainlink row of the new layout. The service defaults to 5, a known one, so only the
// positions matter unless a test passes another service.
void AddLink(CheckHarness& h, std::int32_t chain, std::int32_t position, std::int32_t service = 5) {
  h.db().Insert("chainlink",
                {{"fkChain", chain}, {"LinkPosition", position}, {"fktreatment", service}});
}

// A booked appointment of a chain.
void AddChained(CheckHarness& h, std::int32_t nr, std::int32_t tkvor, std::int32_t tknach,
                std::int32_t leistungsnr = 5) {
  // A tkvor or tknach of 0 means the appointment has no predecessor or successor; the first
  // appointment of a chain has tkvor 0. The date and tknr are fixed for every row.
  h.db().Insert("termine", {{"nr", nr},
                            {"datum", 45366},
                            {"leistungsnr", leistungsnr},
                            {"tknr", 1},
                            {"tkvor", tkvor},
                            {"tknach", tknach}});
}

// A new check object for each run, so nothing carries over between runs on the same harness.
std::int32_t RunChains(CheckHarness& h) {
  clsTestBrokenChains t;
  return h.Run(t);
}

// The old layout (version 40 and below) and the new one (above 40) carry a fault each; only
// the one of the database's layout is reported.
TEST(BrokenChains, VersionChoosesTheDefinitionTable) {
  // Both layouts hold a fault: kette has k2=99 and chain 7 links service 98. At 40 only the kette
  // row is reported; at 41 only fktreatment=98 is. Nothing else is reported at either version, so
  // the test shows which table the version selects.
  for (std::int32_t version : {40, 41}) {
    CheckHarness h(version);
    AddServices(h);
    AddChain(h, "Kette A", {5, 99});
    AddLink(h, 7, 1, 98);
    EXPECT_EQ(RunChains(h), trSevere) << version;
    if (version == 40) {
      EXPECT_EQ(h.ReportLines(), (Lines{"1 gebrochene Kettenleistung(en) entdeckt",
                                        "  Kettenname='Kette A';k2=99"}));
    } else {
      // The new-layout report is the count, the gap listing, a blank line, then the missing
      // services. Chain 7 has no gap, so its gap listing is an empty line.
      EXPECT_EQ(h.ReportLines(), (Lines{"1 unvollständige Kettendefinition(en) entdeckt", "", "",
                                        "  fktreatment=98"}));
    }
  }
}

struct KetteCase {
  const char* name;
  std::vector<Variant> services;
  Lines report;  // empty: trOk
};

class BrokenChainsKette : public ::testing::TestWithParam<KetteCase> {};

TEST_P(BrokenChainsKette, Check) {
  const KetteCase& c = GetParam();
  CheckHarness h(40);
  AddServices(h);
  AddChain(h, "Kette A", c.services);
  // A broken definition is trSevere. The indent must be back to 0, so the check undoes every
  // Indent it makes.
  EXPECT_EQ(RunChains(h), c.report.empty() ? trOk : trSevere);
  EXPECT_EQ(h.ReportLines(), c.report);
  EXPECT_EQ(h.env().CurrentIndent(), 0);
}

// The list of k columns stops at the first 0 or NULL, so the 99 after it is never read. One row
// with two unknown positions still counts as one broken row but gives one line per position.
// k20=97 shows all twenty columns are read.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenChainsKette,
    ::testing::Values(
        KetteCase{"Complete", {5, 6, 5}, {}}, KetteCase{"ListEndsAtTheFirstZero", {5, 0, 99}, {}},
        KetteCase{"NullEndsTheListToo", {5, Variant::Null(), 99}, {}},
        KetteCase{"UnknownServiceShowsItsPosition",
                  {5, 99},
                  {"1 gebrochene Kettenleistung(en) entdeckt", "  Kettenname='Kette A';k2=99"}},
        KetteCase{"EveryUnknownPositionIsListed",
                  {98, 5, 99},
                  {"1 gebrochene Kettenleistung(en) entdeckt", "  Kettenname='Kette A';k1=98",
                   "  Kettenname='Kette A';k3=99"}},
        KetteCase{"AllTwentyPositions",
                  {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 97},
                  {"1 gebrochene Kettenleistung(en) entdeckt", "  Kettenname='Kette A';k20=97"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The count is of broken rows: the rows with 99 and 98 count, and Kette B has only known services.
// A row without a name prints Kettenname=''.
TEST(BrokenChains, KetteCountsBrokenRows) {
  CheckHarness h(40);
  AddServices(h);
  AddChain(h, "Kette A", {99});
  AddChain(h, "Kette B", {5, 6});
  h.db().Insert("kette", {{"k1", 98}});  // no name
  EXPECT_EQ(RunChains(h), trSevere);
  Lines lines = h.ReportLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "2 gebrochene Kettenleistung(en) entdeckt");
  // The order of the row lines is not fixed, so they are sorted before comparing.
  std::sort(lines.begin() + 1, lines.end());
  EXPECT_EQ(lines[1], "  Kettenname='';k1=98");
  EXPECT_EQ(lines[2], "  Kettenname='Kette A';k1=99");
}

struct LinkCase {
  const char* name;
  std::vector<std::vector<std::int32_t>> chains;  // link positions of the chains 7, 8, ...
  Lines report;                                   // empty: trOk
};

class BrokenChainsLinks : public ::testing::TestWithParam<LinkCase> {};

// Chains are numbered 7, 8, ... in the order of c.chains. All their links use the known service 5,
// so only gaps are reported.
TEST_P(BrokenChainsLinks, Check) {
  const LinkCase& c = GetParam();
  CheckHarness h(41);
  AddServices(h);
  std::int32_t chain = 7;
  for (const auto& positions : c.chains) {
    for (std::int32_t position : positions) AddLink(h, chain, position);
    ++chain;
  }
  EXPECT_EQ(RunChains(h), c.report.empty() ? trOk : trSevere);
  EXPECT_EQ(h.ReportLines(), c.report);
  EXPECT_EQ(h.env().CurrentIndent(), 0);
}

// Each expected report counts chains with gaps. A chain may start at any position, as {2, 3}
// passes. A skipped position, a position 0 or a repeated position each count as one missing link
// in these cases. In TwoChainsWithOneGapEach, chains 7 and 9 each miss one link and chain 8 is
// complete, so the count is 2. The second listing line carries nine leading spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenChainsLinks,
    ::testing::Values(LinkCase{"OneTwoThree", {{1, 2, 3}}, {}},
                      LinkCase{"MayStartAboveOne", {{2, 3}}, {}},
                      LinkCase{"OneThreeFour",
                               {{1, 3, 4}},
                               {"1 unvollständige Kettendefinition(en) entdeckt",
                                "Die Ketten-ID='7' hat 1 fehlende Verknüpfung(en).", "", ""}},
                      LinkCase{"ZeroOne",
                               {{0, 1}},
                               {"1 unvollständige Kettendefinition(en) entdeckt",
                                "Die Ketten-ID='7' hat 1 fehlende Verknüpfung(en).", "", ""}},
                      LinkCase{"RepeatedPosition",
                               {{1, 1, 2}},
                               {"1 unvollständige Kettendefinition(en) entdeckt",
                                "Die Ketten-ID='7' hat 1 fehlende Verknüpfung(en).", "", ""}},
                      LinkCase{"TwoGapsInOneChain",
                               {{1, 3, 5}},
                               {"1 unvollständige Kettendefinition(en) entdeckt",
                                "Die Ketten-ID='7' hat 2 fehlende Verknüpfung(en).", "", ""}},
                      LinkCase{
                          "TwoChainsWithOneGapEach",
                          {{1, 3}, {1, 2, 3}, {2, 4}},
                          {"2 unvollständige Kettendefinition(en) entdeckt",
                           "Die Ketten-ID='7' hat 1 fehlende Verknüpfung(en).",
                           "         Die Ketten-ID='9' hat 1 fehlende Verknüpfung(en).", "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// Chain 7 misses position 2. Service 99 is used by chain 7 and chain 8 but is listed once. The
// count 2 is the one chain with a gap plus the one listed missing service.
TEST(BrokenChains, MissingChainServicesAndGapsAddUp) {
  CheckHarness h(41);
  AddServices(h);
  AddLink(h, 7, 1, 5);
  AddLink(h, 7, 3, 99);
  AddLink(h, 8, 1, 99);
  AddLink(h, 8, 2, 0);  // 0 is no service and not missing
  AddLink(h, 8, 3, 6);
  EXPECT_EQ(RunChains(h), trSevere);
  EXPECT_EQ(h.ReportLines(), (Lines{"2 unvollständige Kettendefinition(en) entdeckt",
                                    "Die Ketten-ID='7' hat 1 fehlende Verknüpfung(en).", "", "",
                                    "  fktreatment=99"}));
}

struct BookedCase {
  const char* name;
  std::vector<std::array<std::int32_t, 3>> appointments;  // nr, tkvor, tknach
  Lines report;                                           // empty: trOk
};

class BrokenChainsBooked : public ::testing::TestWithParam<BookedCase> {};

// Version 35 has no chain definitions in these fixtures, so only booked chains are checked, and a
// broken booked chain is only trWarning.
TEST_P(BrokenChainsBooked, Check) {
  const BookedCase& c = GetParam();
  CheckHarness h(35);
  AddServices(h);
  for (const auto& [nr, tkvor, tknach] : c.appointments) AddChained(h, nr, tkvor, tknach);
  EXPECT_EQ(RunChains(h), c.report.empty() ? trOk : trWarning);
  EXPECT_EQ(h.ReportLines(), c.report);
}

// FirstDeleted: 11 points back to 10, which is gone, so 11 is reported with a missing predecessor.
// MissingSuccessor: 20 starts a chain (tkvor 0) and its successor 21 is gone. In
// LastDeletedGoesUnnoticed, 11's successor 12 is also gone but nothing is reported. Numbers print
// padded, with seven digits on the sides and six in the middle.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenChainsBooked,
    ::testing::Values(
        BookedCase{"Complete", {{10, 0, 11}, {11, 10, 12}, {12, 11, 0}}, {}},
        BookedCase{
            "FirstDeleted",
            {{11, 10, 12}, {12, 11, 0}},
            {"1 gebrochene Terminketten entdeckt",
             "Chain broken:  Nr 0000010 <== Nr 000011 ==> Nr. 0000012 (Missing predecessor)", ""}},
        BookedCase{"LastDeletedGoesUnnoticed", {{10, 0, 11}, {11, 10, 12}}, {}},
        BookedCase{
            "MissingSuccessor",
            {{20, 0, 21}},
            {"1 gebrochene Terminketten entdeckt",
             "Chain broken:  Nr 0000000 <== Nr 000020 ==> Nr. 0000021 (Missing successor)", ""}},
        BookedCase{"TwoBroken",
                   {{11, 10, 12}, {12, 11, 0}, {20, 0, 21}},
                   {"2 gebrochene Terminketten entdeckt",
                    "Chain broken:  Nr 0000010 <== Nr 000011 ==> Nr. 0000012 (Missing predecessor)",
                    "         Chain broken:  Nr 0000000 <== Nr 000020 ==> Nr. 0000021 (Missing "
                    "successor)",
                    ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// Entries that are no appointments and appointments without a chain number are not part of
// the booked chains: they neither are broken nor count as existing links.
TEST(BrokenChains, OnlyChainedAppointmentsTakePart) {
  CheckHarness h(35);
  AddServices(h);
  // Service 90000 makes 10 no appointment, so 11's predecessor 10 counts as missing. The line
  // shows Nr. 0000000 because 11's tknach is 0.
  AddChained(h, 10, 0, 11, 90000);
  AddChained(h, 11, 10, 0);
  // Without tknr, 30 takes no part, so its missing predecessor 29 is not reported.
  h.db().Insert("termine", {{"nr", 30}, {"datum", 45366}, {"leistungsnr", 5}, {"tkvor", 29}});
  EXPECT_EQ(RunChains(h), trWarning);
  EXPECT_EQ(
      h.ReportLines(),
      (Lines{"1 gebrochene Terminketten entdeckt",
             "Chain broken:  Nr 0000010 <== Nr 000011 ==> Nr. 0000000 (Missing predecessor)", ""}));
}

// The definitions are listed before the booked chains. Their trSevere outweighs the booked chains'
// trWarning in the return value.
TEST(BrokenChains, DefinitionsComeFirstAndTheWorseLevelWins) {
  CheckHarness h(40);
  AddServices(h);
  AddChain(h, "Kette A", {99});
  AddChained(h, 20, 0, 21);
  EXPECT_EQ(RunChains(h), trSevere);
  EXPECT_EQ(
      h.ReportLines(),
      (Lines{"1 gebrochene Kettenleistung(en) entdeckt", "  Kettenname='Kette A';k1=99",
             "1 gebrochene Terminketten entdeckt",
             "Chain broken:  Nr 0000000 <== Nr 000020 ==> Nr. 0000021 (Missing successor)", ""}));
}

// A failing definition check ends the test before the booked chains are examined.
TEST(BrokenChains, ErrorsEndTheTest) {
  struct Case {
    const char* name;
    std::int32_t version;
    std::int32_t error;
    void (*fill)(CheckHarness&);
  };
  // Each case leads to an AppError with the given number. A NULL service name fails in both
  // layouts. A chained number used twice fails with a key-exists error. A chained row with a NULL
  // number fails with an invalid-use-of-null error.
  const Case cases[] = {
      {"NullServiceName", 40, runtime::kErrInvalidUseOfNull,
       [](CheckHarness& h) {
         h.db().Exec("INSERT INTO leistung (leistungsnr, leistungsname) VALUES (7, NULL)");
         // This appointment would give a warning line if the booked chains were reached; the empty
         // report at the end shows they were not.
         AddChained(h, 20, 0, 21);
       }},
      {"NullServiceNameNewLayout", 41, runtime::kErrInvalidUseOfNull,
       [](CheckHarness& h) {
         h.db().Exec("INSERT INTO leistung (leistungsnr, leistungsname) VALUES (7, NULL)");
         AddChained(h, 20, 0, 21);
       }},
      {"ChainedNumberTwice", 35, runtime::kErrKeyExists,
       [](CheckHarness& h) {
         AddChained(h, 20, 0, 0);
         AddChained(h, 20, 0, 0);
       }},
      {"NullChainedNumber", 35, runtime::kErrInvalidUseOfNull,
       [](CheckHarness& h) {
         h.db().Exec("INSERT INTO termine (nr, leistungsnr, tknr) VALUES (NULL, 5, 1)");
       }},
  };
  for (const Case& c : cases) {
    CheckHarness h(c.version);
    c.fill(h);
    try {
      RunChains(h);
      // ADD_FAILURE rather than FAIL, so that the remaining cases still run when one throws
      // nothing.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const runtime::AppError& e) {
      EXPECT_EQ(e.number, c.error) << c.name;
    }
    // An error ends the check before any line is written, not even a count header.
    EXPECT_EQ(h.ReportLines(), Lines{}) << c.name;
  }
}

}  // namespace
}  // namespace solvik3
