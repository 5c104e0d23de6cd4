/*
 * Checks the host's command answers against a fixed patient list. One test plays a whole
 * conversation through Answer, where each step depends on the current patient the earlier steps
 * left. Another checks SearchLine's columns and date separators, and the last checks that
 * malformed patient files raise errors whose text names the fault.
 */
#include "tools/hostsim/host_commands.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace hostsim {
namespace {

// Patient 1234 exists in two practices, so loads with and without a practice differ. The "#ptd4"
// of 815 is not in dd.mm.yyyy form, so it shows the zero date in search lines.
constexpr const char* kData = R"({
  "current": {"patient": 4711, "praxis": 2},
  "patients": [
    {"pnr": 4711, "prx": 2, "fields": {"#ptn": "von Berg", "#ptv": "Dr. Anna",
                                       "#ptd4": "07.03.1955", "#pot": "München"}},
    {"pnr": 1234, "prx": 1, "fields": {"#ptn": "Müller", "#ptv": "Jürgen", "#ptd4": "24.12.2003"}},
    {"pnr": 1234, "prx": 2, "fields": {"#ptn": "MEIER", "#ptv": "Anna", "#ptd4": "01.01.1899"}},
    {"pnr": 815, "prx": 1, "fields": {"#ptn": "Meierhofer", "#ptv": "Annabell", "#ptd4": "1.1.87"}}
  ]})";

TEST(HostCommandsTest, AnswersTheBridgeVocabulary) {
  HostState state(ParsePatientData(kData));
  struct Step {
    const char* command;
    std::optional<std::string> reply;
  };
  // One conversation: each step sees the current patient the steps before it left.
  const Step steps[] = {
      {"#pnr", "4711"},
      {"#prx", "2"},
      {"#ptn", "von Berg"},
      {"#pot", "München"},
      {"#tel", ""},  // a field the patient lacks
      {"$PLD1234-1", "OK"},
      {"#ptn", "Müller"},
      {"#prx", "1"},
      {"$PLD1234-2", "OK"},
      {"#ptn", "MEIER"},
      {"$PLD", "OK"},  // alone: keeps the current patient
      {"#pnr", "1234"},
      {"$PLD815", "OK"},  // without practice: the patient's own
      {"#prx", "1"},
      {"$PLD999-1", "ENoPatient"},
      {"$PLD4711-1", "ENoPatient"},
      {"$PLDx", "ENoPatient"},
      {"#pnr", "815"},  // a failed load changes nothing
      {"$LCK", "OK"},
      {"$END", std::nullopt},
      {"$IPNmeier;ann;;2;PM", "  1234 2 MEIER, Anna 01.01-99\r\n"},
      {"$IPNmeier;ANN;;;PM",
       "  1234 2 MEIER, Anna 01.01-99\r\n   815 1 Meierhofer, Annabell 00.00.00\r\n"},
      {"$IPNmüller;;;;PM", "  1234 1 Müller, Jürgen 24.12/03\r\n"},
      {"$IPNBerg;Anna;;1;PM", "ENoMatch"},
      {"$IPNnobody;;;;PM", "ENoMatch"},
      {"XYZ", "EUnknownCmd"},
  };
  // Streaming the command into the failure message names the step that failed.
  for (const Step& step : steps) EXPECT_EQ(Answer(state, step.command), step.reply) << step.command;

  // Set only after the conversation, so the earlier "$LCK" step still gets "OK".
  state.lockBusy = true;
  EXPECT_EQ(Answer(state, "$LCK"), "EAccessLCK");
}

TEST(HostCommandsTest, SearchLinesFollowTheColumnsTheBridgeReads) {
  Patient p;
  p.pnr = 4711;
  p.prx = 2;
  p.fields = {{"#ptn", "von Berg"}, {"#ptv", "Dr. Anna"}, {"#ptd4", "07.03.1955"}};
  std::string line = SearchLine(p);
  // ASSERT stops the test here, so the column checks below never index a line of the wrong shape.
  ASSERT_EQ(line, "  4711 2 von Berg, Dr. Anna 07.03.55\r\n");
  std::string body = line.substr(0, line.size() - 2);
  EXPECT_EQ(body.substr(0, 6), "  4711");
  // Column 7 holds the practice digit: six columns for the number, one blank, then the digit.
  EXPECT_EQ(body[7], '2');
  EXPECT_EQ(body.substr(body.size() - 8), "07.03.55");

  const std::pair<const char*, const char*> dates[] = {
      {"07.03.2015", "07.03/15"}, {"07.03.1815", "07.03-15"}, {"07.03.1715", "00.00.00"},
      {"7.3.1955", "00.00.00"},   {"", "00.00.00"},
  };
  // size - 10 skips the CR LF and lands on the 8-character date. For 1715 no separator exists, and
  // "7.3.1955" is not 10 characters long, so both keep the zero date.
  for (auto [d4, shown] : dates) {
    p.fields["#ptd4"] = d4;
    std::string l = SearchLine(p);
    EXPECT_EQ(l.substr(l.size() - 10, 8), shown) << d4;
  }
}

TEST(HostCommandsTest, PatientFileErrorsNameTheFault) {
  const std::pair<const char*, const char*> cases[] = {
      {"{", "kein gültiges JSON"},
      {"[]", "oberste Element"},
      {R"({"patients": 3})", "\"patients\" muss eine Liste sein"},
      {R"({"patients": [{"pnr": 0, "prx": 1}]})", "\"pnr\" muss eine ganze Zahl von 1"},
      {R"({"patients": [{"pnr": 5, "prx": 10}]})", "\"prx\" muss eine ganze Zahl von 1 bis 9"},
      {R"({"patients": [{"pnr": 5.5, "prx": 1}]})", "\"pnr\""},
      {R"({"patients": [{"pnr": 5, "prx": 1, "fields": {"#ptn": 3}}]})", "\"#ptn\" muss ein Text"},
      {R"({"patients": [{"pnr": 5, "prx": 1}, {"pnr": 5, "prx": 1}]})", "doppelt"},
  };
  // Each malformed text must throw, and the message must contain the given part. "5.5" fails the
  // whole-number check even though it lies in range.
  for (auto [json, message] : cases) {
    try {
      ParsePatientData(json);
      ADD_FAILURE() << "accepted: " << json;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
  // A missing file fails when it is opened, before any parsing.
  EXPECT_THROW(LoadPatientData("/nonexistent/patients.json"), std::runtime_error);
}

}  // namespace
}  // namespace hostsim
