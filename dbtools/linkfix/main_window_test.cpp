// The start routine, the window model as a user drives it, its console form and the command
// line, on small databases of the database builder with recording dialogs.

#include "dbtools/linkfix/main_window.h"

#include "db/ado.h"
#include "dbtools/common/msgbox_ex.h"
#include "dbtools/linkfix/command_line.h"
#include "dbtools/linkfix/console_view.h"
#include "dbtools/linkfix/startup.h"
#include "dbtools/linkfix/test_fixture.h"
#include "platform/console/console_dialogs.h"
#include "platform/testing/sqlite_odbc_driver.h"
#include "runtime/app_error.h"

namespace linkfix {
namespace {

using runtime::Variant;
using testing::LinkfixTest;
namespace fs = std::filesystem;

// Matches kHintIntro word for word; the hint checks below compare whole texts.
constexpr const char* kIntro =
    "Dieses Programm korrigiert Pelisto-Dokumenten-URLs, welche ab KV 3.8 den Leistungen "
    "zugeordnet "
    "werden konnten. Diese URLs müssen für den KV 4.0 und höher intern korrigiert und einem "
    "bestimmten Pelisto-Serversystem zugeordnet werden, um mit zukünftigen Pelisto-Versionen ab "
    "v1.1 "
    "zusammenarbeiten zu können.";

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// --- start ---------------------------------------------------------------------------------------

TEST_F(LinkfixTest, SetupTracingWritesTheStartLineAndSavesErrorReportsOfBoxesToTheTrace) {
  EXPECT_TRUE(
      Has(Trace(), "[0] KVDBUTIL modMain.SetupTracing: ORV KALIVO Pelisto URL Korrektur, Version "))
      << Trace();
  // MsgBoxEx called inside a catch block finds the active AppError and writes its report to the
  // trace before showing the box.
  try {
    throw runtime::AppError(5, "Testfehler", "Test");
  } catch (...) {
    msgbox_ex::MsgBoxEx("Meldung");
  }
  EXPECT_TRUE(Has(Trace(), "L O G E V E N T (from Msgbox)")) << Trace();
  EXPECT_TRUE(Has(Trace(), "Beschreibung : Testfehler")) << Trace();
}

TEST_F(LinkfixTest, StartDecidesBetweenMessageAndWindow) {
  // One start scenario: how the database is built, the expected result, and the one box and trace
  // line that should follow.
  struct Case {
    const char* name;
    std::function<void(LinkfixTest&)> setup;
    StartResult result;
    int icon;               // of the one box shown; -1 for no box
    const char* box;        // part of its text
    const char* traceLine;  // part of the trace
  };
  // Cases run in order: a version that is too old, a database without praxis data, no links, links
  // with nothing to correct, a correctable link, no database at all, and a missing links table.
  const Case cases[] = {
      {"version 32", [](LinkfixTest& t) { t.MakeDb(32); }, StartResult::VersionTooOld,
       platform::mbExclamation,
       "Die aktuelle ORV KALIVO-Datenbank hat eine Version 'DBVersion 32, KV 3.8 (02/2008)'. "
       "Dieses "
       "Utility kann jedoch nur für Datenbanken ab Version 33 (KV 4.0, 10/2008) eingesetzt werden.",
       "[5] KVDBUTIL modMain.main: actual DBVersion=32 ('DBVersion 32, KV 3.8 (02/2008)'), "
       "aborting"},
      {"empty praxis", [](LinkfixTest& t) { t.MakeDb(40, false); }, StartResult::VersionTooOld,
       platform::mbExclamation, "Version 'DBVersion -1, unbekannte Programmversion'",
       "actual DBVersion=-1 ('DBVersion -1, unbekannte Programmversion'), aborting"},
      {"no links", [](LinkfixTest& t) { t.MakeDb(40); }, StartResult::NoAssignments,
       platform::mbInformation,
       "Die aktuelle ORV KALIVO-Datenbank enthält keine Pelisto-Dokumentzuordnungen zu ORV "
       "KALIVO-Leistungen. Eine Korrektur ist daher nicht erforderlich.",
       "[5] KVDBUTIL modMain.main: No QM Assignments, aborting"},
      {"no placeholder",
       [](LinkfixTest& t) {
         // Only the upper-case placeholder counts: a lower-case one and a complete address leave
         // nothing to correct.
         t.MakeDb(33);
         t.AddLink(std::string("::qmurl::a.pdf"));
         t.AddLink(std::string("http://qm:8080/b.pdf"));
       },
       StartResult::NoPlaceholders, platform::mbInformation,
       "Alle Pelisto-Dokumentzuordnungen liegen bereits im korrekten Format vor. Eine Korrektur "
       "ist "
       "daher nicht erforderlich.",
       "[5] KVDBUTIL modMain.main: No QM Assignments with placeholders, aborting"},
      {"placeholder",
       [](LinkfixTest& t) {
         t.MakeDb(33);
         // A single upper-case placeholder is enough to reach the window, and Start shows no box.
         t.AddLink(std::string("::QMURL::a.pdf"));
       },
       StartResult::ShowWindow, -1, "", "ORV KALIVO Pelisto URL Korrektur"},
      {"no database", [](LinkfixTest&) {}, StartResult::OpenFailed, platform::mbCritical,
       "Unerwarteter Fehler ", "Call Stack: clsKalivoDb.OpenDB()"},
      {"no links table", [](LinkfixTest& t) { t.MakeDb(40).Exec("DROP TABLE treatqm"); },
       StartResult::Failed, platform::mbCritical, "\r\n[modMain.main]",
       "Call Stack: clsKalivoDb.HasQmAssignments()"},
  };
  // Before each case the database is dropped and the recorded boxes are cleared, so no case sees
  // another's state.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db.reset();
    dialogs->Clear();
    c.setup(*this);
    EXPECT_EQ(Start(Services()), c.result);
    const auto boxes = Boxes();
    if (c.icon < 0) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_TRUE(Has(boxes[0].text, c.box)) << boxes[0].text;
      EXPECT_EQ(boxes[0].style, c.icon);
      // Boxes shown by Start carry no caption of their own.
      EXPECT_EQ(boxes[0].caption, "");
    }
    EXPECT_TRUE(Has(Trace(), c.traceLine)) << Trace();
  }
}

TEST_F(LinkfixTest, AnErrorAtStartShowsNumberDescriptionAndHandler) {
  // No database is built here, so opening it fails.
  EXPECT_EQ(Start(Services()), StartResult::OpenFailed);
  ASSERT_EQ(Boxes().size(), 1u);
  const std::string text = Boxes()[0].text;
  EXPECT_EQ(text.rfind("Unerwarteter Fehler ", 0), 0u) << text;
  EXPECT_TRUE(Has(text, ": ")) << text;
  // 16 is CR LF (2) plus "[modMain.main]" (14): the handler's name closes the text.
  EXPECT_EQ(text.substr(text.size() - 16), "\r\n[modMain.main]") << text;
  // Number 0 shows that ShowUnexpected cleared the error after its box.
  EXPECT_EQ(errmgr::Err().number, 0);  // the handler ended
}

// --- window --------------------------------------------------------------------------------------

class LinkfixWindowTest : public LinkfixTest {
 protected:
  // The placeholder appears twice in one link, in lower case in another (which must stay
  // untouched), and once in the third.
  LinkfixWindowTest() {
    MakeDb(40);
    twice = AddLink(std::string("::QMURL::weiter?ziel=::QMURL::a.pdf"));
    lower = AddLink(std::string("::qmurl::b.pdf"));
    once = AddLink(std::string("::QMURL::c.pdf"));
  }
  // A fresh model that has been through Form_Load, the way the window starts it.
  std::unique_ptr<frmMain> Loaded() {
    auto form = std::make_unique<frmMain>(Services());
    form->Form_Load();
    return form;
  }
  std::int32_t twice = 0, lower = 0, once = 0;
};

TEST_F(LinkfixWindowTest, LoadShowsTheFoundAddressOrTheHintThatNoneWasFound) {
  registry = {{testing::kServer, "qm-server"}, {testing::kPort, "8080"}};
  auto found = Loaded();
  EXPECT_EQ(found->BaseUrlText(), "http://qm-server:8080/");
  // The escaped breaks in the hint text arrive as CR LF pairs.
  EXPECT_EQ(found->Hint(),
            std::string(kIntro) +
                "\r\n\r\nDie unten angegebene Basis-URL zum Pelisto wurde für dieses "
                "System automatisch ermittelt. Bitte prüfen Sie, ob die URL korrekt ist "
                "und auf Ihren Pelisto-Server verweist. In Zweifelsfällen wenden Sie "
                "sich bitte an Ihren Vertriebs- und Servicepartner, um Hilfestellung zu "
                "erhalten.");
  registry = {{testing::kServer, "qm-server"}};
  auto missing = Loaded();
  EXPECT_EQ(missing->BaseUrlText(), "");
  EXPECT_EQ(missing->Hint(),
            std::string(kIntro) +
                "\r\n\r\nLeider konnte auf diesem System keine Basis-URL zu einem "
                "Pelisto-System ermittelt werden. Bitte wenden Sie sich an Ihren "
                "Vertriebs- und Servicepartner, um Hilfestellung für diesen Fall zu "
                "erhalten.");
  // Loading shows no box in either case.
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(LinkfixWindowTest, OkCorrectsWithTheTrimmedAddressAfterABackupAndCloses) {
  auto form = Loaded();
  // The blanks around the address are trimmed before the correction uses it.
  form->SetBaseUrlText("  http://neu:81/ ");
  form->cmdOk_Click();

  EXPECT_TRUE(form->Closed());
  // 2, not 3: a link counts once even when both of its placeholders are replaced, and the
  // lower-case link is skipped.
  EXPECT_EQ(form->CorrectedCount(), 2);
  EXPECT_EQ(Link(twice).ToString(), "http://neu:81/weiter?ziel=http://neu:81/a.pdf");
  EXPECT_EQ(Link(lower).ToString(), "::qmurl::b.pdf");
  EXPECT_EQ(Link(once).ToString(), "http://neu:81/c.pdf");

  const std::string copy = (dir / "kalivo_Sicherung_20240315_103000.db").string();
  EXPECT_EQ(form->BackupPath(), copy);
  // The copy holds the links as they were before.
  auto cn = std::make_shared<db::Connection>();
  // The copy still holds the placeholder, which proves it was made before the write.
  cn->Open(copy);
  auto rs = cn->OpenRecordset("SELECT docurl FROM treatqm WHERE id = " + std::to_string(once));
  EXPECT_EQ(rs->Fields("docurl").Value().ToString(), "::QMURL::c.pdf");
  rs->Close();
  cn->Close();
  // For a file database the one information box names the count, the address and the copy, with no
  // undo line.
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(
      Boxes()[0].text,
      "Der Korrekturlauf wurde erfolgreich abgeschlossen. Es wurden 2 Dokumentenzuordnungen auf "
      "den angegebenen Server umgeschrieben.\r\n\r\nBasis-URL: http://neu:81/\r\n\r\n"
      "Sicherungskopie der Datenbank: " +
          copy);
  EXPECT_EQ(Boxes()[0].style, platform::mbInformation);
  EXPECT_TRUE(Has(Trace(),
                  "[1] KVDBUTIL frmMain.cmdOk_Click: backup copy of the database: '" + copy + "'"));
}

// Trimming, the added slash and every reason for refusal, checked case by case.
TEST(LinkfixBaseUrl, AnAddressGetsItsFinalSlashAndWhatIsNoAddressIsRefused) {
  struct Case {
    const char* text;
    const char* address;  // "" = refused
  } cases[] = {
      {"http://qm:8080/", "http://qm:8080/"},
      {"  https://qm.praxis.local  ", "https://qm.praxis.local/"},
      {"HTTP://QM/pelisto", "HTTP://QM/pelisto/"},
      {"", ""},
      {"   ", ""},
      {"ftp://qm/", ""},
      {"qm-server:8080", ""},
      {"http://", ""},
      {"http:///pfad", ""},
      {"http://qm\n/", ""},
  };
  for (const Case& c : cases) {
    const BaseUrlCheck checked = CheckBaseUrl(c.text);
    EXPECT_EQ(checked.address, c.address) << c.text;
    // An accepted text has no problem text, and a refused one always has one.
    EXPECT_EQ(checked.problem.empty(), *c.address != '\0') << c.text;
  }
  EXPECT_TRUE(Has(CheckBaseUrl(" ").problem, "Bitte geben Sie die Basis-URL"));
  EXPECT_TRUE(Has(CheckBaseUrl("ftp://qm/").problem, "mit http:// oder https://"));
}

TEST_F(LinkfixWindowTest, OkWithNoAddressWarnsAndTheWindowStaysWithNothingChanged) {
  registry = {{testing::kServer, "qm-server"}, {testing::kPort, "8080"}};
  auto form = Loaded();
  // Empty, blank and wrong-scheme texts each give one warning box. The window stays open and
  // ErrorShown stays false.
  for (const char* text : {"", "   ", "ftp://qm/"}) {
    dialogs->Clear();
    form->SetBaseUrlText(text);
    form->cmdOk_Click();
    EXPECT_FALSE(form->Closed()) << text;
    EXPECT_FALSE(form->ErrorShown()) << text;
    ASSERT_EQ(Boxes().size(), 1u) << text;
    EXPECT_EQ(Boxes()[0].style, platform::mbExclamation);
    EXPECT_TRUE(Has(Boxes()[0].text, "Basis-URL")) << Boxes()[0].text;
  }
  EXPECT_EQ(Link(twice).ToString(), "::QMURL::weiter?ziel=::QMURL::a.pdf");
  EXPECT_EQ(Link(once).ToString(), "::QMURL::c.pdf");
  // No backup copy either: the check returns before the database is opened.
  EXPECT_FALSE(fs::exists(dir / "kalivo_Sicherung_20240315_103000.db"));
  form->cmdCancel_Click();
  // Cancel after warnings still exits as cancelled.
  EXPECT_EQ(ExitStatusFor(StartResult::ShowWindow, form.get()), kExitCancelled);
}

TEST_F(LinkfixWindowTest, NoCorrectionWhenTheBackupCopyFails) {
  auto services = Services();
  // The backup service throws an AppError. BackupBeforeCorrection catches it as std::exception and
  // shows the description in its warning.
  services.backupDatabase = [](const std::string&, double) -> std::string {
    throw runtime::AppError(
        75, "Die Sicherungskopie konnte nicht geschrieben werden (Datenträger voll)", "Test");
  };
  frmMain form(services);
  form.Form_Load();
  form.SetBaseUrlText("http://neu:81/");
  form.cmdOk_Click();

  EXPECT_FALSE(form.Closed());
  EXPECT_TRUE(form.ErrorShown());
  EXPECT_FALSE(form.CorrectedCount());
  // The link is unchanged because the correction never started.
  EXPECT_EQ(Link(once).ToString(), "::QMURL::c.pdf");
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].style, platform::mbExclamation);
  EXPECT_EQ(Boxes()[0].text,
            "Vor der Korrektur konnte keine Sicherungskopie der Datenbank angelegt werden:\r\n"
            "Die Sicherungskopie konnte nicht geschrieben werden (Datenträger voll)\r\n\r\n"
            "Die Korrektur wurde nicht ausgeführt.");
  // The failure's report went to the trace.
  EXPECT_TRUE(Has(Trace(), "Datenträger voll")) << Trace();
  // The error was cleared once the warning had been shown.
  EXPECT_EQ(errmgr::Err().number, 0);
}

// A database reached through ODBC cannot be copied: the rows the correction changes are written
// to an undo script first, and without that script nothing changes.
TEST_F(LinkfixWindowTest, AServerDatabaseGetsAnUndoScriptOfTheChangedRowsFirst) {
  // Reaching the database through ODBC makes it a server database, which gets an undo file instead
  // of a copy.
  const std::string driver = platform::testing::SqliteOdbcDriver();
  ASSERT_FALSE(driver.empty()) << "SQLite ODBC driver (libsqliteodbc) is not installed";
  const std::string file = (dir / "kalivo.db").string();
  auto services = Services();
  services.locateDatabase = [&] {
    return db::ResolveConnection("Driver=" + driver + ";Database=" + file);
  };
  // A folder below a regular file cannot be created, so the undo file fails and the links must
  // stay as they are.
  services.undoFolder = [&] { return file + "/unter"; };  // below a file: cannot be made
  {
    frmMain form(services);
    form.Form_Load();
    form.SetBaseUrlText("http://neu:81");
    form.cmdOk_Click();
    EXPECT_FALSE(form.Closed());
    EXPECT_TRUE(form.ErrorShown());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(Has(Boxes()[0].text, "keine Rückgängig-Datei")) << Boxes()[0].text;
    EXPECT_EQ(Link(once).ToString(), "::QMURL::c.pdf");
  }

  dialogs->Clear();
  // The second run has a folder that can be written, so the undo file is made and the correction
  // goes through.
  services.undoFolder = [&] { return dir.string(); };
  frmMain form(services);
  form.Form_Load();
  form.SetBaseUrlText("http://neu:81");
  form.cmdOk_Click();
  ASSERT_TRUE(form.Closed());
  EXPECT_EQ(form.CorrectedCount(), 2);
  EXPECT_EQ(Link(once).ToString(), "http://neu:81/c.pdf");
  // A server database gets no backup copy; the undo path takes its place in the message.
  EXPECT_EQ(form.BackupPath(), "");
  const std::string undo = (dir / "Linkfix_Rueckgaengig_20240315_103000.sql").string();
  EXPECT_EQ(form.UndoPath(), undo);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_TRUE(Has(Boxes()[0].text, "Basis-URL: http://neu:81/\r\n\r\nRückgängig-Datei (alte "
                                   "Verweise als SQL): " + undo))
      << Boxes()[0].text;

  // The script puts back exactly the old links.
  std::ifstream in(undo);
  std::stringstream script;
  script << in.rdbuf();
  // Each changed row gets one UPDATE that puts back its old docurl by id.
  EXPECT_TRUE(Has(script.str(), "UPDATE treatqm SET docurl = '::QMURL::c.pdf' WHERE id = " +
                                    std::to_string(once) + ";\n"))
      << script.str();
  // Running the script restores the changed links; the lower-case link was never written.
  db->Exec(script.str());
  EXPECT_EQ(Link(twice).ToString(), "::QMURL::weiter?ziel=::QMURL::a.pdf");
  EXPECT_EQ(Link(once).ToString(), "::QMURL::c.pdf");
  EXPECT_EQ(Link(lower).ToString(), "::qmurl::b.pdf");
}

TEST_F(LinkfixWindowTest, AFailureInTheCorrectionIsShownAndTheWindowStaysForAnotherTry) {
  // The update of `once` is made to fail; the trigger behind it, refuse, is dropped below.
  FailUpdateOf(once);
  auto form = Loaded();
  form->SetBaseUrlText("http://neu:81/");
  form->cmdOk_Click();

  EXPECT_FALSE(form->Closed());
  EXPECT_TRUE(form->ErrorShown());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].style, platform::mbCritical);
  EXPECT_EQ(Boxes()[0].text.rfind("Unerwarteter Fehler ", 0), 0u);
  EXPECT_TRUE(Has(Boxes()[0].text, "Schreibfehler der Testdatenbank\r\n[frmMain.cmdOk_Click]"))
      << Boxes()[0].text;
  // Nothing of the failed correction stays: every link is as it was.
  EXPECT_EQ(Link(twice).ToString(), "::QMURL::weiter?ziel=::QMURL::a.pdf");
  EXPECT_EQ(Link(once).ToString(), "::QMURL::c.pdf");
  const std::string trace = Trace();
  EXPECT_TRUE(Has(trace, "Call Stack: clsKalivoDb.CorrectAssignments(sBaseURL='http://neu:81/')"))
      << trace;
  // Statement 40, set before CorrectAssignments, reaches the call stack through ErrorInAt.
  EXPECT_TRUE(Has(trace, "Call Stack: frmMain.cmdOk_Click()  in Zeile 40")) << trace;

  // The database takes the write again: the second OK corrects what is left.
  db->Exec("DROP TRIGGER refuse");
  dialogs->Clear();
  // The window stayed open, so a second OK runs the check, the backup and the correction again
  // from the start.
  form->cmdOk_Click();
  EXPECT_TRUE(form->Closed());
  // 2 again, because the failed run left every link unchanged.
  EXPECT_EQ(form->CorrectedCount(), 2);
  EXPECT_EQ(Link(twice).ToString(), "http://neu:81/weiter?ziel=http://neu:81/a.pdf");
  EXPECT_EQ(Link(once).ToString(), "http://neu:81/c.pdf");
}

TEST_F(LinkfixWindowTest, CancelClosesWithoutChanges) {
  auto form = Loaded();
  form->SetBaseUrlText("http://neu:81/");
  // Cancel makes no backup copy and writes nothing.
  form->cmdCancel_Click();
  EXPECT_TRUE(form->Closed());
  EXPECT_FALSE(form->CorrectedCount());
  EXPECT_EQ(Link(once).ToString(), "::QMURL::c.pdf");
  EXPECT_FALSE(fs::exists(dir / "kalivo_Sicherung_20240315_103000.db"));
  EXPECT_EQ(ExitStatusFor(StartResult::ShowWindow, form.get()), kExitCancelled);
}

// --- console form --------------------------------------------------------------------------------

TEST_F(LinkfixWindowTest, ConsoleFormPrintsTheHintAndTakesOneLineAsTheAnswer) {
  registry = {{testing::kServer, "qm-server"}, {testing::kPort, "8080"}};
  struct Case {
    const char* input;
    const char* link;  // the link `once` afterwards
    int exit;
  };
  // Each input is what the console reads; an empty line accepts the proposed address.
  const Case cases[] = {
      {"\n", "http://qm-server:8080/c.pdf", kExitOk},  // the proposal
      {"  http://x:1/  \n", "http://x:1/c.pdf", kExitOk},
      {"http://x:1\n", "http://x:1/c.pdf", kExitOk},  // the final "/" is added
      // Blanks are no address: the warning takes a line, the question comes again.
      {"    \n\nhttp://x:1/\n", "http://x:1/c.pdf", kExitOk},
      {"    \n", "::QMURL::c.pdf", kExitCancelled},
      {"", "::QMURL::c.pdf", kExitCancelled},  // end of input
  };
  // `once` is reset each round, so every case starts from the placeholder.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    db->Exec("UPDATE treatqm SET docurl = '::QMURL::c.pdf' WHERE id = " + std::to_string(once));
    std::istringstream in(c.input);
    std::ostringstream out;
    platform::ConsoleDialogs console(in, out);
    platform::DefaultDialogsScope useConsole(console);
    frmMain form(Services());
    // ConsoleView loads the form itself; the hint at the start of the output shows that Form_Load
    // ran.
    ConsoleView(form, console, out).Run();
    EXPECT_EQ(Link(once).ToString(), c.link);
    EXPECT_EQ(ExitStatusFor(StartResult::ShowWindow, &form), c.exit);
    const std::string text = out.str();
    // The hint's CR LF breaks are printed as plain newlines.
    EXPECT_EQ(text.rfind(std::string(kIntro) + "\n\nDie unten angegebene Basis-URL", 0), 0u)
        << text;
    // The question names the proposal as its default and drops the "&" of the access key.
    EXPECT_TRUE(Has(text,
                    "\n\n[Kalivo Pelisto URL Korrektur] (input; default: http://qm-server:8080/)\n"
                    "Basis-URL Ihres Pelisto-Hauptsystems:\n> "))
        << text;
  }
}

TEST_F(LinkfixWindowTest, ConsoleFormAsksAgainAfterAFailedCorrection) {
  FailUpdateOf(once);
  std::istringstream in("http://x:1/\n");
  std::ostringstream out;
  platform::ConsoleDialogs console(in, out);
  platform::DefaultDialogsScope useConsole(console);
  frmMain form(Services());
  ConsoleView(form, console, out).Run();
  const std::string text = out.str();
  EXPECT_TRUE(Has(text, "] (icon: critical; buttons: OK)\nUnerwarteter Fehler ")) << text;
  EXPECT_TRUE(Has(text, "[frmMain.cmdOk_Click]\n")) << text;
  // The question appears again after the error box, so the console form allows another try, as the
  // window does.
  const auto second =
      text.find("[Kalivo Pelisto URL Korrektur]", text.find("[frmMain.cmdOk_Click]"));
  EXPECT_NE(second, std::string::npos) << text;
  // Input ends with the window still open and an error shown, which gives kExitError rather than
  // kExitCancelled.
  EXPECT_EQ(ExitStatusFor(StartResult::ShowWindow, &form), kExitError);
}

// --- command line --------------------------------------------------------------------------------

TEST(LinkfixCommandLine, TakesDbAndBaseUrlAndRefusesWhatItDoesNotKnow) {
  // Both the separate form and the "=" form of an option are accepted.
  CommandLine cl = ParseCommandLine({"--db", "/daten/kalivo.db", "--base-url=http://qm:8080/"});
  EXPECT_EQ(cl.db, "/daten/kalivo.db");
  EXPECT_EQ(cl.baseUrl, "http://qm:8080/");
  EXPECT_FALSE(cl.help);
  // A bare word without dashes is not refused, and the address is kept as typed.
  cl = ParseCommandLine({"frei", "--base-url", "https://qm"});
  EXPECT_EQ(cl.baseUrl, "https://qm");  // the model adds the "/" and names the address used
  EXPECT_TRUE(ParseCommandLine({"--help"}).help);
  EXPECT_FALSE(ParseCommandLine({}).baseUrl);

  // Refused: an unknown option, a missing or option-like value, an empty value, a repeated option,
  // a value on the help flag, and addresses CheckBaseUrl would refuse.
  const std::vector<std::vector<std::string>> wrong = {{"--url", "x"},
                                                       {"--db"},
                                                       {"--db", "--base-url", "x"},
                                                       {"--db="},
                                                       {"--base-url", "a", "--base-url", "b"},
                                                       {"--help=ja"},
                                                       // addresses that would break every link
                                                       {"--base-url", ""},
                                                       {"--base-url=   "},
                                                       {"--base-url", "qm-server:8080"}};
  for (const auto& args : wrong) {
    try {
      ParseCommandLine(args);
      ADD_FAILURE() << args[0];
    } catch (const runtime::AppError& e) {
      // Every refusal points to the help.
      EXPECT_TRUE(Has(e.description, "(Hilfe: Linkfix --help)")) << e.description;
    }
  }
}

}  // namespace
}  // namespace linkfix
