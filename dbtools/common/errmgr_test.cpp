// The error of the process: ErrorIn taking the caught exception, passing it on or stopping it,
// the copy of SaveError and RestoreError, and the retry prompt.

#include "dbtools/common/errmgr.h"

#include <gtest/gtest.h>

#include "dbtools/common/errmgr_test_fixture.h"

namespace {

using namespace errmgr::testing;

// With no exception being handled and no current error, ErrorIn has nothing to take, so it reports
// kErrLost: for -2147216306 the report shows Hex 8004144E and the offset 5198 (Hex 144E) from the
// object error base.
TEST_F(ErrMgrTest, LostErrorIsReportedAs8004144E) {
  errmgr::ErrorIn("frmMain.Form_Load", {}, errmgr::errMarkHandled);
  const std::string report = errmgr::ErrorReport();
  EXPECT_NE(
      report.find("  Nummer       : -2147216306 (Hex 8004144E)  = vbObjErr + 5198 (Hex 144E) \r\n"),
      std::string::npos)
      << report;
  EXPECT_NE(report.find("  Beschreibung : ErrorIn: Fehlerinformation ging verloren!!\r\n"),
            std::string::npos);
  EXPECT_EQ(errmgr::Err().number, errmgr::kErrLost);
}

TEST_F(ErrMgrTest, ErrorPassedOnKeepsNumberSourceAndTexts) {
  try {
    try {
      AppError e(1309, "weg", "clsBinder");
      e.helpFile = "kalivo.hlp";
      e.helpContext = "12";
      e.line = 7;
      throw e;
    } catch (...) {
      errmgr::ErrorIn("clsBinder.GetTest(index)", {std::int16_t{0}},
                      errmgr::errReraise | errmgr::errMarkHandled);
    }
    FAIL() << "ErrorIn with errReraise must throw";
  } catch (const AppError& e) {
    EXPECT_EQ(e.number, 1309);
    EXPECT_EQ(e.description, "weg");
    EXPECT_EQ(e.source, "shmErrMgr.ErrorIn");
    EXPECT_EQ(e.helpFile, "kalivo.hlp");
    EXPECT_EQ(e.helpContext, "12");
    EXPECT_EQ(e.line, 0);  // the caller's line is its own
    // errReraise leaves the report open so that the caller's handler can add its own call-stack
    // line to it.
    EXPECT_TRUE(errmgr::ReportInProgress());
  }
}

// Message 101 maps to kUserErrorFirst, so ErrorIn records the error but builds no report. Message
// 100 falls one below the range and does get a report.
TEST_F(ErrMgrTest, UserErrorRangeBuildsNoReport) {
  try {
    // "[p1]" is replaced by the first value, which gives the description checked below.
    errmgr::RaiseUserError(101, "Bitte [p1] prüfen", {"die Datenbank"});
  } catch (...) {
    errmgr::ErrorIn("frmMain.Form_Load", {}, errmgr::errMarkHandled);
  }
  EXPECT_EQ(errmgr::ErrorReport(), "");
  EXPECT_EQ(errmgr::Err().number, runtime::kObjectErrorBase + 4197);
  EXPECT_EQ(errmgr::Err().description, "Bitte die Datenbank prüfen");
  EXPECT_EQ(errmgr::Err().source, "ErrMgr");

  try {
    errmgr::RaiseUserError(100, "unter dem Bereich");
  } catch (...) {
    errmgr::ErrorIn("frmMain.Form_Load", {}, errmgr::errMarkHandled);
  }
  // 80041064 is the object error base plus 4096 + 100, that is plus 4196 (Hex 1064).
  EXPECT_NE(errmgr::ErrorReport().find("(Hex 80041064)"), std::string::npos);
  EXPECT_TRUE(errmgr::IsUserError(runtime::kObjectErrorBase + 5197));
  EXPECT_FALSE(errmgr::IsUserError(runtime::kObjectErrorBase + 5198));
}

TEST_F(ErrMgrTest, OtherExceptionsBecomeAppErrors) {
  try {
    throw std::runtime_error("kaputt");
  } catch (...) {
    errmgr::ErrorIn("m.P", {}, errmgr::errMarkHandled);
  }
  EXPECT_EQ(errmgr::Err().number, 51);
  EXPECT_EQ(errmgr::Err().description, "kaputt");
}

// SaveError copies error 91 before the cleanup. The cleanup's own error replaces Err() for a
// moment, and RestoreError brings 91 back so that the report shows it.
TEST_F(ErrMgrTest, CleanupBetweenSaveAndRestoreDoesNotReplaceTheError) {
  try {
    throw AppError(91);
  } catch (...) {
    errmgr::SaveError();
    try {
      throw AppError(5, "Fehler beim Aufräumen");
    } catch (const AppError&) {
      errmgr::CaptureCurrentException();  // the cleanup's error becomes Err() for a moment
    }
    errmgr::RestoreError();
    EXPECT_EQ(errmgr::Err().number, 91);
    errmgr::ErrorIn("frmMain.cmdRunTest_Click", {}, errmgr::errMarkHandled);
  }
  EXPECT_NE(errmgr::ErrorReport().find("  Nummer       : 91 "), std::string::npos);
}

TEST_F(ErrMgrTest, SaveRestoreAndClear) {
  errmgr::SaveError();  // no error: nothing kept
  errmgr::RestoreError();
  EXPECT_EQ(errmgr::Err().number, 0);

  AppError e(57, "E/A", "src");
  e.helpFile = "h";
  e.line = 3;
  errmgr::Err() = e;
  errmgr::SaveError();
  errmgr::Err() = AppError(6);
  // The first copy (57) stays; a second SaveError never replaces a held copy.
  errmgr::SaveError();  // a copy is held: not replaced
  errmgr::RestoreError();
  EXPECT_EQ(errmgr::Err().number, 57);
  EXPECT_EQ(errmgr::Err().helpFile, "h");
  EXPECT_EQ(errmgr::Err().helpContext, "");
  // ClearError drops the copy, so the last RestoreError leaves error 6 in place.
  errmgr::ClearError();
  errmgr::Err() = AppError(6);
  errmgr::RestoreError();  // nothing held any more
  EXPECT_EQ(errmgr::Err().number, 6);
}

// A user error passed on through Inner starts no report, while error 5 starts one that stays open
// after it is thrown again.
TEST_F(ErrMgrTest, ReportStaysInProgressWhileTheErrorIsPassedOn) {
  EXPECT_THROW(Inner("m.Inner", {}, [] { errmgr::RaiseUserError(200, "Benutzerfehler"); }),
               AppError);
  EXPECT_FALSE(errmgr::ReportInProgress());  // a user error gets no report
  EXPECT_EQ(errmgr::ErrorReport(), "");
  EXPECT_THROW(Inner("m.Inner", {}, [] { throw AppError(5); }), AppError);
  EXPECT_TRUE(errmgr::ReportInProgress());
  EXPECT_NE(errmgr::ErrorReport().find("Call Stack: m.Inner"), std::string::npos);
}

TEST_F(ErrMgrTest, StopOnErrorIsOffInTheDeliveredTools) {
  static_assert(!errmgr::kStopOnErrorEnabled);
  try {
    throw AppError(5);
  } catch (...) {
    EXPECT_FALSE(errmgr::StopOnError());
  }
  // With the switch off, no dialog is recorded at all.
  EXPECT_TRUE(dialogs_.calls().empty());
}

// The queued answers are used in order. Yes gives true; Cancel gives false and, as the test
// expects, leaves Err() with help file "NoStop", after which the third call shows no box.
TEST_F(ErrMgrTest, StopOnErrorPromptWhenSwitchedOn) {
  dialogs_.QueueMsgBox(platform::mrYes);
  dialogs_.QueueMsgBox(platform::mrCancel);
  try {
    throw AppError(5, "kaputt");
  } catch (...) {
    EXPECT_TRUE(errmgr::detail::StopOnErrorWith(true));
    EXPECT_FALSE(errmgr::detail::StopOnErrorWith(true));  // Cancel: no further stops
    EXPECT_FALSE(errmgr::detail::StopOnErrorWith(true));
    EXPECT_EQ(errmgr::Err().helpFile, "NoStop");
  }
  ASSERT_EQ(dialogs_.calls().size(), 2u);
  EXPECT_EQ(dialogs_.calls()[0].caption, "Stopped on Error");
  EXPECT_EQ(dialogs_.calls()[0].style, platform::mbYesNoCancel | platform::mbCritical);
  EXPECT_EQ(dialogs_.calls()[0].text,
            "Error: kaputt\r\nWeiter im Einzelschrittmodus ?\r\nJA=Nochmal versuchen, NEIN=zum "
            "Aufrufer eine Ebene höher, ABBRECHEN=keine weiteren Stops");

  // A user error never prompts, so the number of boxes stays at two.
  try {
    errmgr::RaiseUserError(300, "Benutzer");
  } catch (...) {
    EXPECT_FALSE(errmgr::detail::StopOnErrorWith(true));
  }
  EXPECT_EQ(dialogs_.calls().size(), 2u);
}

}  // namespace
