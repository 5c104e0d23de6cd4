/*
 * Tests the date and text rules on their own, then clsVlPrivat over a transport whose port answers
 * commands from a table. The port records every command sent and counts ownership of the client
 * mutex. Each fixture selects task 7 first so the transport can attach. Tests then fill
 * host->replies, call one data-layer method and check both its result and host->sent. Most tests
 * end with host->depth == 0, which shows that every exclusive section opened on the way was
 * released, error paths included.
 */
#include "bridge/data_layer.h"

#include <gtest/gtest.h>

#include "bridge/testing/scripted_host.h"
#include "runtime/day_number.h"

namespace bridge {
namespace {

using testing::ErrorOf;
using testing::HostScript;
using testing::kKalivoKey;
using testing::MakeTransport;
using testing::RegistryFolder;

// Expected dates come from the runtime's day-number conversion, the scale that Variant::Date
// compares against, so exact equality is checked.
double Day(int y, int m, int d) { return runtime::DayNumberFromDate(y, m, d); }

TEST(DateRules, TwoAndFourDigitYears) {
  // The separator before a two-digit year picks the century, so 07.03/15, 07.03.15 and 07.03-15
  // give 2015, 1915 and 1815. A zero day or month, an unknown separator or the year 0015 yields
  // kDateSentinel. A day the month lacks (31.02, 29.02.1900), a non-numeric part or an empty text
  // raises 13.
  struct Case {
    const char* text;
    bool fourDigits;
    double expected;  // < -1e6: error 13
  } cases[] = {
      {"07.03/15", false, Day(2015, 3, 7)},
      {"07.03.15", false, Day(1915, 3, 7)},
      {"07.03-15", false, Day(1815, 3, 7)},
      {"00.03.15", false, kDateSentinel},
      {"07.00/15", false, kDateSentinel},
      {"07.03x15", false, kDateSentinel},
      {"31.02/15", false, -2e6},
      {"ab.03/15", false, -2e6},
      {"07.03.2015", true, Day(2015, 3, 7)},
      {"00.03.2015", true, kDateSentinel},
      {"07.03.0015", true, kDateSentinel},
      {"29.02.1900", true, -2e6},
      {"", true, -2e6},
  };
  for (const Case& c : cases) {
    auto convert = [&] { return c.fourDigits ? FourDigitDate(c.text) : TwoDigitDate(c.text); };
    // Any expected value below -1e6 marks a case that must raise 13 instead of returning. -2e6 is
    // only that marker; kDateSentinel (-328716) stays above the threshold and is compared as a
    // value.
    if (c.expected < -1e6) {
      EXPECT_EQ(ErrorOf(convert), 13) << c.text;
    } else {
      EXPECT_EQ(convert(), c.expected) << c.text;
    }
  }
  // DisplayDate turns both separators of a dd?mm?yy field into dots. Text without that layout,
  // such as the unpadded 7.3.15, becomes 00.00.00.
  EXPECT_EQ(DisplayDate("07.03/15"), "07.03.15");
  EXPECT_EQ(DisplayDate("7.3.15"), "00.00.00");
}

// Trimming happens before and after the removal, so " von Berg " minus "von" leaves "Berg". An
// empty part, or one that differs in case (berg against Berg), leaves the text as it was.
TEST(RemoveTextRule, Cases) {
  struct {
    const char *text, *part, *expected;
  } cases[] = {
      {" von Berg ", "von", "Berg"}, {"Dr. Anna", "Dr.", "Anna"}, {"Anna Dr.", "Dr.", "Anna"},
      {"Anna", "", "Anna"},          {"Berg", "von", "Berg"},     {"Berg", "berg", "Berg"},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoveText(c.text, c.part), c.expected) << c.text;
}

// Each test gets its own script and registry folder. The transport holds a shared pointer to the
// script, so replies can change after the data layer exists. SetUp selects task 7 because the
// transport refuses to attach while its task is -1 (error 10).
struct DataLayer : ::testing::Test {
  std::shared_ptr<HostScript> host = std::make_shared<HostScript>();
  RegistryFolder reg;
  clsVlPrivat data{MakeTransport(host, reg)};
  void SetUp() override { data.setSrvTaskNr(7); }
};

TEST_F(DataLayer, PatientRecord) {
  // Patient numbers 0 and 400000 raise 100 and practice 9 raises 101. host->sent stays empty, so
  // these checks run before any exclusive section is opened.
  EXPECT_EQ(ErrorOf([&] { data.GetPatientData(0); }), 100);
  EXPECT_EQ(ErrorOf([&] { data.GetPatientData(400000); }), 100);
  EXPECT_EQ(ErrorOf([&] { data.GetPatientData(5, 9); }), 101);
  EXPECT_TRUE(host->sent.empty()) << "numbers are checked before the host is asked";

  // Practice 3 becomes the default, so GetPatientData(5) without a practice loads $PLD5-3. The
  // title "Dr." and the prefix "von" from the replies are removed from the name fields, leaving
  // "Anna" and "Berg".
  data.SetPraxisId(3);
  host->replies = {{"$PLD5-3", "OK"},    {"#ptt", "Dr."},      {"#pnz", "von"},
                   {"#ptn", "von Berg"}, {"#ptv", "Dr. Anna"}, {"#ptd4", "07.03.1955"},
                   {"#vip", "VIP"},      {"#mw(M/W)", "W"},    {"#rec", "r"}};
  const auto record = data.GetPatientData(5);
  ASSERT_TRUE(record);
  // Keys() must list exactly these 34 keys in this order.
  const std::vector<std::string> keys{
      "patnum", "prxnum", "pattit", "patnzs", "patnam", "patvnm", "patgeb",   "patanr", "patstr",
      "patlkz", "patplz", "patort", "pattel", "pattl2", "pattl3", "patmobil", "patfax", "patema",
      "patkkb", "patvsa", "patvnr", "patvnw", "patabg", "patber", "patsex",   "patbem", "patest",
      "patesi", "prxesi", "patvip", "patpic", "patcav", "patdoc", "patrec"};
  EXPECT_EQ(record->Keys(), keys);
  EXPECT_EQ(record->At("patnum"), runtime::Variant(std::int32_t{5}));
  EXPECT_EQ(record->At("prxnum"), runtime::Variant(std::int32_t{3}));
  EXPECT_EQ(record->At("patnam"), runtime::Variant("Berg"));
  EXPECT_EQ(record->At("patvnm"), runtime::Variant("Anna"));
  EXPECT_EQ(record->At("patgeb"), runtime::Variant::Date(Day(1955, 3, 7)));
  EXPECT_EQ(record->At("patvip"), runtime::Variant(std::int16_t{1}));
  EXPECT_EQ(record->At("patsex"), runtime::Variant("W"));
  EXPECT_EQ(host->sent.front(), "$PLD5-3");
  EXPECT_EQ(host->sent.size(), 33u);  // the load and 32 field requests
  EXPECT_EQ(host->depth, 0);
}

TEST_F(DataLayer, PatientTheHostCannotLoadIsNothingOtherErrorsPassOn) {
  // The reply ENoPat fails the load, and GetPatientData turns that into nothing instead of an
  // error. An unparsable birth date later in the same load raises 13 instead. Both paths leave
  // depth at 0.
  host->replies["$PLD6-1"] = "ENoPat";
  EXPECT_EQ(data.GetPatientData(6), nullptr);
  EXPECT_EQ(host->depth, 0);
  host->replies["$PLD6-1"] = "OK";
  host->replies["#ptd4"] = "kaputt";
  EXPECT_EQ(ErrorOf([&] { data.GetPatientData(6); }), 13);
  EXPECT_EQ(host->depth, 0) << "released once on the error";
}

TEST_F(DataLayer, CurrentPatientFromRegistryOrHost) {
  // A registry value of the form patient-practice, surrounding spaces allowed, answers without
  // asking the host. A missing patient part, a missing practice or an empty value falls back to
  // #pnr and #prx. A host practice of 0 gives practice 1.
  host->replies = {{"#pnr", "77"}, {"#prx", "0"}};
  struct {
    const char* recent;
    std::int32_t patient, practice;
    bool asksHost;
  } cases[] = {{"1234-2", 1234, 2, false},
               {" 1234-2 ", 1234, 2, false},
               {"-2", 77, 1, true},
               {"1234", 77, 1, true},
               {"", 77, 1, true}};
  for (const auto& c : cases) {
    reg.Registry().WriteString(platform::HKEY_CURRENT_USER, kKalivoKey, "RecentlySelectedPatient",
                               c.recent);
    host->sent.clear();
    // prx starts at -9 so the test sees that every path writes it.
    std::int32_t prx = -9;
    EXPECT_EQ(data.GetActualPatientNr(prx), c.patient) << c.recent;
    EXPECT_EQ(prx, c.practice) << c.recent;
    EXPECT_EQ(!host->sent.empty(), c.asksHost) << c.recent;
  }
  // An unparsable #pnr raises 13, and prx is still set to 0 before the error leaves.
  host->replies["#pnr"] = "x";
  std::int32_t prx = -9;
  EXPECT_EQ(ErrorOf([&] { data.GetActualPatientNr(prx); }), 13);
  EXPECT_EQ(prx, 0);
  EXPECT_EQ(host->depth, 0);

  host->replies["#prx"] = "0";
  EXPECT_EQ(data.GetActualPraxisNr(), 1);
  host->replies["#prx"] = "4";
  EXPECT_EQ(data.GetActualPraxisNr(), 4);
}

TEST_F(DataLayer, NameSearch) {
  EXPECT_EQ(data.GetPatientNext(), nullptr) << "before any search";
  data.SetPraxisId(2);
  // The command is $IPN last;first;;practice;PM, here with the default practice 2. Each reply line
  // holds the patient number, the practice, the display text and a two-digit date, so hit 1 is
  // born in 2015 and hit 2 in 1915.
  host->replies["$IPNMeier;Anna;;2;PM"] =
      "  4711 2 Meier, Anna, Bergstr. 1   07.03/15\r\n"
      "    12 2 Meier, Änne                07.03.15\r\n";
  const auto first = data.GetPatientFirst("Meier", "Anna");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->At("patnum"), runtime::Variant(std::int32_t{4711}));
  EXPECT_EQ(first->At("prxnum"), runtime::Variant(std::int32_t{2}));
  EXPECT_EQ(first->At("ipanz"), runtime::Variant("Meier, Anna, Bergstr. 1"));
  EXPECT_EQ(first->At("patgb2"), runtime::Variant("07.03.15"));
  EXPECT_EQ(first->At("patgeb"), runtime::Variant::Date(Day(2015, 3, 7)));
  const auto second = data.GetPatientNext();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->At("ipanz"), runtime::Variant("Meier, Änne"));
  EXPECT_EQ(second->At("patgeb"), runtime::Variant::Date(Day(1915, 3, 7)));
  EXPECT_EQ(data.GetPatientNext(), nullptr) << "after the last hit";

  // Practice -1 leaves the practice field of the command empty, and 5 replaces the default.
  data.GetPatientFirst("X", "Y", -1);
  EXPECT_EQ(host->sent.back(), "$IPNX;Y;;;PM");
  data.GetPatientFirst("X", "Y", 5);
  EXPECT_EQ(host->sent.back(), "$IPNX;Y;;5;PM");
  EXPECT_EQ(host->depth, 0);
}

TEST_F(DataLayer, SearchWithoutHitsEmptiesTheListMalformedReplyDropsIt) {
  host->replies["$IPNA;B;;1;PM"] =
      "     1 1 Eins                 01.01.20\r\n     2 1 Zwei                 01.01.20\r\n";
  // Each round first fills the list with two hits, so a nothing from GetPatientNext afterwards
  // shows that the search without hits emptied it.
  for (const char* noHits : {"ENoMatch", "x"}) {
    ASSERT_TRUE(data.GetPatientFirst("A", "B"));
    host->replies["$IPNC;D;;1;PM"] = noHits;
    EXPECT_EQ(data.GetPatientFirst("C", "D"), nullptr) << "not the previous search's hit 2";
    EXPECT_EQ(data.GetPatientNext(), nullptr) << noHits;
  }

  struct {
    const char* reply;
    int error;
  } malformed[] = {
      {"     1 1 Eins                 01.01.20", 5},       // no CR LF
      {"     1 1 Eins\r\n", 5},                            // shorter than 17
      {"     x 1 Eins                 01.01.20\r\n", 13},  // not a number
      {"     1 1 Eins                 31.02.20\r\n", 13},  // no such date
  };
  // A malformed reply raises its error and also drops the list of the previous search, so
  // GetPatientNext afterwards returns nothing instead of hit 2.
  for (const auto& m : malformed) {
    ASSERT_TRUE(data.GetPatientFirst("A", "B"));
    host->replies["$IPNE;F;;1;PM"] = m.reply;
    EXPECT_EQ(ErrorOf([&] { data.GetPatientFirst("E", "F"); }), m.error) << m.reply;
    EXPECT_EQ(data.GetPatientNext(), nullptr) << "list dropped: " << m.reply;
  }
  EXPECT_EQ(host->depth, 0);
}

TEST_F(DataLayer, PracticeNumberRange) {
  // The bounds checked are 0 and 9, which raise 101, and 8, which is accepted and read back.
  EXPECT_EQ(ErrorOf([&] { data.SetPraxisId(0); }), 101);
  EXPECT_EQ(ErrorOf([&] { data.SetPraxisId(9); }), 101);
  data.SetPraxisId(8);
  EXPECT_EQ(data.PraxisId(), 8);
}

}  // namespace
}  // namespace bridge
