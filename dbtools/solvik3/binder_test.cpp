/*
 * Compares the binder's thirty checks against a hand-written table: class, name, repair prompt
 * kind, marker interfaces and version rule. It also covers the out-of-range index error, the
 * result texts, and the flag and tick rules. Each test builds its own binder, mostly with the
 * default reference. The fixture resets the error manager before and after each test, so errors
 * recorded in one test cannot show up in another test's report.
 */
#include "dbtools/solvik3/binder.h"

#include <gtest/gtest.h>

#include <functional>

#include "dbtools/common/errmgr.h"
#include "dbtools/solvik3/checks/allow_zero_length.h"
#include "dbtools/solvik3/checks/appointment_history.h"
#include "dbtools/solvik3/checks/appt_out_of_range.h"
#include "dbtools/solvik3/checks/appt_overlappings.h"
#include "dbtools/solvik3/checks/assistant_wrong.h"
#include "dbtools/solvik3/checks/broken_chains.h"
#include "dbtools/solvik3/checks/double_performance_time.h"
#include "dbtools/solvik3/checks/duplicate_appt_nrs.h"
#include "dbtools/solvik3/checks/duplicate_bde_buchung_ids.h"
#include "dbtools/solvik3/checks/duplicate_journal_ids.h"
#include "dbtools/solvik3/checks/fixed_char.h"
#include "dbtools/solvik3/checks/holidays.h"
#include "dbtools/solvik3/checks/invalid_rooms.h"
#include "dbtools/solvik3/checks/nullable.h"
#include "dbtools/solvik3/checks/orphan_holidays.h"
#include "dbtools/solvik3/checks/orphaned_appointment.h"
#include "dbtools/solvik3/checks/patient_minus_ten.h"
#include "dbtools/solvik3/checks/physician_bigger_max.h"
#include "dbtools/solvik3/checks/physician_bigger_max_prio2.h"
#include "dbtools/solvik3/checks/physician_bigger_max_tt.h"
#include "dbtools/solvik3/checks/physician_smaller_null.h"
#include "dbtools/solvik3/checks/physician_timetables.h"
#include "dbtools/solvik3/checks/report_general.h"
#include "dbtools/solvik3/checks/stafftime_closings.h"
#include "dbtools/solvik3/checks/stafftime_orphans.h"
#include "dbtools/solvik3/checks/strange_appts.h"
#include "dbtools/solvik3/checks/structure.h"
#include "dbtools/solvik3/checks/wrong_patient.h"
#include "dbtools/solvik3/checks/wrong_seeds.h"
#include "dbtools/solvik3/checks/wrong_status.h"
#include "dbtools/solvik3/testing/check_fixtures.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/app_error.h"

namespace solvik3 {
namespace {

// Version rules of the catalogue. The structure check applies where a schema reference for the
// version exists, which depends on the reference file; it is left out of the version table.
enum class Versions { From15, From29, From30, From32To35, Always, Reference };

// Each rule stops before 60. From15 accepts 15 to 59, and From32To35 includes both ends. Reference
// is never asked, because the loop skips that entry. The final return covers enum values outside
// the switch.
bool Usable(Versions rule, std::int32_t v) {
  switch (rule) {
    case Versions::From15: return v >= 15 && v < 60;
    case Versions::From29: return v >= 29 && v < 60;
    case Versions::From30: return v >= 30 && v < 60;
    case Versions::From32To35: return v >= 32 && v <= 35;
    case Versions::Always: return true;
    case Versions::Reference: return false;
  }
  return false;
}

template <class T>
bool Is(const ISolvikTest& t) {
  // True when the check's dynamic type is T or a class derived from T.
  return dynamic_cast<const T*>(&t) != nullptr;
}

// How the main window asks before a repair: not at all (no repair), or with the critical icon
// when the prompt says " KRITISCH".
enum class Prompt { None, Plain, Critical };

// className is used only in the trace message. The class itself is identified through isClass, and
// internalOnly and jetOnly are compared with the marker interfaces.
struct Entry {
  std::function<bool(const ISolvikTest&)> isClass;
  const char* className;
  const char* name;
  Versions versions;
  Prompt prompt;
  bool internalOnly;
  bool jetOnly;
};

// Kept in the same order as the binder's factory table, so kCatalogue[i-1] describes GetTest(i).
const Entry kCatalogue[] = {
    {Is<clsTestReportGeneral>, "clsTestReportGeneral", "Allgemeiner Kurzreport", Versions::From15,
     Prompt::None, false, false},
    {Is<clsTestStructure>, "clsTestStructure", "Strukturprüfung Tabellen/Indexe",
     Versions::Reference, Prompt::None, false, false},
    {Is<clsTestNullable>, "clsTestNullable", "Textfeld unerwartet NULLable", Versions::From15,
     Prompt::Plain, false, false},
    {Is<clsTestDoublePerformanceTime>, "clsTestDoublePerformanceTime",
     "Doppelte LeistungsZeit-Definitionen", Versions::From15, Prompt::Critical, false, false},
    {Is<clsTestPhysicianSmallerNull>, "clsTestPhysicianSmallerNull", "Behandlerindex < 0 ",
     Versions::From15, Prompt::None, false, false},
    {Is<clsTestPhysicianBiggerMax>, "clsTestPhysicianBiggerMax", "Behandlerindex > MAX (Termine)",
     Versions::From15, Prompt::Critical, false, false},
    {Is<clsTestPhysicianBiggerMaxPrio2>, "clsTestPhysicianBiggerMaxPrio2",
     "Behandlerindex > MAX (Prio2)", Versions::From29, Prompt::Plain, false, false},
    {Is<clsTestPhysicianBiggerMaxTT>, "clsTestPhysicianBiggerMaxTT",
     "Behandlerindex > MAX (Leistungszeiten)", Versions::From15, Prompt::Critical, false, false},
    {Is<clsTestInvalidRooms>, "clsTestInvalidRooms", "Zimmer < 0 oder > MAX", Versions::From15,
     Prompt::Critical, false, false},
    {Is<clsTestApptOutOfRange>, "clsTestApptOutOfRange", "Termine außerhalb der Rahmenzeit",
     Versions::From15, Prompt::Critical, false, false},
    {Is<clsTestApptOverlappings>, "clsTestApptOverlappings", "Terminüberlappungen im selben Raum",
     Versions::From15, Prompt::None, false, false},
    {Is<clsTestAssistantWrong>, "clsTestAssistantWrong", "Ungültige Assistenzeinträge",
     Versions::From30, Prompt::Critical, false, false},
    {Is<clsTestHolidays>, "clsTestHolidays", "Mehrfachgezählte Urlaube/I/K-Tage", Versions::From15,
     Prompt::Plain, false, false},
    {Is<clsTestOrphanHolidays>, "clsTestOrphanHolidays", "Verwaiste Mitarbeiter-Urlaube",
     Versions::From15, Prompt::Plain, false, false},
    {Is<clsTestPhysicianTimetables>, "clsTestPhysicianTimetables",
     "Ungültige Behandler in Zeittabellen", Versions::From15, Prompt::Critical, false, false},
    {Is<clsTestBrokenChains>, "clsTestBrokenChains",
     "Unvollständige Kettendefinitionen/Terminketten", Versions::From15, Prompt::None, false,
     false},
    {Is<clsTestAppointmentHistory>, "clsTestAppointmentHistory",
     "Termine in extremer Zukunft/Vergangenheit", Versions::From15, Prompt::None, false, false},
    {Is<clsTestPatientMinusTen>, "clsTestPatientMinusTen", "Interner Patient -10", Versions::From15,
     Prompt::Plain, false, false},
    {Is<clsTestWrongPatient>, "clsTestWrongPatient", "Falsche Patientennamen-Zuordnungen",
     Versions::From15, Prompt::None, true, false},
    {Is<clsTestOrphanedAppointment>, "clsTestOrphanedAppointment",
     "Interne DB: Termine nichtexistierender Patienten", Versions::From15, Prompt::None, true,
     false},
    {Is<clsTestFixedChar>, "clsTestFixedChar", "Access DB: Fixed Characters statt VarChars",
     Versions::Always, Prompt::None, false, true},
    {Is<clsTestAllowZeroLength>, "clsTestAllowZeroLength",
     "Access DB: Fehler 'Leere Zeichenfolge nicht erlaubt'", Versions::Always, Prompt::Plain, false,
     true},
    {Is<clsTestWrongSeeds>, "clsTestWrongSeeds", "Access DB: Ungültige Autoincrement-Seeds'",
     Versions::Always, Prompt::Plain, false, true},
    {Is<clsTestDuplicateApptNrs>, "clsTestDuplicateApptNrs",
     "Doppelte Terminnummern/Schlüsselverletzung", Versions::From15, Prompt::Critical, false,
     false},
    {Is<clsTestDuplicateJournalIDs>, "clsTestDuplicateJournalIDs",
     "Doppelte Journal-ID's/Schlüsselverletzung", Versions::From15, Prompt::Critical, false, false},
    {Is<clsTestDuplicateBDEBuchungIDs>, "clsTestDuplicateBDEBuchungIDs",
     "Doppelte BDEBuchung-ID's/Schlüsselverletzung", Versions::From15, Prompt::Critical, false,
     false},
    {Is<clsTestStrangeAppts>, "clsTestStrangeAppts", "Termine mit ungültigen/seltsamen Daten",
     Versions::From30, Prompt::Critical, false, false},
    {Is<clsTestStafftimeOrphans>, "clsTestStafftimeOrphans", "Stafftime: Verwaiste Einträge",
     Versions::From32To35, Prompt::Plain, false, false},
    {Is<clsTestStafftimeClosings>, "clsTestStafftimeClosings",
     "Stafftime: Inkonsistente Abschlüsse", Versions::From32To35, Prompt::Critical, false, false},
    {Is<clsTestWrongStatus>, "clsTestWrongStatus", "Inkonsistente Wartestatuseinträge (MB#5401)",
     Versions::Always, Prompt::Plain, false, false},
};

// The checks that read the schema reference are not asked for their versions with it.
const std::string kDefaultReference;

// Each value sits on one side of a rule's boundary: 14/15, 28/29, 29/30, 31/32, 35/36 and 59/60.
// -1 is the version the harness reports for an empty praxis table.
const std::int32_t kVersions[] = {-1, 14, 15, 28, 29, 30, 31, 32, 35, 36, 59, 60};

class BinderTest : public ::testing::Test {
 protected:
  // The state is reset on both sides so that ErrorReport() only reflects errors raised in the
  // current test.
  void SetUp() override { errmgr::ResetState(); }
  void TearDown() override { errmgr::ResetState(); }
};

TEST_F(BinderTest, CatalogueOrderNamesVersionsAndMarks) {
  clsTESTBINDER binder(kDefaultReference);
  ASSERT_EQ(binder.CountTests(), 30);
  for (std::int16_t i = 1; i <= 30; ++i) {
    const Entry& e = kCatalogue[i - 1];
    // The reference stays owned by the binder and is valid only as long as the binder lives.
    ISolvikTest& t = binder.GetTest(i);
    SCOPED_TRACE(std::to_string(i) + " " + e.className);
    EXPECT_TRUE(e.isClass(t));
    EXPECT_EQ(t.Name(), e.name);
    EXPECT_FALSE(t.Description().empty());
    const auto* repairable = dynamic_cast<IRepairable*>(&t);
    // ASSERT rather than EXPECT, so repairable is only dereferenced below when the table says the
    // check can be repaired.
    ASSERT_EQ(repairable != nullptr, e.prompt != Prompt::None);
    if (repairable) {
      const std::string prompt = repairable->GetRepairQuestionPrompt();
      EXPECT_FALSE(prompt.empty());
      // A critical prompt differs from a plain one only by the substring " KRITISCH", leading
      // space included.
      EXPECT_EQ(prompt.find(" KRITISCH") != std::string::npos, e.prompt == Prompt::Critical)
          << prompt;
    }
    EXPECT_EQ(dynamic_cast<IOnlyForInternalDb*>(&t) != nullptr, e.internalOnly);
    EXPECT_EQ(dynamic_cast<IJetSpecific*>(&t) != nullptr, e.jetOnly);
    // The structure check's versions depend on the reference file, so it is tested separately.
    if (e.versions == Versions::Reference) continue;
    for (std::int32_t v : kVersions)
      EXPECT_EQ(t.UsableForDBVersion(v), Usable(e.versions, v)) << "v=" << v;
  }
  // The same address from two calls shows that GetTest does not build a new check on each call.
  EXPECT_EQ(&binder.GetTest(7), &binder.GetTest(7));  // created once, handed out by index
}

TEST_F(BinderTest, TheStructureCheckAsksTheReferenceGivenAtConstruction) {
  schema_test::ProbeDatabase p;
  // The reference only covers version 35, so the structure check must accept 35 and refuse 34.
  p.BuildReference();  // for version 35
  clsTESTBINDER binder(p.refPath);
  ISolvikTest& structure = binder.GetTest(2);
  ASSERT_TRUE(Is<clsTestStructure>(structure));
  EXPECT_TRUE(structure.UsableForDBVersion(35));
  EXPECT_FALSE(structure.UsableForDBVersion(34));
  clsTESTBINDER elsewhere((p.h.Folder() / "fehlt.refdb").string());
  // Constructing with a missing file does not throw. The error only appears once a version is
  // asked for, so the reference is read then, not at construction.
  EXPECT_THROW(elsewhere.GetTest(2).UsableForDBVersion(35), runtime::AppError);
}

TEST_F(BinderTest, AppointmentChecksAreFineOnAnEmptyDatabase) {
  clsTESTBINDER binder(kDefaultReference);
  testing::CheckHarness h;
  // Ten checks are run through the same harness. Each run rewrites the report, so ReportLines only
  // shows the current check's output.
  for (std::int16_t index : {4, 10, 11, 17, 18, 19, 20, 24, 27, 30}) {
    ISolvikTest& t = binder.GetTest(index);
    EXPECT_EQ(h.Run(t), trOk) << t.Name();
    // Only the waiting-status check writes its (empty) listing in any case.
    EXPECT_EQ(h.ReportLines(),
              Is<clsTestWrongStatus>(t) ? std::vector<std::string>{""} : std::vector<std::string>{})
        << t.Name();
  }
}

TEST_F(BinderTest, IndexOutOfRangeIsError1309) {
  clsTESTBINDER binder(kDefaultReference);
  // 0 and 31 sit just outside the range, and -1 covers negative indices.
  for (std::int16_t index : {std::int16_t{0}, std::int16_t{31}, std::int16_t{-1}}) {
    // Reset inside the loop so that the report searched below holds only this iteration's error.
    errmgr::ResetState();
    try {
      binder.GetTest(index);
      FAIL() << "index " << index << " must raise";
    } catch (const runtime::AppError& e) {
      EXPECT_EQ(e.number, kErrTestIndex);
      EXPECT_EQ(e.description, "clsTESTBINDER.GetTest(" + std::to_string(index) +
                                   ") => Index außerhalb des gültigen Bereichs, Testindexe liegen "
                                   "zwischen 1 und 30");
      // The rethrown error carries the error manager's source rather than GetTest's.
      EXPECT_EQ(e.source, "shmErrMgr.ErrorIn");
    }
    EXPECT_NE(errmgr::ErrorReport().find(
                  "  Call Stack: clsBinder.GetTest(index=" + std::to_string(index) + ") "),
              std::string::npos);
  }
  // After three failed lookups, the binder still hands out its last check unchanged.
  EXPECT_TRUE(Is<clsTestWrongStatus>(binder.GetTest(30)));
}

TEST_F(BinderTest, ResultTexts) {
  clsTESTBINDER binder(kDefaultReference);
  const std::pair<std::int32_t, const char*> cases[] = {{trNotImplemented, "NOT IMPLEMENTED"},
                                                        {trNotDone, "NOT DONE"},
                                                        {trOk, "OK"},
                                                        {trWarning, "WARNING"},
                                                        {trSevere, "SEVERE"},
                                                        {trError, "ERROR OCCURRED"},
                                                        {20, "!! UNKNOWN RESULT !!"},
                                                        {-1, "!! UNKNOWN RESULT !!"}};
  for (const auto& [level, text] : cases) EXPECT_EQ(binder.TestResultStr(level), text) << level;
}

TEST_F(BinderTest, FlagsAndInitialTicks) {
  clsTESTBINDER binder(kDefaultReference);
  // Starts with "SQLite", which the base AppliesToEngine accepts.
  const char* const jet = "SQLite";                   // the file database or its ODBC stand-in
  const char* const server = "Microsoft SQL Server";  // a server database
  const char* const postgres = "PostgreSQL";
  struct Case {
    std::int16_t index;
    std::int32_t version;
    bool internalPats;
    const char* dbmsName;
    const char* flags;
    bool ticked;
  };
  // At version -1 the report check (From15) is unusable and unticked, while the Always checks 21
  // to 23 and 30 stay usable. Checks 28 and 29 accept 35 but not 36, and check 27 accepts 36 but
  // not 60. Index 23 is expected ticked on PostgreSQL while 21 and 22 are not, so its engine
  // answer differs from the base prefix rule.
  const Case cases[] = {
      {1, -1, true, jet, "[!DB(-1)]", false},
      {21, -1, true, jet, "[A]", true},
      {22, -1, true, jet, "[A]", true},
      {23, -1, true, jet, "[A]", true},
      {30, -1, true, jet, "", true},
      {21, 35, true, server, "[A]", false},
      {22, 35, true, server, "[A]", false},
      {23, 35, true, server, "[A]", false},
      {30, 35, true, server, "", true},
      {28, 35, true, jet, "", true},
      {21, 35, true, postgres, "[A]", false},
      {22, 35, true, postgres, "[A]", false},
      {23, 35, true, postgres, "[A]", true},
      {29, 35, true, jet, "", true},
      {28, 36, true, jet, "[!DB(36)]", false},
      {29, 36, true, jet, "[!DB(36)]", false},
      {27, 36, true, jet, "", true},
      {27, 60, true, jet, "[!DB(60)]", false},
      {19, 35, false, jet, "[I]", false},
      {19, 35, true, jet, "[I]", true},
      {20, 60, true, jet, "[I][!DB(60)]", false},
  };
  // Each row checks FlagsText and InitiallyTicked against the same check and version.
  for (const auto& c : cases) {
    const ISolvikTest& t = binder.GetTest(c.index);
    SCOPED_TRACE(std::to_string(c.index) + " v=" + std::to_string(c.version));
    EXPECT_EQ(FlagsText(t, c.version), c.flags);
    EXPECT_EQ(InitiallyTicked(t, c.version, c.internalPats, c.dbmsName), c.ticked);
  }
}

TEST_F(BinderTest, InitialTickReadsTheEnvironment) {
  // Version 35 on a Jet connection: check 21 stays ticked whatever the internal-patients setting.
  testing::CheckHarness h(35);  // a Jet connection on a fixture database
  clsTESTBINDER binder(kDefaultReference);
  h.env().blInternalPats = false;
  EXPECT_TRUE(InitiallyTicked(binder.GetTest(21), h.env()));
  // Check 19 is internal-only, so blInternalPats alone decides its tick at a usable version.
  EXPECT_FALSE(InitiallyTicked(binder.GetTest(19), h.env()));
  h.env().blInternalPats = true;
  EXPECT_TRUE(InitiallyTicked(binder.GetTest(19), h.env()));
  // Version -1 turns the tick off again through the version rule, even with internal patients
  // present.
  h.env().nDBVersion = -1;
  EXPECT_FALSE(InitiallyTicked(binder.GetTest(19), h.env()));
}

}  // namespace
}  // namespace solvik3
