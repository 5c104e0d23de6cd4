#pragma once
// frmMain: the model of the one window of Solvik3, free of toolkit types. It holds everything
// the window shows (grid rows with tick, flags, status text and picture, repair link; the two
// labels; caption; button states; current cell; busy state) and carries out every event of the
// window. The Qt view and the console view only render it and forward events; they learn of
// changes through frmMainView.
//
// Grid rows are numbered as the grid numbers them: row 0 is the fixed header row, row r >= 1
// belongs to catalogue index r.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/connection_target.h"
#include "dbtools/solvik3/contract.h"
#include "dbtools/solvik3/environment.h"
#include "dbtools/solvik3/repair_session.h"

namespace platform {
class Dialogs;
class Clock;
class FileSystem;
class Registry;
class Shell;
}  // namespace platform

namespace solvik3 {

// What the window needs of the catalogue of checks.
class TestCatalogue {
 public:
  virtual ~TestCatalogue() = default;
  virtual std::int32_t CountTests() const = 0;
  // Check number `index` (1-based); raises error 1309 out of range. The catalogue owns it.
  virtual ISolvikTest& GetTest(std::int16_t index) = 0;
  // The text of a result level ("OK", "WARNING", ...; "!! UNKNOWN RESULT !!" for others).
  virtual std::string TestResultStr(std::int32_t result) const = 0;
};

// The schema-reference builder as the maintenance button drives it.
class SchemaReferenceBuilder {
 public:
  virtual ~SchemaReferenceBuilder() = default;
  // Creates the reference file with its empty tables when it does not exist yet. A file created
  // so is removed again when the builder is destroyed before BuildIndexInfo succeeded.
  virtual void CreateIfMissing() = 0;
  virtual void OpenConfigDB() = 0;
  virtual void OpenKalivoDB(std::shared_ptr<db::Connection> cn) = 0;
  virtual void GetKalivoDbBaseData(std::int32_t& lVersion) = 0;
  virtual void BuildTableInfo() = 0;
  virtual void BuildIndexInfo() = 0;
};

// Pictures of the image list.
enum class StatusPicture { None, Ok, Warn, Boese, Fehler };
// "ok", "warn", "boese", "fehler"; "" for None.
const char* PictureKey(StatusPicture p);

enum class MousePointer { Default, Hourglass, Hand };

struct GridRow {
  std::string test;       // col 0: "07. Name"
  std::int32_t tick = 0;  // col 1: -1 ticked, 0 not
  std::string flags;      // col 2
  std::string status;     // col 3: level text
  StatusPicture picture = StatusPicture::None;
  std::string repair;       // col 4: "Repair" for repairable checks
  bool repairLink = false;  // col 4 underlined and blue: a repair is offered
  // Level of the check's latest run in this grid, when it ran (not shown; for --run).
  std::optional<std::int32_t> lastLevel;
};

inline constexpr int kGridColumns = 6;
// Header texts and widths (twips) of the grid columns 0 to 5; column 5 is hidden.
extern const char* const kColumnHeaders[kGridColumns];
extern const int kColumnWidthsTwips[kGridColumns];

// Where the window learns that the model changed. All methods run on the caller's thread,
// inside the model's event methods.
class frmMainView {
 public:
  virtual ~frmMainView() = default;
  virtual void GridChanged() {}  // rows added or removed
  virtual void RowChanged(int /*row*/) {}
  virtual void StateChanged() {}  // caption, labels, buttons, busy state, current cell
  // A run is about to start check `name`, the n-th of m ticked checks.
  virtual void Progress(int /*n*/, int /*m*/, const std::string& /*name*/) {}
  virtual void CloseRequested() {}  // the window is to be unloaded
};

// The program's own parts that the window drives. The program's come from
// MakeProgramParts(); tests give doubles.
class ProgramParts {
 public:
  virtual ~ProgramParts() = default;
  // PrivilegeCheck: the maintenance context of the maker's staff.
  virtual bool Privileged() = 0;
  // DbLocator: the scheduling database as the data layer resolved it; std::nullopt when none
  // is configured.
  virtual std::optional<db::ConnectionTarget> LocateDatabase() = 0;
  virtual std::unique_ptr<TestCatalogue> MakeCatalogue() = 0;
  // The builder lets window messages through with `doEvents` while it works.
  virtual std::unique_ptr<SchemaReferenceBuilder> MakeReferenceBuilder(
      const std::string& referenceDbPath, std::function<void()> doEvents) = 0;
  // Copies the SQLite file beside itself before a repair; returns the copy's path.
  virtual std::string BackupDatabase(const std::string& dbFile, double nowSerial) = 0;
};

// Everything the window reaches outside itself: the platform facilities (not owned; they must
// outlive the window; null means the platform's Default()), the program's parts and the
// settings of the command line. Defaults for the program come from MakeProgramServices().
struct FrmMainServices {
  std::shared_ptr<platform::Dialogs> dialogs;
  std::shared_ptr<platform::Clock> clock;
  platform::FileSystem* files = nullptr;  // the report and the database file
  platform::Shell* shell = nullptr;       // the viewer of the report
  // The setting of the authorisation code's date format (kSettingsKey, kAuthCodeFormatValue).
  const platform::Registry* registry = nullptr;
  std::shared_ptr<ProgramParts> parts;
  std::function<void()> doEvents;           // lets pending window messages through
  std::string commandLine;                  // the arguments, joined ("conf" shows the button)
  std::string programFolder;                // of the program's own files, ending in "/"
  std::string reportPath;                   // empty = programFolder + "REPORT.TXT"
  std::string referenceDbPath;              // --refdb; empty = the default place
  std::string fallbackViewer = "xdg-open";  // the program used without an association
  // --dry-run: every repair the user agrees to is a dry run (see frmMain::LastDryRun).
  bool dryRun = false;
};

// Registry place of the setting that holds the date format of the maintenance authorisation
// code: HKEY_LOCAL_MACHINE\SOFTWARE\OV\KALIVO\Solvik3, value "BerechtigungscodeFormat" (REG_SZ,
// a classic date format such as "ddmm"). Missing or empty: "ddmm".
inline constexpr const char* kSettingsKey = "SOFTWARE\\OV\\KALIVO\\Solvik3";
inline constexpr const char* kAuthCodeFormatValue = "BerechtigungscodeFormat";
std::string AuthCodeDateFormatSetting(const platform::Registry& registry);

// The database type that lblBaseInfo shows: "Access/Jet" for the file database, "SQL Server"
// for the provider "SQLOLEDB", otherwise the provider's name.
std::string DatabaseTypeText(const db::ConnectionTarget& target);

class frmMain {
 public:
  explicit frmMain(FrmMainServices services);
  ~frmMain();
  frmMain(const frmMain&) = delete;
  frmMain& operator=(const frmMain&) = delete;

  void SetView(frmMainView* view) { view_ = view; }

  // --- events -------------------------------------------------------------------------------
  void Start();      // before the window is shown: caption, maintenance button
  void Form_Load();  // catalogue, database, base information, rows
  void cmdRunTest_Click();
  void fg_Click(int row, int col);
  void fg_RowColChange(int row, int col);       // the user moved the current cell
  MousePointer fg_MouseMove(int row, int col);  // the pointer over a grid cell
  void cmdToggleTests_Click();
  void cmdShowReport_Click();
  enum class BuildResult { Built, Declined, Failed };
  BuildResult cmdBuildDB_Click();
  // Ends the program; during a run the run stops after the current check first.
  void cmdEnde_Click();

  // --- what the window shows ----------------------------------------------------------------
  const std::string& Caption() const { return caption_; }
  bool BuildButtonVisible() const { return buildVisible_; }
  const std::string& BaseInfo() const { return baseInfo_; }        // lblBaseInfo, three lines
  const std::string& Info() const { return info_; }                // lblInfo
  int RowCount() const { return static_cast<int>(rows_.size()); }  // check rows
  const GridRow& Row(int row) const;                               // row 1..RowCount()
  int CurrentRow() const { return currentRow_; }
  int CurrentCol() const { return currentCol_; }
  bool RunEnabled() const { return !busy_; }
  // While busy (run, repair, build) the other commands are refused as well, so that the grid
  // cannot change under a run; only "Beenden" is taken (it ends the run first).
  bool Busy() const { return busy_; }
  MousePointer ScreenPointer() const {
    return busy_ ? MousePointer::Hourglass : MousePointer::Default;
  }
  bool ExitRequested() const { return exitRequested_; }
  bool LoadFailed() const { return loadFailed_; }
  bool RunFailed() const { return runFailed_; }
  // How the latest repair ended (None before the first one; see RepairResult).
  using RepairResult = solvik3::RepairResult;
  RepairResult LastRepair() const { return lastRepair_; }
  // What the latest repair, when it was a dry run, would have changed.
  using DryRunResult = solvik3::DryRunResult;
  const DryRunResult& LastDryRun() const;
  const std::string& ReportPath() const { return reportPath_; }

  // Direct tick setting for scripted runs (--only); same meaning as column 1.
  void SetTick(int row, bool ticked);

  clsTestEnvironment& Environment() { return *env_; }
  // The connection string of the open database as the connection reports it.
  const std::string& ConnectionString() const { return connectionString_; }

 private:
  void AddTest(ISolvikTest& test, bool ticked);
  void FindBaseInfos();
  void OpenDatabase();
  void FillGrid(bool ticked);
  void SetCurrentCell(int row, int col);
  void ShowRowInfo(int row);
  void ShowStatus(int row, std::int32_t level);
  std::int32_t SandboxedRunTest(ISolvikTest& test);
  void RunRepair(int row);
  void StartViewer(const std::string& file);
  void ShowUnexpected(const std::string& handler);
  void SetBusy(bool busy);
  void Pump();
  void NotifyState();
  void NotifyRow(int row);
  std::string ExpectedAuthCode() const;
  ProgramParts& Parts() const;

  FrmMainServices s_;
  platform::FileSystem& files_;
  platform::Shell& shell_;
  const platform::Registry& registry_;
  frmMainView* view_ = nullptr;
  std::unique_ptr<TestCatalogue> binder_;
  std::unique_ptr<clsTestEnvironment> env_;
  std::vector<GridRow> rows_;
  std::string caption_ = "Solvik3 - Logische DB-Integritätsprüfung für den ORV KALIVO";
  bool buildVisible_ = false;
  std::string baseInfo_;
  std::string info_;
  int infoRow_ = -1;  // the row whose description lblInfo shows; -1 = none
  int currentRow_ = 0;
  int currentCol_ = 0;
  bool busy_ = false;
  bool exitRequested_ = false;
  bool loadFailed_ = false;
  bool runFailed_ = false;
  RepairResult lastRepair_ = RepairResult::None;
  std::unique_ptr<RepairSession> repair_;  // the latest repair
  std::string reportPath_;
  std::string connectionString_;
};

}  // namespace solvik3
