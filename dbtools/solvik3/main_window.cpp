/*
 * Implements frmMain, the model of the main window. Views drive it through click and cell-change
 * handlers, and it reports back through view_ callbacks (GridChanged, RowChanged, StateChanged,
 * Progress, CloseRequested). Form_Load builds a fresh clsTestEnvironment, opens the database,
 * reads the version and patient count, and adds one grid row per catalogue check. cmdRunTest_Click
 * then runs each ticked check into a newly written report, and RunRepair appends a repair's lines
 * to that report. Handlers catch failures, record them in errmgr and show them in a critical box
 * so the window stays up. busy_ blocks new work while a run, repair or build is under way, and an
 * exit request waits until that work ends.
 */
#include "dbtools/solvik3/main_window.h"

#include <algorithm>

#include "db/connection_string.h"
#include "dbtools/common/errmgr.h"
#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/binder.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "runtime/app_error.h"
#include "runtime/text.h"
#include "runtime/variant.h"
#include "runtime/version.h"

namespace solvik3 {

const char* const kColumnHeaders[kGridColumns] = {"Test",   "Markiert", "Flags",
                                                  "Status", "Repair?",  ""};
// Column widths in twips, one entry per header above.
const int kColumnWidthsTwips[kGridColumns] = {4995, 960, 1290, 1575, 960, 960};

// Maps a status picture to its string key. None gives the empty string.
const char* PictureKey(StatusPicture p) {
  switch (p) {
    case StatusPicture::Ok: return "ok";
    case StatusPicture::Warn: return "warn";
    case StatusPicture::Boese: return "boese";
    case StatusPicture::Fehler: return "fehler";
    case StatusPicture::None: break;
  }
  return "";
}

namespace {

using runtime::Variant;
using StringTools::FillPlaceholders;

// Forty-eight stars frame each check's heading in the report.
const std::string kStars(48, '*');
const char* const kRepairText = "Repair";
// Whether a repair is offered after a run that ended with `level`.
bool RepairOffered(std::int32_t level) {
  // Ok, not implemented and not done offer no repair. Warning, severe, error and any other level
  // do.
  return level != trOk && level != trNotImplemented && level != trNotDone;
}

}  // namespace

// Reads the code format from the machine-wide settings key. A missing key, a missing value or a
// value that is not a string all give an empty string, which ExpectedAuthCode replaces with ddmm.
std::string AuthCodeDateFormatSetting(const platform::Registry& registry) {
  platform::RegistryKey key;
  if (registry.OpenKey(platform::HKEY_LOCAL_MACHINE, kSettingsKey, platform::KEY_QUERY_VALUE,
                       key) != platform::ERROR_SUCCESS) {
    return {};
  }
  platform::RegistryValue value;
  if (key.QueryValue(kAuthCodeFormatValue, value) != platform::ERROR_SUCCESS) return {};
  return value.AsString().value_or(std::string());
}

std::string DatabaseTypeText(const db::ConnectionTarget& target) {
  // Every file database gets the fixed file-database name, whatever its driver reports.
  if (target.IsFileDatabase()) return "Access/Jet";
  // A server database is named by what its driver answers; SQL Server as the tool always
  // named it.
  if (target.dbmsName.empty() || target.dbmsName == "Microsoft SQL Server")
    return target.provider == db::kSqlServerProvider ? "SQL Server" : target.provider;
  // Otherwise the name the driver reports is shown as it is.
  return target.dbmsName;
}

// A missing file system, shell or registry falls back to the platform default. The environment
// made here uses the same file system and lasts until Form_Load replaces it.
frmMain::frmMain(FrmMainServices services)
    : s_(std::move(services)),
      files_(s_.files ? *s_.files : platform::FileSystem::Default()),
      shell_(s_.shell ? *s_.shell : platform::Shell::Default()),
      registry_(s_.registry ? *s_.registry : platform::Registry::Default()),
      env_(std::make_unique<clsTestEnvironment>(files_)) {
  // Not owned: the process's dialogs live until exit.
  if (!s_.dialogs) s_.dialogs = {std::shared_ptr<void>(), &platform::Dialogs::Default()};
  // A missing clock becomes the system clock. A given report path takes precedence; otherwise the
  // report is REPORT.TXT in the program folder, so a folder Tools gives Tools\REPORT.TXT.
  if (!s_.clock) s_.clock = platform::MakeSystemClock();
  reportPath_ = s_.reportPath.empty() ? StringTools::AddBackslash(s_.programFolder) + "REPORT.TXT"
                                      : s_.reportPath;
}

frmMain::~frmMain() = default;

// Rows are 1-based, as in the grid. Row 0 and rows past the end raise a subscript error.
const GridRow& frmMain::Row(int row) const {
  if (row < 1 || row > RowCount()) throw runtime::AppError(runtime::kErrSubscript);
  return rows_[static_cast<std::size_t>(row - 1)];
}

// ---------------------------------------------------------------------------------------------
// Start and load

void frmMain::Start() {
  // Each start step ignores its own failure, so that the window comes up in any case.
  try {
    // The three [*] placeholders are filled in order with the major, minor and revision numbers.
    caption_ = FillPlaceholders("Solvik3 [*].[*].[*] - Logische Konsistenzprüfung ORV KALIVO",
                                {Variant(std::int32_t{runtime::kVersionMajor}),
                                 Variant(std::int32_t{runtime::kVersionMinor}),
                                 Variant(std::int32_t{runtime::kVersionRevision})});
  } catch (const std::exception&) {}
  try {
    // The text match covers the whole raw command line in any letter case, so any argument
    // containing conf, such as --config=x, shows the build button. Without parts, only the command
    // line decides.
    buildVisible_ = StringTools::Contains(s_.commandLine, "conf", StringTools::TextCompare) ||
                    (s_.parts && s_.parts->Privileged());  // no parts: no context
  } catch (const std::exception&) {}
  NotifyState();
}

// Any failure sets loadFailed_, marks the error handled, tells the view to redraw the rows added
// so far and shows the error, so the window stays usable.
void frmMain::Form_Load() {
  loadFailed_ = false;
  try {
    binder_ = Parts().MakeCatalogue();
    repair_.reset();  // it refers to the environment replaced here
    env_ = std::make_unique<clsTestEnvironment>(files_);
    // Checks receive the window's own dialogs, clock and pump.
    env_->SetDialogs(s_.dialogs);
    env_->SetClock(s_.clock);
    env_->DoEvents = [this] { Pump(); };
    env_->referenceDbPath = s_.referenceDbPath;

    // Order matters: FindBaseInfos needs env_->cn from OpenDatabase, and AddTest reads nDBVersion
    // to build the flags.
    OpenDatabase();
    FindBaseInfos();

    for (std::int32_t i = 1; i <= binder_->CountTests(); ++i) {
      ISolvikTest& test = binder_->GetTest(static_cast<std::int16_t>(i));
      AddTest(test, true);
      // Each check is initialised right after its row is added, in catalogue order.
      test.init(env_.get());
    }
    // Selecting the first row also shows its description.
    if (!rows_.empty()) SetCurrentCell(1, 0);
  } catch (...) {
    loadFailed_ = true;
    errmgr::ErrorIn("frmMain.Form_Load", {}, errmgr::errMarkHandled);
    if (view_) view_->GridChanged();
    NotifyState();
    ShowUnexpected("frmMain.Form_Load");
  }
  NotifyState();
}

// A missing target raises file-not-found, with a text naming the places the locator looks. A file
// database whose file is absent raises too, before any connection is attempted.
void frmMain::OpenDatabase() {
  const std::optional<db::ConnectionTarget> target = Parts().LocateDatabase();
  if (!target) {
    throw runtime::AppError(
        runtime::kErrFileNotFound,
        "Es ist keine KALIVO-Datenbank angegeben: weder die Option --db noch die "
        "Umgebungsvariable KALIVO_DB noch der Registry-Wert ConnectionString unter "
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\OV\\KALIVO ist gesetzt.",
        "frmMain");
  }
  // A database file must exist: an empty database in its place would be reported as faulty.
  if (target->IsFileDatabase() && !files_.IsFile(target->filePath)) {
    throw runtime::AppError(runtime::kErrFileNotFound,
                            "Die Datenbankdatei '" + target->filePath + "' wurde nicht gefunden.",
                            "frmMain");
  }
  auto cn = std::make_shared<db::Connection>();
  cn->SetCursorLocation(db::CursorLocation::Client);
  cn->Open(*target);
  // The connection string is kept in the form the opened connection reports it.
  connectionString_ = cn->ConnectionString();
  env_->cn = cn;
}

// The version comes from the first praxis row, or -1 when there is none. internalPats is true only
// above 150 patients: 151 rows give Ja, 150 give Nein. env_ is updated only after both queries
// succeed, and any failure is rethrown to Form_Load.
void frmMain::FindBaseInfos() {
  try {
    const std::string type = DatabaseTypeText(env_->cn->Target());

    std::int32_t version = -1;
    {
      auto rs = env_->cn->OpenRecordset("SELECT version FROM praxis", db::CursorType::ForwardOnly,
                                        db::LockType::ReadOnly);
      if (!rs->IsEOF()) version = rs->Fields("Version").Value().ToLong();
      rs->Close();
    }
    bool internalPats = false;
    {
      auto rs = env_->cn->OpenRecordset("SELECT COUNT(*) AS cnt FROM patient");
      if (!rs->IsEOF()) internalPats = rs->Fields("cnt").Value().ToLongLong() > 150;
      rs->Close();
    }
    env_->nDBVersion = version;
    env_->blInternalPats = internalPats;
    baseInfo_ = "DB-Typ .......... : " + type + "\n" +
                "DB-Version ...... : " + std::to_string(version) + "\n" +
                "Interne Pat-DB .. : " + (internalPats ? "Ja" : "Nein");
  } catch (...) {
    errmgr::ErrorIn("frmMain.FindBaseInfos", {}, errmgr::errReraise | errmgr::errMarkHandled);
  }
}

// Appends a row whose 1-based position becomes its number in the test text. cell() looks the row
// up again on each call instead of holding a reference.
void frmMain::AddTest(ISolvikTest& test, bool ticked) {
  try {
    rows_.emplace_back();
    const int row = RowCount();
    auto cell = [&]() -> GridRow& { return rows_[static_cast<std::size_t>(row - 1)]; };
    if (view_) view_->GridChanged();

    const std::string flags = FlagsText(test, env_->nDBVersion);

    // Repairable checks show the Repair text, but the link stays inactive until a run ends with a
    // level that offers a repair.
    if (dynamic_cast<IRepairable*>(&test) != nullptr) {
      cell().repair = kRepairText;
      cell().repairLink = false;
    }
    cell().flags = flags;
    cell().test = FillPlaceholders("[00]. [*]", {Variant(std::int32_t{row}), Variant(test.Name())});
    // tick is -1 for ticked and 0 for unticked. InitiallyTicked can untick a row that was asked to
    // be ticked, but never ticks an unticked one.
    cell().tick = ticked ? -1 : 0;
    if (!InitiallyTicked(test, *env_)) cell().tick = 0;
    NotifyRow(row);
  } catch (...) {
    errmgr::ErrorIn("frmMain.AddTest", {}, errmgr::errReraise | errmgr::errMarkHandled);
  }
}

// Without a catalogue this raises object-not-set. Otherwise it drops all rows, with their statuses
// and repair links, and the current and info row, then adds every check again in catalogue order.
void frmMain::FillGrid(bool ticked) {
  if (!binder_) throw runtime::AppError(runtime::kErrObjectNotSet);
  rows_.clear();
  infoRow_ = -1;
  currentRow_ = 0;
  if (view_) view_->GridChanged();
  for (std::int32_t i = 1; i <= binder_->CountTests(); ++i) {
    AddTest(binder_->GetTest(static_cast<std::int16_t>(i)), ticked);
  }
}

// ---------------------------------------------------------------------------------------------
// Current cell and pointer

void frmMain::SetCurrentCell(int row, int col) {
  // The info text is rebuilt only when the row differs from the one it shows. A row below 1 clears
  // it.
  currentRow_ = row;
  currentCol_ = col;
  if (row != infoRow_) ShowRowInfo(row);
  NotifyState();
}

void frmMain::ShowRowInfo(int row) {
  infoRow_ = row;
  if (row < 1) {
    info_.clear();
    return;
  }
  // Grid row n is catalogue test n, as AddTest numbered them.
  ISolvikTest& test = binder_->GetTest(static_cast<std::int16_t>(row));
  info_ = runtime::ToUpperText(test.Name()) + "\n\n" + test.Description();
}

void frmMain::fg_RowColChange(int row, int col) {
  // Positions out of range are ignored. Row 0 is accepted and clears the info.
  if (row < 0 || row > RowCount() || col < 0 || col >= kGridColumns) return;
  try {
    SetCurrentCell(row, col);
  } catch (...) {
    errmgr::ErrorIn("frmMain.fg_RowColChange", {}, errmgr::errMarkHandled);
    ShowUnexpected("frmMain.fg_RowColChange");
  }
}

// The hand pointer appears only over column 4 (Repair?) of a row whose repair link is active.
MousePointer frmMain::fg_MouseMove(int row, int col) {
  if (row >= 1 && row <= RowCount() && col == 4 &&
      rows_[static_cast<std::size_t>(row - 1)].repairLink) {
    return MousePointer::Hand;
  }
  return MousePointer::Default;
}

void frmMain::SetTick(int row, bool ticked) {
  if (row < 1 || row > RowCount()) throw runtime::AppError(runtime::kErrSubscript);
  rows_[static_cast<std::size_t>(row - 1)].tick = ticked ? -1 : 0;
  NotifyRow(row);
}

// ---------------------------------------------------------------------------------------------
// Run

void frmMain::cmdRunTest_Click() {
  // A click during a run, repair or build is ignored.
  if (busy_) return;
  runFailed_ = false;
  try {
    SetBusy(true);
    // Append false: each run starts a new report.
    env_->SetupOutput(reportPath_, false);
    // Cleared first, so a row skipped in this run keeps no level from an earlier one.
    for (auto& r : rows_) r.lastLevel.reset();
    // Counts the ticked rows: with 12 of 30 ticked, the info reads Test 1 von 12 up to Test 12 von
    // 12.
    const int total = static_cast<int>(
        std::count_if(rows_.begin(), rows_.end(), [](const GridRow& r) { return r.tick != 0; }));
    int n = 0;
    // An exit request stops the loop before the next row. Unticked rows get trNotDone, which shows
    // no picture and no status.
    for (int row = 1; row <= RowCount() && !exitRequested_; ++row) {
      if (rows_[static_cast<std::size_t>(row - 1)].tick == 0) {
        ShowStatus(row, trNotDone);
        continue;
      }
      ISolvikTest& test = binder_->GetTest(static_cast<std::int16_t>(row));
      const std::string name = test.Name();
      ++n;
      info_ = FillPlaceholders("Test [*] von [*] läuft ...",
                               {Variant(std::int32_t{n}), Variant(std::int32_t{total})}) +
              "\n\n" + runtime::ToUpperText(name) + "\n\n" + test.Description();
      // -1 makes the next SetCurrentCell replace the progress text with the row's own info.
      infoRow_ = -1;
      if (view_) view_->Progress(n, total, name);
      NotifyState();
      // The pump lets the view draw the progress and handle an exit click, which is checked right
      // after it.
      Pump();
      if (exitRequested_) break;

      env_->IndentZero();
      env_->Log(kStars);
      env_->Log("** TEST: " + name);
      env_->Log(kStars);
      env_->Indent();
      // A check that throws yields trError instead of ending the run.
      const std::int32_t level = SandboxedRunTest(test);
      ShowStatus(row, level);
      GridRow& r = rows_[static_cast<std::size_t>(row - 1)];
      r.lastLevel = level;
      // Only a clean check gets the no-findings line, written at indent 0.
      if (level == trOk) {
        env_->IndentZero();
        env_->Log("(keine Beanstandungen)");
      }
      env_->Log("");
      if (dynamic_cast<IRepairable*>(&test) != nullptr) {
        r.repair = kRepairText;
        r.repairLink = RepairOffered(level);
      }
      NotifyRow(row);
      SetCurrentCell(row, currentCol_);
    }
    env_->IndentZero();
    // The closing line is written at indent 0 before CloseReport adds its own closing lines.
    env_->Log("Report created at " + Variant::Date(s_.clock->Now()).ToString());
    env_->CloseReport();
    SetBusy(false);
  } catch (...) {
    // The error is saved before the report is closed, because CloseReport can raise an error of
    // its own. A failure while closing is dropped, and the saved error is restored before it is
    // recorded and shown.
    runFailed_ = true;
    errmgr::SaveError();
    if (env_->ReportOpen()) {
      try {
        env_->CloseReport();
      } catch (const std::exception&) {
        // The run's own error is the one to report.
      }
    }
    SetBusy(false);
    errmgr::RestoreError();
    errmgr::ErrorIn("frmMain.cmdRunTest_Click", {}, errmgr::errMarkHandled);
    ShowUnexpected("frmMain.cmdRunTest_Click");
  }
}

// On failure, logs the error and the error report inside the check's section and clears the
// current error so it does not reach the run's handler, then returns trError.
std::int32_t frmMain::SandboxedRunTest(ISolvikTest& test) {
  try {
    return test.RunTest();
  } catch (...) {
    errmgr::ErrorIn("SandboxedRunTest(oTest)", {Variant(test.Name())}, errmgr::errMarkHandled);
    env_->Log("ERROR DURING TEST");
    env_->Log("ERROR REPORT: " + errmgr::ErrorReport());
    errmgr::ClearCurrentError();
    return trError;
  }
}

// Only ok, warning, severe and error get a picture and the catalogue's result text. Any other
// level, such as trNotDone or trNotImplemented, clears both.
void frmMain::ShowStatus(int row, std::int32_t level) {
  GridRow& r = rows_[static_cast<std::size_t>(row - 1)];
  StatusPicture picture = StatusPicture::None;
  switch (level) {
    case trOk: picture = StatusPicture::Ok; break;
    case trWarning: picture = StatusPicture::Warn; break;
    case trSevere: picture = StatusPicture::Boese; break;
    case trError: picture = StatusPicture::Fehler; break;
    default: break;
  }
  r.picture = picture;
  r.status = picture == StatusPicture::None ? std::string() : binder_->TestResultStr(level);
  NotifyRow(row);
}

// ---------------------------------------------------------------------------------------------
// Grid clicks and repair

void frmMain::fg_Click(int row, int col) {
  if (busy_) return;
  if (row < 1 || row > RowCount() || col < 0 || col >= kGridColumns) return;
  try {
    GridRow& r = rows_[static_cast<std::size_t>(row - 1)];
    // Column 4 starts a repair when its link is active, column 1 toggles the tick, and other
    // columns do nothing.
    if (col == 4) {
      if (r.repairLink) RunRepair(row);
    } else if (col == 1) {
      r.tick = r.tick == 0 ? -1 : 0;
      NotifyRow(row);
    }
  } catch (...) {
    errmgr::ErrorIn("frmMain.fg_Click", {}, errmgr::errMarkHandled);
    // A failed repair must be seen, and must not end the program.
    ShowUnexpected("frmMain.fg_Click");
    // After the error box, the repair session is asked to show its rollback note.
    if (repair_) repair_->ShowRollbackNote();
  }
}

// Each repair gets a new session bound to the current environment. Its backup callback stamps the
// copy with the clock's current time, and its lines are appended to the report. lastRepair_ stays
// Declined when the row's check is not repairable.
void frmMain::RunRepair(int row) {
  try {
    lastRepair_ = RepairResult::Declined;
    repair_ = std::make_unique<RepairSession>(
        *env_,
        [this](const std::string& file) { return Parts().BackupDatabase(file, s_.clock->Now()); },
        s_.dryRun);
    SetBusy(true);
    env_->SetupOutput(reportPath_, true);
    ISolvikTest& test = binder_->GetTest(static_cast<std::int16_t>(row));
    if (auto* repairable = dynamic_cast<IRepairable*>(&test)) {
      repair_->Run(*repairable, test.Name());
      lastRepair_ = repair_->Result();
    }
    env_->CloseReport();
    SetBusy(false);
  } catch (...) {
    // Writes an error line and any rollback note into the report before closing it, dropping
    // failures while doing so. The repair's own error is then restored, recorded and rethrown for
    // fg_Click to show.
    lastRepair_ = RepairResult::Failed;
    errmgr::SaveError();
    if (env_->ReportOpen()) {
      try {
        env_->IndentZero();
        env_->Log("ERROR DURING REPAIR");
        if (repair_ && !repair_->RollbackNote().empty()) env_->Log(repair_->RollbackNote());
        env_->CloseReport();
      } catch (const std::exception&) {
        // The repair's own error is the one to report.
      }
    }
    SetBusy(false);
    errmgr::RestoreError();
    errmgr::ErrorIn("frmMain.RunRepair(row)", {Variant(std::int32_t{row})},
                    errmgr::errReraise | errmgr::errMarkHandled);
  }
}

// Without a session, a static empty result is returned, so the reference stays valid.
const frmMain::DryRunResult& frmMain::LastDryRun() const {
  static const DryRunResult kNone;
  return repair_ ? repair_->DryRun() : kNone;
}

// ---------------------------------------------------------------------------------------------
// Buttons

void frmMain::cmdToggleTests_Click() {
  if (busy_) return;
  try {
    // If the first row is unticked, or there are no rows, every row is added again ticked (subject
    // to InitiallyTicked). Otherwise every row is added again unticked.
    const bool allTicked = rows_.empty() || rows_.front().tick == 0;
    FillGrid(allTicked);
    if (!rows_.empty()) SetCurrentCell(1, 0);
  } catch (...) {
    errmgr::ErrorIn("frmMain.cmdToggleTests_Click", {}, errmgr::errMarkHandled);
    NotifyState();
    ShowUnexpected("frmMain.cmdToggleTests_Click");
  }
}

void frmMain::cmdShowReport_Click() {
  if (busy_) return;
  try {
    // With no report file yet, an information box names the expected path and no viewer is
    // started.
    if (!files_.Exists(reportPath_)) {
      s_.dialogs->MsgBox(
          FillPlaceholders("Derzeit gibt es noch keine Reportdatei unter '[*]'. Bitte führen Sie "
                           "zunächst die Tests durch.",
                           {Variant(reportPath_)}),
          platform::mbInformation);
      return;
    }
    StartViewer(reportPath_);
  } catch (...) {
    errmgr::ErrorIn("frmMain.cmdShowReport_Click", {}, errmgr::errMarkHandled);
    ShowUnexpected("frmMain.cmdShowReport_Click");
  }
}

void frmMain::StartViewer(const std::string& file) {
  std::string program = shell_.AssociatedProgramForFile(file);
  // An empty association falls back to the configured viewer.
  if (program.empty()) program = s_.fallbackViewer;
  // The program and the path go to the new process as separate arguments, never through a
  // shell, so that no path can change what is started.
  std::string error;
  if (!shell_.StartDetached({program, file}, &error)) {
    throw runtime::AppError(
        runtime::kErrFileNotFound,
        "Das Programm '" + program + "' konnte nicht gestartet werden: " + error,
        "FileAssociation");
  }
}

// The code is today's date in the configured format, reversed: with ddmm on the 7th of March, 0703
// becomes 3070.
std::string frmMain::ExpectedAuthCode() const {
  std::string format = AuthCodeDateFormatSetting(registry_);
  if (format.empty()) format = "ddmm";
  const double today = s_.clock->Today();
  std::string code = runtime::FormatDate(today, format);
  std::reverse(code.begin(), code.end());
  return code;
}

// Privileged users confirm with Yes. Others must enter the reversed date code, and a cancelled box
// or a wrong code declines with a message. The builder steps then run in a fixed order: create the
// file if missing, open the reference, attach the checks' connection, read its version, then build
// the tables and indexes.
frmMain::BuildResult frmMain::cmdBuildDB_Click() {
  if (busy_) return BuildResult::Declined;
  try {
    const std::string intro =
        "Diese Funktion erstellt eine neue Konfigurationsdatenbank auf Basis der aktuell "
        "vorliegenden Kalivo-DB. ";
    if (Parts().Privileged()) {
      const auto answer = s_.dialogs->MsgBox(
          intro +
              "Sind Sie sicher, dass diese DB eine korrekte Vorlage ist (ggf. vorhandene "
              "Strukturdaten zu dieser DB-Version werden überschrieben)?",
          platform::mbYesNoCancel | platform::mbQuestion);
      if (answer != platform::mrYes) return BuildResult::Declined;
    } else {
      const auto code = s_.dialogs->InputBox(
          intro + "Bitte geben Sie den Berechtigungscode ein: ", "Administrative Funktion", "");
      if (!code || *code != ExpectedAuthCode()) {
        s_.dialogs->MsgBox("Diese Code ist leider nicht akzeptabel.", platform::mbExclamation,
                           "Passwort abgelehnt");
        return BuildResult::Declined;
      }
    }
    // Checked after the questions, so a window whose load failed before connecting raises here.
    if (!env_->cn) throw runtime::AppError(runtime::kErrObjectNotSet);
    auto builder = Parts().MakeReferenceBuilder(s_.referenceDbPath, [this] { Pump(); });
    SetBusy(true);
    builder->CreateIfMissing();
    builder->OpenConfigDB();
    builder->OpenKalivoDB(env_->cn);
    std::int32_t version = 0;
    builder->GetKalivoDbBaseData(version);
    builder->BuildTableInfo();
    builder->BuildIndexInfo();
    SetBusy(false);
    s_.dialogs->MsgBox("Strukturen der aktuellen Kalivo-Datenbank wurden erfolgreich importiert.",
                       platform::mbInformation);
    return BuildResult::Built;
  } catch (...) {
    // Saved across SetBusy, whose view callbacks could otherwise replace the current error.
    errmgr::SaveError();
    SetBusy(false);
    errmgr::RestoreError();
    errmgr::ErrorIn("frmMain.cmdBuildDB_Click", {}, errmgr::errMarkHandled);
    ShowUnexpected("frmMain.cmdBuildDB_Click");
    return BuildResult::Failed;
  }
}

void frmMain::cmdEnde_Click() {
  // While busy, only the flag is set: a run stops before its next check, and SetBusy(false) then
  // asks the view to close.
  exitRequested_ = true;
  if (!busy_ && view_) view_->CloseRequested();
}

// ---------------------------------------------------------------------------------------------
// Helpers

void frmMain::ShowUnexpected(const std::string& handler) {
  // Shows the current error's number, its text and the handler's name, then clears the error so
  // the next handler starts without one.
  const runtime::AppError& e = errmgr::Err();
  s_.dialogs->MsgBox("Unerwarteter Fehler " + std::to_string(e.number) + ": " + e.description +
                         "\n[" + handler + "]",
                     platform::mbCritical);
  errmgr::ClearCurrentError();
}

ProgramParts& frmMain::Parts() const {
  // Without parts, every call that needs them raises object-not-set.
  if (!s_.parts) throw runtime::AppError(runtime::kErrObjectNotSet);
  return *s_.parts;
}

void frmMain::SetBusy(bool busy) {
  busy_ = busy;
  NotifyState();
  // An exit requested while busy is carried out here, once the work ends.
  if (!busy && exitRequested_ && view_) view_->CloseRequested();
}

void frmMain::Pump() {
  if (s_.doEvents) s_.doEvents();
}

void frmMain::NotifyState() {
  if (view_) view_->StateChanged();
}

void frmMain::NotifyRow(int row) {
  if (view_) view_->RowChanged(row);
}

}  // namespace solvik3
