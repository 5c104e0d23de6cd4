// The window model driven as a user drives the window, with fake checks on a small fixture
// database, recording dialogs and a fixed clock.

#include "dbtools/solvik3/main_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "db/connection_string.h"
#include "db/testing/faulty_sqlite_vfs.h"
#include "dbtools/common/db_backup.h"
#include "dbtools/common/errmgr.h"
#include "dbtools/solvik3/binder.h"
#include "platform/clock.h"
#include "platform/testing/fake_dialogs.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/temp_folder.h"
#include "runtime/app_error.h"
#include "runtime/day_number.h"
#include "runtime/version.h"
#include "tools/dbgen/dbgen.h"

namespace solvik3 {
namespace {

using platform::DialogCall;
using platform::mrCancel;
using platform::mrNo;
using platform::mrOK;
using platform::mrYes;

// 15.03.2024 10:30:00
const double kNow = runtime::DayNumberFromDate(2024, 3, 15) + 10.5 / 24.0;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first value of a query on a database file, as text.
std::string TextOf(const std::string& path, const std::string& sql) {
  // Opened read-only so that checking a backup copy cannot change it. Close runs even after a
  // failed open, because SQLite may hand back a handle then. Finalize and close both accept null.
  sqlite3* h = nullptr;
  std::string text;
  if (sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
      text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return text;
}

// --- fake checks -------------------------------------------------------------------------------

struct FakeCheck : ISolvikTest {
  // Every call is appended to the shared trace, so tests can check the order in which the window
  // calls the checks.
  FakeCheck(std::string n, std::vector<std::string>* t) : name(std::move(n)), trace(t) {}
  std::string Name() const override { return name; }
  std::string Description() const override { return "Beschreibung von " + name; }
  // The trace records the version asked for, which lets tests see the version the window derived
  // from the database.
  bool UsableForDBVersion(std::int32_t v) const override {
    trace->push_back(name + ".UsableForDBVersion(" + std::to_string(v) + ")");
    return usable(v);
  }
  void init(clsTestEnvironment* e) override {
    trace->push_back(name + ".init");
    env = e;
  }
  std::int32_t RunTest() override {
    trace->push_back(name + ".RunTest");
    ++runs;
    // Writes through the window's environment. The report shows this line indented by two spaces.
    if (env) env->Log("Befund von " + name);
    return run();
  }

  std::string name;
  std::vector<std::string>* trace;
  // Applies to versions 15 to 59, so the usual fixture version 35 ticks the row and the version -1
  // of a database without a praxis row does not.
  std::function<bool(std::int32_t)> usable = [](std::int32_t v) { return v >= 15 && v < 60; };
  std::function<std::int32_t()> run = [] { return trOk; };
  clsTestEnvironment* env = nullptr;
  int runs = 0;
};

// Being repairable makes the row show "Repair". RunRepair logs first and then runs the optional
// hook, which tests use to change rooms or to throw.
struct FakeRepairable : FakeCheck, IRepairable {
  using FakeCheck::FakeCheck;
  void RunRepair() override {
    trace->push_back(name + ".RunRepair");
    ++repairs;
    if (env) env->Log("repariert: " + name);
    if (repair) repair();
  }
  std::string GetRepairQuestionPrompt() const override { return prompt; }
  std::string prompt;
  std::function<void()> repair;
  int repairs = 0;
};

// The tests expect the flag "[I]" and an unticked row for this kind on a database that is not
// internal.
struct FakeInternal : FakeCheck, IOnlyForInternalDb {
  using FakeCheck::FakeCheck;
};
// The tests expect the flag "[A]" for this kind; it stays ticked when it applies.
struct FakeJet : FakeCheck, IJetSpecific {
  using FakeCheck::FakeCheck;
};

class FakeCatalogue : public TestCatalogue {
 public:
  explicit FakeCatalogue(std::vector<std::unique_ptr<ISolvikTest>> tests)
      : tests_(std::move(tests)) {}
  std::int32_t CountTests() const override { return static_cast<std::int32_t>(tests_.size()); }
  ISolvikTest& GetTest(std::int16_t index) override {
    // Indexes are 1-based as the window passes them. An index out of range throws the same error
    // number that the real catalogue uses.
    if (index < 1 || index > CountTests()) throw runtime::AppError(kErrTestIndex, "Index");
    return *tests_[static_cast<std::size_t>(index - 1)];
  }
  std::string TestResultStr(std::int32_t result) const override {
    return Texts().TestResultStr(result);
  }

 private:
  // Built once and shared by all fake catalogues; only its result texts are read, so the texts
  // match the real catalogue's.
  static const clsTESTBINDER& Texts() {
    static const clsTESTBINDER binder("");  // only its result texts are used
    return binder;
  }
  std::vector<std::unique_ptr<ISolvikTest>> tests_;
};

struct RecordingView : frmMainView {
  // Records each progress call as "n/m name" so that a test can compare the whole sequence.
  void Progress(int n, int m, const std::string& name) override {
    progress.push_back(std::to_string(n) + "/" + std::to_string(m) + " " + name);
  }
  void CloseRequested() override { ++closeRequests; }
  std::vector<std::string> progress;
  int closeRequests = 0;
};

class FakeBuilder : public SchemaReferenceBuilder {
 public:
  explicit FakeBuilder(std::vector<std::string>* t) : trace(t) {}
  void CreateIfMissing() override { trace->push_back("CreateIfMissing"); }
  void OpenConfigDB() override { trace->push_back("OpenConfigDB"); }
  void OpenKalivoDB(std::shared_ptr<db::Connection> cn) override {
    trace->push_back(cn ? "OpenKalivoDB(cn)" : "OpenKalivoDB(null)");
  }
  // Reports version 35 whatever database is open.
  void GetKalivoDbBaseData(std::int32_t& v) override {
    v = 35;
    trace->push_back("GetKalivoDbBaseData");
  }
  void BuildTableInfo() override {
    trace->push_back("BuildTableInfo");
    // With failTables set, the build fails at the table step, after the earlier steps were traced.
    if (failTables) throw runtime::AppError(3021, "Tabellen kaputt");
  }
  void BuildIndexInfo() override { trace->push_back("BuildIndexInfo"); }
  std::vector<std::string>* trace;
  bool failTables = false;
};

// The program's parts as the fixture sets them.
class FakeParts : public ProgramParts {
 public:
  bool Privileged() override { return privileged; }
  // No located string means no configured database. Otherwise the string goes through the same
  // resolution as a real connection string.
  std::optional<db::ConnectionTarget> LocateDatabase() override {
    if (located.empty()) return std::nullopt;
    return db::ResolveConnection(located);
  }
  std::unique_ptr<TestCatalogue> MakeCatalogue() override {
    // Hands over the checks added since the previous window, so a test that loads a second window
    // must add its checks again.
    return std::make_unique<FakeCatalogue>(std::move(pending));
  }
  std::unique_ptr<SchemaReferenceBuilder> MakeReferenceBuilder(const std::string& path,
                                                               std::function<void()>) override {
    trace->push_back("builder(" + path + ")");
    auto b = std::make_unique<FakeBuilder>(trace);
    b->failTables = builderFails;
    return b;
  }
  // backupFails throws error 75 before anything is copied. realBackup makes a real copy on disk.
  // Otherwise the call is recorded, the time is checked against the fixed clock, and a made-up
  // copy path is returned.
  std::string BackupDatabase(const std::string& file, double now) override {
    if (backupFails) throw runtime::AppError(75, "Platte voll");
    if (realBackup) return dbtools::BackupSqliteDatabase(file, now);
    backups.push_back(file);
    EXPECT_DOUBLE_EQ(now, kNow);
    return file + ".kopie";
  }

  std::vector<std::unique_ptr<ISolvikTest>> pending;
  std::vector<std::string>* trace = nullptr;
  std::vector<std::string> backups;
  std::string located;
  bool privileged = false;
  bool backupFails = false;
  bool realBackup = false;
  bool builderFails = false;
};

// The desktop: the associated program as the fixture sets it; started programs are recorded.
class FakeShell : public platform::ShellWrapper {
 public:
  // Wraps the real shell but overrides both the file association and the start of programs, so no
  // program is ever started by a test.
  FakeShell() : ShellWrapper(platform::Shell::Default()) {}
  std::string AssociatedProgramForFile(const std::string&) override { return associated; }
  // With startError set, the start fails and hands back that text; otherwise the program and its
  // first argument are recorded.
  bool StartDetached(const std::vector<std::string>& argv, std::string* error) override {
    if (!startError.empty()) {
      if (error) *error = startError;
      return false;
    }
    started.push_back(argv[0] + " " + (argv.size() > 1 ? argv[1] : ""));
    return true;
  }
  std::string associated;
  std::string startError;
  std::vector<std::string> started;
};

// --- fixture -----------------------------------------------------------------------------------

class WindowTest : public ::testing::Test {
 protected:
  // Clears the error manager's global state so that error reports of earlier tests cannot leak
  // into this one.
  WindowTest() {
    folder_ = temp_.Path();
    errmgr::ResetState();
    dialogs = std::make_shared<platform::FakeDialogs>();
    clock = std::make_shared<platform::FixedClock>(kNow);
    s.dialogs = dialogs;
    s.clock = clock;
    // The report and the undo files land in the temporary folder, because the report path defaults
    // to programFolder + "REPORT.TXT".
    s.programFolder = folder_.string() + "/";
    parts->trace = &trace;
    s.parts = parts;
    s.shell = &shell;
    s.registry = &registry;
    // A distinct name, so the tests can tell the fallback viewer from an associated program.
    s.fallbackViewer = "fallback-viewer";
  }
  ~WindowTest() override {
    // The window goes first so that its connection is closed before the fixture database is
    // dropped.
    w.reset();
    db.reset();
  }

  // A database of `version` (no praxis row for -1) with `patients` patients.
  void MakeDb(std::int32_t version = 35, int patients = 0) {
    // The window and the old fixture are dropped before the file is made again, so no open
    // connection holds the old file.
    w.reset();
    db.reset();
    db = std::make_unique<dbgen::Fixture>((folder_ / "kalivo.db").string(),
                                          version < 0 ? 35 : version, version >= 0);
    for (int i = 1; i <= patients; ++i) db->Insert("patient", {{"patientnr", i}});
    located = db->ConnectionString();
  }

  template <class T = FakeCheck>
  T& Add(const std::string& name) {
    // The check moves into the pending list, but the object keeps its address, so the returned
    // reference stays valid after the catalogue takes it over.
    auto check = std::make_unique<T>(name, &trace);
    T& ref = *check;
    parts->pending.push_back(std::move(check));
    return ref;
  }

  frmMain& Load() {
    // A test that set neither a fixture nor a located string gets a default version-35 database.
    if (!db && located.empty()) MakeDb();
    // The window gets a copy of the services, so later changes to s affect only windows made
    // afterwards.
    w = std::make_unique<frmMain>(s);
    w->SetView(&view);
    // Start and then Form_Load, the order in which the views raise them before showing the window.
    w->Start();
    w->Form_Load();
    return *w;
  }

  std::string ReportPath() const { return s.programFolder + "REPORT.TXT"; }
  // Report lines without the time stamp "10:30:00 " and without CR. Continuation lines of a
  // text with line breaks (an error report) carry no stamp and come as written.
  std::vector<std::string> ReportLines() const {
    std::ifstream in(ReportPath(), std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
      // Every report line must end in CR LF; a line without CR fails the test but is still
      // returned.
      EXPECT_TRUE(!line.empty() && line.back() == '\r') << "line without CR LF: " << line;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The fixed clock makes every stamp "10:30:00 ", which is cut off only where it begins the
      // line.
      lines.push_back(line.rfind("10:30:00 ", 0) == 0 ? line.substr(9) : line);
    }
    return lines;
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto& c : dialogs->calls()) texts.push_back(c.text);
    return texts;
  }
  static std::vector<std::string> Closing() {
    // The three lines that end every report, with the date and time of the fixed clock.
    return {"", "Dieser Bericht wurde erzeugt am 15.03.2024 10:30:00",
            "Ersteller: Kalivo Solvik3 Analyzer"};
  }
  static std::vector<std::string> Header(const std::string& kind, const std::string& name) {
    // A name is framed by two lines of 48 asterisks, with the kind ("TEST", "REPAIR", ...) before
    // it.
    return {std::string(48, '*'), "** " + kind + ": " + name, std::string(48, '*')};
  }

  platform::testing::TempFolder temp_{"solvik3-window"};
  std::filesystem::path folder_;
  // A registry kept in files in the temporary folder, so the authorisation-code setting can be
  // written per test.
  platform::FileRegistry registry{platform::RegistryFiles::InFolder(temp_.String())};
  std::shared_ptr<FakeParts> parts = std::make_shared<FakeParts>();
  FakeShell shell;
  std::unique_ptr<dbgen::Fixture> db;
  std::shared_ptr<platform::FakeDialogs> dialogs;
  std::shared_ptr<platform::FixedClock> clock;
  FrmMainServices s;
  std::vector<std::string> trace;
  // What the tests set and read of the parts and the desktop.
  std::string& located = parts->located;
  std::vector<std::string>& backups = parts->backups;
  bool& privileged = parts->privileged;
  bool& backupFails = parts->backupFails;
  bool& builderFails = parts->builderFails;
  std::vector<std::string>& started = shell.started;
  std::string& associated = shell.associated;
  RecordingView view;
  std::unique_ptr<frmMain> w;
};

// --- start ------------------------------------------------------------------------------------

TEST_F(WindowTest, CaptionCarriesTheProgramVersion) {
  frmMain& m = Load();
  // After Start and Form_Load the caption carries the program version.
  EXPECT_EQ(m.Caption(), std::string("Solvik3 ") + runtime::kProgramVersion +
                             " - Logische Konsistenzprüfung ORV KALIVO");
}

TEST_F(WindowTest, MaintenanceButtonShowsForConfAnywhereOrPrivilegedContext) {
  struct Case {
    std::string commandLine;
    bool privileged;
    bool visible;
  };
  // The expected results show that "conf" counts in any letter case anywhere in the command line,
  // even inside "/reconfigure" or a path. "cnf co nf" does not count, and a privileged context
  // shows the button with an empty command line.
  for (const Case& c : std::vector<Case>{{"", false, false},
                                         {"conf", false, true},
                                         {"CONF", false, true},
                                         {"/reconfigure", false, true},
                                         {"--db /daten/Config/kalivo.db", false, true},
                                         {"cnf co nf", false, false},
                                         {"", true, true}}) {
    s.commandLine = c.commandLine;
    privileged = c.privileged;
    // A fresh window per case that runs only Start, so no database is opened.
    frmMain m(s);
    m.Start();
    EXPECT_EQ(m.BuildButtonVisible(), c.visible) << "'" << c.commandLine << "'";
  }
}

// --- load -------------------------------------------------------------------------------------

TEST_F(WindowTest, LoadShowsBaseInformationAndFillsRowsBeforeInit) {
  MakeDb(35);
  Add("Alpha");
  Add<FakeRepairable>("Beta");
  Add<FakeInternal>("Gamma");
  // The check applies to every version, so on the file database the row stays ticked and carries
  // "[A]".
  Add<FakeJet>("Delta").usable = [](std::int32_t) { return true; };
  auto& old = Add("Epsilon");
  // The check applies only from version 40, so on version 35 it is unticked and flagged with the
  // version it failed on: "[!DB(35)]".
  old.usable = [](std::int32_t v) { return v >= 40; };
  frmMain& m = Load();

  EXPECT_FALSE(m.LoadFailed());
  EXPECT_EQ(m.BaseInfo(),
            "DB-Typ .......... : Access/Jet\nDB-Version ...... : 35\nInterne Pat-DB .. : Nein");
  ASSERT_EQ(m.RowCount(), 5);
  struct Expect {
    std::string test;
    std::int32_t tick;
    std::string flags;
    std::string repair;
  };
  // Row texts carry the catalogue index with two digits. Ticks are -1 or 0 as in column 1. Only
  // the repairable check shows "Repair", and no link is active before a run.
  const std::vector<Expect> expected = {{"01. Alpha", -1, "", ""},
                                        {"02. Beta", -1, "", "Repair"},
                                        {"03. Gamma", 0, "[I]", ""},
                                        {"04. Delta", -1, "[A]", ""},
                                        {"05. Epsilon", 0, "[!DB(35)]", ""}};
  for (int r = 1; r <= 5; ++r) {
    const GridRow& row = m.Row(r);
    EXPECT_EQ(row.test, expected[r - 1].test);
    EXPECT_EQ(row.tick, expected[r - 1].tick) << row.test;
    EXPECT_EQ(row.flags, expected[r - 1].flags) << row.test;
    EXPECT_EQ(row.repair, expected[r - 1].repair) << row.test;
    EXPECT_FALSE(row.repairLink);
    EXPECT_TRUE(row.status.empty());
  }
  // Each check is asked for its row before its init.
  auto pos = [&](const std::string& entry) {
    return std::find(trace.begin(), trace.end(), entry) - trace.begin();
  };
  // The first two checks prove that each check is asked for its row and then initialised before
  // the next check is asked.
  EXPECT_LT(pos("Alpha.UsableForDBVersion(35)"), pos("Alpha.init"));
  EXPECT_LT(pos("Beta.UsableForDBVersion(35)"), pos("Beta.init"));
  EXPECT_LT(pos("Alpha.init"), pos("Beta.UsableForDBVersion(35)"));

  EXPECT_EQ(m.CurrentRow(), 1);
  EXPECT_EQ(m.CurrentCol(), 0);
  // The first row is current after loading. The label shows the check's name in capitals, an empty
  // line and the description.
  EXPECT_EQ(m.Info(), "ALPHA\n\nBeschreibung von Alpha");
  EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(WindowTest, EmptyPraxisGivesVersionMinusOneAndUnticksRangeChecks) {
  // Version -1 comes from the missing praxis row. With these 151 patients the base information
  // reports an internal patient database.
  MakeDb(-1, 151);
  Add("Bereich");
  Add<FakeRepairable>("Immer").usable = [](std::int32_t) { return true; };
  Add<FakeInternal>("Intern");
  frmMain& m = Load();
  EXPECT_EQ(m.BaseInfo(),
            "DB-Typ .......... : Access/Jet\nDB-Version ...... : -1\nInterne Pat-DB .. : Ja");
  // The out-of-range check loses its tick and gets the flag with the derived version, -1.
  EXPECT_EQ(m.Row(1).flags, "[!DB(-1)]");
  EXPECT_EQ(m.Row(1).tick, 0);
  EXPECT_EQ(m.Row(2).flags, "");
  EXPECT_EQ(m.Row(2).tick, -1);
  // Flags add up: the internal mark comes first, then the version mark.
  EXPECT_EQ(m.Row(3).flags, "[I][!DB(-1)]");
}

TEST_F(WindowTest, PlainFilePathOpensAsFileDatabase) {
  MakeDb(35);
  // A bare path with no provider. The connection string the window reports gains the file-database
  // provider prefix.
  located = db->Path();
  Add<FakeJet>("Jet").usable = [](std::int32_t) { return true; };
  frmMain& m = Load();
  EXPECT_FALSE(m.LoadFailed());
  EXPECT_EQ(m.ConnectionString(), "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + db->Path());
  EXPECT_EQ(m.Row(1).tick, -1);
}

TEST(DatabaseType, FollowsTheResolvedTargetAndTheDriversAnswer) {
  // The resolved target alone decides: both file providers and a bare path give "Access/Jet", both
  // server providers give "SQL Server", and ODBC gives the provider's name.
  const std::pair<const char*, const char*> cases[] = {
      {"/srv/kalivo.db", "Access/Jet"},
      {"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/srv/kalivo.db", "Access/Jet"},
      {"Provider=SQLOLEDB.1;Server=srv;Database=kalivo", "SQL Server"},
      {"Provider=SQLNCLI11;Server=srv;Database=kalivo", "SQL Server"},
      {"Provider=MSDASQL;DSN=kalivo", "MSDASQL"},
      {"DSN=kalivo", "MSDASQL"},
  };
  for (const auto& [cs, type] : cases)
    EXPECT_EQ(DatabaseTypeText(db::ResolveConnection(cs)), type) << cs;
  const std::pair<const char*, const char*> answers[] = {
      {"PostgreSQL", "PostgreSQL"},
      {"SQLite", "SQLite"},
      {"Microsoft SQL Server", "MSDASQL"},
  };
  // For ODBC the name the driver reports replaces the provider name, except for the one server
  // name that still gives "MSDASQL".
  for (const auto& [dbms, type] : answers) {
    db::ConnectionTarget target = db::ResolveConnection("DSN=kalivo");
    target.dbmsName = dbms;
    EXPECT_EQ(DatabaseTypeText(target), type) << dbms;
  }
}

TEST_F(WindowTest, MissingDatabaseReportsLoadErrorAndShowsNoRows) {
  // A path to a file that does not exist. Loading must fail without creating it.
  located = (folder_ / "fehlt.db").string();
  Add("Alpha");
  frmMain& m = Load();
  EXPECT_TRUE(m.LoadFailed());
  EXPECT_EQ(m.RowCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "fehlt.db")) << "no empty database may be created";
  ASSERT_EQ(dialogs->calls().size(), 1u);
  const DialogCall& box = dialogs->calls()[0];
  // The box carries error 53, the missing path and the handler in square brackets, with the
  // critical icon.
  EXPECT_EQ(box.text, "Unerwarteter Fehler 53: Die Datenbankdatei '" +
                          (folder_ / "fehlt.db").string() +
                          "' wurde nicht gefunden.\n[frmMain.Form_Load]");
  EXPECT_EQ(box.style, platform::mbCritical);

  // A run then writes only the closing lines.
  m.cmdRunTest_Click();
  std::vector<std::string> expected = {"Report created at 15.03.2024 10:30:00"};
  for (const auto& l : Closing()) expected.push_back(l);
  EXPECT_EQ(ReportLines(), expected);
}

TEST_F(WindowTest, FailingRowEndsTheGridWithAnEmptyRow) {
  MakeDb(35);
  Add("Alpha");
  // The second check throws while its row is being made, so the third is never asked.
  Add("Struktur").usable = [](std::int32_t) -> bool {
    throw runtime::AppError(3044, "Referenzdatenbank fehlt");
  };
  Add("Gamma");
  frmMain& m = Load();
  EXPECT_TRUE(m.LoadFailed());
  // The failing row stays as an empty, unticked row at the end of the grid.
  ASSERT_EQ(m.RowCount(), 2);
  EXPECT_EQ(m.Row(1).test, "01. Alpha");
  EXPECT_EQ(m.Row(2).test, "");
  EXPECT_EQ(m.Row(2).tick, 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0],
            "Unerwarteter Fehler 3044: Referenzdatenbank fehlt\n[frmMain.Form_Load]");
  // The error report names AddTest as the place of the error, while the box names Form_Load.
  EXPECT_NE(errmgr::ErrorReport().find("frmMain.AddTest"), std::string::npos);
}

// --- run --------------------------------------------------------------------------------------

TEST_F(WindowTest, RunWritesReportAndShowsEachLevel) {
  struct Case {
    std::int32_t level;
    std::string status;
    StatusPicture picture;
    bool link;
  };
  // Each level maps to a status text, a picture and whether the repair link is active. The link is
  // off for OK, "not implemented" and "not done", but on for the unknown level 20, which shows no
  // text and no picture.
  const std::vector<Case> cases = {
      {trOk, "OK", StatusPicture::Ok, false},
      {trWarning, "WARNING", StatusPicture::Warn, true},
      {trSevere, "SEVERE", StatusPicture::Boese, true},
      {trError, "ERROR OCCURRED", StatusPicture::Fehler, true},
      {trNotImplemented, "", StatusPicture::None, false},
      {trNotDone, "", StatusPicture::None, false},
      {20, "", StatusPicture::None, true},
  };
  MakeDb(35);
  for (const Case& c : cases) {
    // Names carry the level values, so the progress list below follows the order of the cases.
    Add<FakeRepairable>("L" + std::to_string(c.level)).run = [level = c.level] { return level; };
  }
  frmMain& m = Load();
  m.cmdRunTest_Click();

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const GridRow& row = m.Row(static_cast<int>(i) + 1);
    EXPECT_EQ(row.status, cases[i].status) << cases[i].level;
    EXPECT_EQ(row.picture, cases[i].picture) << cases[i].level;
    EXPECT_EQ(row.repair, "Repair");
    EXPECT_EQ(row.repairLink, cases[i].link) << cases[i].level;
    // The hand pointer appears only over column 4 of a row with an active link; column 3 and the
    // fixed row keep the default pointer.
    EXPECT_EQ(m.fg_MouseMove(static_cast<int>(i) + 1, 4),
              cases[i].link ? MousePointer::Hand : MousePointer::Default);
    EXPECT_EQ(m.fg_MouseMove(static_cast<int>(i) + 1, 3), MousePointer::Default);
  }
  EXPECT_EQ(m.fg_MouseMove(0, 4), MousePointer::Default);

  std::vector<std::string> expected;
  for (const Case& c : cases) {
    const std::string name = "L" + std::to_string(c.level);
    for (const auto& l : Header("TEST", name)) expected.push_back(l);
    expected.push_back("  Befund von " + name);
    // An OK result adds the no-findings line and an empty line; every other level adds one line of
    // two spaces.
    if (c.level == trOk) {
      expected.push_back("(keine Beanstandungen)");
      expected.push_back("");
    } else {
      expected.push_back("  ");
    }
  }
  expected.push_back("Report created at 15.03.2024 10:30:00");
  for (const auto& l : Closing()) expected.push_back(l);
  EXPECT_EQ(ReportLines(), expected);

  // The last row run is current, and the label follows it; the window is idle again.
  EXPECT_EQ(m.CurrentRow(), 7);
  EXPECT_EQ(m.Info(), "L20\n\nBeschreibung von L20");
  EXPECT_TRUE(m.RunEnabled());
  EXPECT_EQ(view.progress, (std::vector<std::string>{"1/7 L10", "2/7 L50", "3/7 L70", "4/7 L100",
                                                     "5/7 L0", "6/7 L1", "7/7 L20"}));
}

TEST_F(WindowTest, ProgressLabelNamesTheRunningCheck) {
  MakeDb(35);
  std::string seen;
  Add("Erster").run = [] { return trOk; };
  Add("Zweiter").run = [&] {
    // Read from inside the second check, while the window is busy. The label is prefixed with the
    // running position "Test 2 von 2".
    seen = w->Info();
    EXPECT_TRUE(w->Busy());
    EXPECT_FALSE(w->RunEnabled());
    EXPECT_EQ(w->ScreenPointer(), MousePointer::Hourglass);
    return trOk;
  };
  Load().cmdRunTest_Click();
  EXPECT_EQ(seen, "Test 2 von 2 läuft ...\n\nZWEITER\n\nBeschreibung von Zweiter");
}

TEST_F(WindowTest, RunWithNothingTickedWritesOnlyClosingLinesAndClearsStatus) {
  MakeDb(35);
  Add<FakeRepairable>("A").run = [] { return trWarning; };
  Add("B");
  frmMain& m = Load();
  m.cmdRunTest_Click();
  ASSERT_EQ(m.Row(1).status, "WARNING");
  // Clicks on column 1 untick both rows, so the second run has nothing to do.
  m.fg_Click(1, 1);
  m.fg_Click(2, 1);
  m.cmdRunTest_Click();

  std::vector<std::string> expected = {"Report created at 15.03.2024 10:30:00"};
  for (const auto& l : Closing()) expected.push_back(l);
  EXPECT_EQ(ReportLines(), expected);
  for (int r = 1; r <= 2; ++r) {
    // A run with nothing ticked still clears the status, picture and last level of every row.
    EXPECT_EQ(m.Row(r).status, "");
    EXPECT_EQ(m.Row(r).picture, StatusPicture::None);
    EXPECT_FALSE(m.Row(r).lastLevel.has_value());
  }
  EXPECT_EQ(view.progress.size(), 2u) << "only the first run had ticked checks";
}

TEST_F(WindowTest, FailingCheckIsRecordedAndTheRunGoesOn) {
  MakeDb(35);
  // The check throws instead of returning a level; the run must record it and go on.
  Add<FakeRepairable>("Kaputt").run = []() -> std::int32_t {
    throw runtime::AppError(3265, "Feld nicht gefunden");
  };
  Add("Danach");
  frmMain& m = Load();
  m.cmdRunTest_Click();

  EXPECT_EQ(m.Row(1).status, "ERROR OCCURRED");
  EXPECT_EQ(m.Row(1).picture, StatusPicture::Fehler);
  EXPECT_TRUE(m.Row(1).repairLink);
  EXPECT_EQ(m.Row(2).status, "OK");
  EXPECT_TRUE(dialogs->calls().empty()) << "a failing check shows no box";

  const auto lines = ReportLines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[3], "  Befund von Kaputt");
  EXPECT_EQ(lines[4], "  ERROR DURING TEST");
  EXPECT_EQ(lines[5].rfind("  ERROR REPORT: ", 0), 0u);
  std::ifstream in(ReportPath());
  std::stringstream all;
  all << in.rdbuf();
  // The error report inside the report names the failing handler together with the check's name.
  EXPECT_NE(all.str().find("SandboxedRunTest(oTest='Kaputt')"), std::string::npos) << all.str();
  EXPECT_NE(all.str().find("Feld nicht gefunden"), std::string::npos);
  EXPECT_NE(all.str().find("** TEST: Danach"), std::string::npos);
  // No error is pending afterwards, so the next check starts clean.
  EXPECT_EQ(errmgr::Err().number, 0) << "the sandbox ends its error";
}

TEST_F(WindowTest, UnwritableReportIsReportedAndTheWindowStaysUsable) {
  MakeDb(35);
  Add("A");
  // A report in a folder that does not exist cannot be opened; the run fails but the window is
  // idle again.
  s.reportPath = (folder_ / "gibt-es-nicht" / "REPORT.TXT").string();
  frmMain& m = Load();
  m.cmdRunTest_Click();
  EXPECT_TRUE(m.RunFailed());
  EXPECT_TRUE(m.RunEnabled());
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].rfind("Unerwarteter Fehler ", 0), 0u);
  EXPECT_NE(Messages()[0].find("\n[frmMain.cmdRunTest_Click]"), std::string::npos);
}

TEST_F(WindowTest, ReportFillingTheDiskEndsTheRunAndKeepsWhatWasWritten) {
  MakeDb(35);
  for (const char* name : {"Erster", "Zweiter", "Dritter"}) Add(name);
  Load().cmdRunTest_Click();
  ASSERT_FALSE(w->RunFailed());
  // A full run on a healthy disk gives the complete report to compare against.
  const std::string whole = temp_.Read("REPORT.TXT");

  // The same run again, on a disk that is full in the middle of the second check's lines.
  platform::testing::FaultyFileSystem disk;
  // The byte limit falls five bytes into the second check's log line, so the write fails in the
  // middle of that line.
  const std::size_t room = whole.find("Befund von Zweiter") + 5;
  disk.FailAfterBytes(room, platform::ERROR_DISK_FULL, "REPORT.TXT");
  s.files = &disk;
  // New checks, because the first window's catalogue took the earlier ones.
  for (const char* name : {"Erster", "Zweiter", "Dritter"}) Add(name);
  frmMain& m = Load();
  dialogs->Clear();
  m.cmdRunTest_Click();

  EXPECT_TRUE(m.RunFailed());
  EXPECT_FALSE(m.Busy());
  // What was written before the disk filled stays in the file, exactly up to the limit.
  EXPECT_EQ(temp_.Read("REPORT.TXT"), whole.substr(0, room));
  ASSERT_EQ(Messages().size(), 1u);
  // Error 61 with the report's path, shown once under the run handler. The error report traces it
  // back to the environment's Log call.
  EXPECT_EQ(Messages()[0], "Unerwarteter Fehler 61: Datenträger voll (" + ReportPath() +
                               ")\n[frmMain.cmdRunTest_Click]");
  EXPECT_NE(errmgr::ErrorReport().find("  Call Stack: clsTestEnvironment.Log(s="),
            std::string::npos);

  // With space again the next run writes the whole report.
  disk.FailAfterBytes(UINT64_MAX);
  dialogs->Clear();
  m.cmdRunTest_Click();
  EXPECT_FALSE(m.RunFailed());
  EXPECT_EQ(temp_.Read("REPORT.TXT"), whole);
}

// --- grid clicks ------------------------------------------------------------------------------

TEST_F(WindowTest, TickToggleIgnoresApplicabilityAndFixedRow) {
  MakeDb(35);
  auto& old = Add("Alt");
  old.usable = [](std::int32_t) { return false; };
  frmMain& m = Load();
  // The check applies to no version, so it starts unticked.
  ASSERT_EQ(m.Row(1).tick, 0);
  m.fg_Click(1, 1);
  EXPECT_EQ(m.Row(1).tick, -1);
  m.fg_Click(1, 1);
  EXPECT_EQ(m.Row(1).tick, 0);
  // Clicks on the fixed row or on another column leave the tick alone.
  m.fg_Click(0, 1);  // fixed row
  m.fg_Click(1, 2);  // another column
  EXPECT_EQ(m.Row(1).tick, 0);

  // A ticked row whose check does not apply still runs.
  m.fg_Click(1, 1);
  // The tick alone decides what runs; applicability is not checked again.
  m.cmdRunTest_Click();
  EXPECT_EQ(old.runs, 1);
}

TEST_F(WindowTest, GreyRepairLinkDoesNothing) {
  MakeDb(35);
  auto& ok = Add<FakeRepairable>("Gut");
  frmMain& m = Load();
  // Before any run, and after an OK result, the link is not active, so clicks on column 4 ask
  // nothing.
  m.fg_Click(1, 4);  // before any run
  m.cmdRunTest_Click();
  m.fg_Click(1, 4);
  EXPECT_TRUE(dialogs->calls().empty());
  EXPECT_EQ(ok.repairs, 0);
}

TEST_F(WindowTest, RowChangeShowsNameAndDescriptionAndEmptiesOnFixedRow) {
  MakeDb(35);
  Add("Erster");
  Add("Zweiter Test");
  frmMain& m = Load();
  // Moving to a cell stores the column as well and shows the row's name and description.
  m.fg_RowColChange(2, 3);
  EXPECT_EQ(m.Info(), "ZWEITER TEST\n\nBeschreibung von Zweiter Test");
  EXPECT_EQ(m.CurrentCol(), 3);
  // The fixed row empties the label.
  m.fg_RowColChange(0, 0);
  EXPECT_EQ(m.Info(), "");
}

// --- repair -----------------------------------------------------------------------------------

class RepairTest : public WindowTest {
 protected:
  FakeRepairable& Faulty(const std::string& prompt = {}) {
    auto& c = Add<FakeRepairable>("Doppelte Nummern");
    // A warning result makes the repair link active after a run.
    c.run = [] { return trWarning; };
    c.prompt = prompt;
    return c;
  }
  // Three rooms, and a repair that deletes one, renames the others and then fails.
  FakeRepairable& FailingRoomRepair() {
    MakeDb(35);
    for (int nr = 1; nr <= 3; ++nr) db->Insert("raum", {{"id", nr}, {"bezeichnung", "Raum"}});
    auto& c = Faulty();
    // The lambda holds the check by reference; the check lives on in the window's catalogue after
    // Load, so the reference stays valid.
    c.repair = [&c] {
      c.env->cn->Execute("DELETE FROM raum WHERE id = 1");
      c.env->cn->Execute("UPDATE raum SET bezeichnung = 'neu'");
      throw runtime::AppError(3022, "Schlüsselverletzung");
    };
    return c;
  }
  // The report of one run of the faulty check, which every repair test then extends.
  std::vector<std::string> RunReportLines() {
    std::vector<std::string> lines = Header("TEST", "Doppelte Nummern");
    lines.push_back("  Befund von Doppelte Nummern");
    lines.push_back("  ");
    lines.push_back("Report created at 15.03.2024 10:30:00");
    for (const auto& l : Closing()) lines.push_back(l);
    return lines;
  }
};

TEST_F(RepairTest, YesCopiesTheDatabaseThenRepairsAndAppendsToTheReport) {
  MakeDb(35);
  auto& c = Faulty();
  frmMain& m = Load();
  m.cmdRunTest_Click();
  // Yes answers the question, and OK closes the information box that follows.
  dialogs->QueueMsgBox(mrYes);
  dialogs->QueueMsgBox(mrOK);
  m.fg_Click(1, 4);

  EXPECT_EQ(c.repairs, 1);
  EXPECT_EQ(m.LastRepair(), frmMain::RepairResult::Repaired);
  // The copy is made from the database file before the repair runs.
  ASSERT_EQ(backups, std::vector<std::string>{db->Path()});
  ASSERT_EQ(dialogs->calls().size(), 2u);
  EXPECT_EQ(dialogs->calls()[0].text,
            "Möchten Sie das Problem 'Doppelte Nummern' wirklich reparieren?");
  EXPECT_EQ(dialogs->calls()[0].style,
            platform::mbYesNoCancel | platform::mbQuestion | platform::mbAnswerRequired);
  EXPECT_EQ(dialogs->calls()[1].text,
            "Die Reparatur wurde durchgeführt. Bitte lassen Sie die Tests noch einmal durchlaufen, "
            "um sicherzustellen, dass der Fehler tatsächlich behoben wurde.");
  EXPECT_EQ(dialogs->calls()[1].style, platform::mbInformation);

  std::vector<std::string> expected = RunReportLines();
  // The repair is appended after the run's closing lines, starting with the copy's path and
  // followed by the repair's log.
  for (const auto& l : Header("REPAIR", "Doppelte Nummern")) expected.push_back(l);
  expected.push_back("Sicherungskopie der Datenbank: " + db->Path() + ".kopie");
  expected.push_back("  repariert: Doppelte Nummern");
  // The repair leaves the indentation as it is, so the closing lines follow it.
  for (const auto& l : Closing()) expected.push_back("  " + l);
  EXPECT_EQ(ReportLines(), expected);
  // The grid row is not updated by a repair.
  EXPECT_TRUE(m.Row(1).repairLink);
  EXPECT_TRUE(m.RunEnabled());
}

TEST_F(RepairTest, NoOrCancelLeavesTheWindowIdleAndRepairsNothing) {
  for (auto answer : {mrNo, mrCancel}) {
    trace.clear();
    backups.clear();
    // MakeDb drops the previous window, so each answer gets a fresh window and database.
    MakeDb(35);
    auto& c = Faulty();
    frmMain& m = Load();
    m.cmdRunTest_Click();
    dialogs->QueueMsgBox(answer);
    m.fg_Click(1, 4);
    EXPECT_EQ(c.repairs, 0);
    // No and Cancel both count as declined; nothing is copied and nothing is repaired.
    EXPECT_EQ(m.LastRepair(), frmMain::RepairResult::Declined);
    EXPECT_TRUE(backups.empty());
    EXPECT_TRUE(m.RunEnabled());
    EXPECT_FALSE(m.Busy());
    // The report was opened for appending and closed again.
    std::vector<std::string> expected = RunReportLines();
    // Even a declined repair appends the closing lines to the report once more.
    for (const auto& l : Closing()) expected.push_back(l);
    EXPECT_EQ(ReportLines(), expected);
    dialogs->Clear();
  }
}

TEST_F(RepairTest, PromptPrecedesTheQuestionAndKritischMakesItCritical) {
  struct Case {
    std::string prompt;
    int icon;
  };
  // Only the second case, with the uppercase word inside the text, expects the critical icon. The
  // word at the very start, or in lower case, keeps the question icon.
  for (const Case& c :
       std::vector<Case>{{"Achtung: Termine werden gelöscht.", platform::mbQuestion},
                         {"Dies ist KRITISCH!", platform::mbCritical},
                         {"KRITISCH am Anfang", platform::mbQuestion},
                         {"Das ist kritisch", platform::mbQuestion}}) {
    MakeDb(35);
    Faulty(c.prompt);
    frmMain& m = Load();
    m.cmdRunTest_Click();
    dialogs->Clear();
    dialogs->QueueMsgBox(mrNo);
    m.fg_Click(1, 4);
    ASSERT_EQ(dialogs->calls().size(), 1u);
    // A non-empty prompt comes first, followed by a shorter question without the check's name.
    EXPECT_EQ(dialogs->calls()[0].text,
              c.prompt + "\n\nMöchten Sie das Problem wirklich reparieren?");
    EXPECT_EQ(dialogs->calls()[0].style,
              platform::mbYesNoCancel | platform::mbAnswerRequired | c.icon)
        << c.prompt;
  }
}

TEST_F(RepairTest, FailedCopyStopsTheRepair) {
  MakeDb(35);
  auto& c = Faulty();
  // The backup throws, so the repair must not start.
  backupFails = true;
  frmMain& m = Load();
  m.cmdRunTest_Click();
  dialogs->QueueMsgBox(mrYes);
  m.fg_Click(1, 4);
  EXPECT_EQ(c.repairs, 0);
  EXPECT_EQ(m.LastRepair(), frmMain::RepairResult::Failed);
  ASSERT_EQ(dialogs->calls().size(), 2u);
  EXPECT_EQ(dialogs->calls()[1].text,
            "Vor der Reparatur konnte keine Sicherungskopie der Datenbank angelegt werden:\n"
            "Platte voll\n\nDie Reparatur wurde nicht ausgeführt.");
  EXPECT_EQ(dialogs->calls()[1].style, platform::mbExclamation);
  // No repair section is written to the report.
  for (const auto& line : ReportLines()) EXPECT_EQ(line.find("REPAIR"), std::string::npos);
  EXPECT_TRUE(m.RunEnabled());
}

// No copy of a server database can be made: the rows the repair changes go to an undo file
// beside the report, named in the report and in the closing message, and the script puts them
// back.
TEST_F(RepairTest, OdbcConnectionWritesTheUndoFileInsteadOfACopy) {
  MakeDb(35);
  for (int nr = 1; nr <= 3; ++nr) db->Insert("raum", {{"id", nr}, {"bezeichnung", "Raum"}});
  const std::string rooms = "SELECT group_concat(id || '=' || bezeichnung, ',') FROM raum";
  const std::string before = db->Scalar(rooms).ToString();
  // A connection through ODBC to the same SQLite file. No file copy is possible through it, so the
  // undo file is used instead.
  located = "Provider=MSDASQL;Driver=SQLite3;Database=" + db->Path();
  auto& c = Faulty();
  c.repair = [&] {
    c.env->cn->Execute("DELETE FROM raum WHERE id = 1");
    c.env->cn->Execute("UPDATE raum SET bezeichnung = 'neu'");
  };
  Add<FakeJet>("Jet").usable = [](std::int32_t) { return true; };
  frmMain& m = Load();
  ASSERT_FALSE(m.LoadFailed()) << (Messages().empty() ? "" : Messages()[0]);
  EXPECT_EQ(m.BaseInfo(),
            "DB-Typ .......... : SQLite\nDB-Version ...... : 35\nInterne Pat-DB .. : Nein");
  // Behind ODBC the type text follows the driver's answer, and the Jet-specific check still
  // applies.
  EXPECT_EQ(m.Row(2).tick, -1) << "SQLite behind ODBC keeps what the Jet checks read";
  EXPECT_EQ(m.Row(2).flags, "[A]");

  m.cmdRunTest_Click();
  dialogs->QueueMsgBox(mrYes);
  dialogs->QueueMsgBox(mrOK);
  m.fg_Click(1, 4);
  EXPECT_EQ(c.repairs, 1);
  EXPECT_EQ(m.LastRepair(), frmMain::RepairResult::Repaired);
  EXPECT_TRUE(backups.empty());
  ASSERT_EQ(dialogs->calls().size(), 2u);
  EXPECT_EQ(dialogs->calls()[0].text,
            "Möchten Sie das Problem 'Doppelte Nummern' wirklich reparieren?\n\nHinweis: Die "
            "Datenbank ist über ODBC angebunden; statt einer Sicherungskopie werden die Zeilen, "
            "die die Reparatur ändert oder löscht, vorher in eine Rückgängig-Datei beim Report "
            "geschrieben.");
  // The undo file lies in the program folder beside the report; its name carries the fixed clock's
  // date and time.
  const std::string undo = folder_.string() + "/Solvik3_Rueckgaengig_20240315_103000.sql";
  EXPECT_TRUE(dialogs->calls()[1].text.ends_with(
      "\n\nRückgängig-Datei (geänderte Zeilen als SQL): " + undo))
      << dialogs->calls()[1].text;
  const auto lines = ReportLines();
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "Rückgängig-Datei (geänderte Zeilen als SQL): " + undo),
      lines.end());
  // One deleted row and two updated rows give three undo statements.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Rückgängig-Datei: 3 Anweisung(en), " + undo),
            lines.end())
      << ::testing::PrintToString(lines);
  ASSERT_NE(db->Scalar(rooms).ToString(), before);
  std::ifstream in(undo, std::ios::binary);
  const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Running the undo script on the changed file must bring the rooms back to their earlier text.
  db->Exec(script);
  EXPECT_EQ(db->Scalar(rooms).ToString(), before) << script;
}

// A failing repair of a server database leaves no undo file: its changes were taken back.
TEST_F(RepairTest, OdbcRepairThatFailsLeavesNoUndoFile) {
  FailingRoomRepair();
  located = "Provider=MSDASQL;Driver=SQLite3;Database=" + db->Path();
  frmMain& m = Load();
  m.cmdRunTest_Click();
  dialogs->QueueMsgBox(mrYes);
  m.fg_Click(1, 4);
  EXPECT_EQ(m.LastRepair(), frmMain::RepairResult::Failed);
  // All three rooms are unchanged: the repair's changes were rolled back.
  EXPECT_EQ(db->Scalar("SELECT COUNT(*) FROM raum WHERE bezeichnung = 'Raum'").ToLongLong(), 3);
  const auto lines = ReportLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Rückgängig-Datei (geänderte Zeilen als SQL): " + folder_.string() +
                          "/Solvik3_Rueckgaengig_20240315_103000.sql"),
            lines.end())
      << "the file was made before the repair";
  // The file named in the report was removed again after the failed repair.
  for (const auto& entry : std::filesystem::directory_iterator(folder_))
    EXPECT_EQ(entry.path().filename().string().find("Rueckgaengig"), std::string::npos)
        << entry.path();
}

TEST_F(RepairTest, FailingRepairIsTakenBackShownAndTheWindowStaysUsable) {
  FailingRoomRepair();
  const std::string before = FileBytes(db->Path());
  frmMain& m = Load();
  m.cmdRunTest_Click();
  dialogs->QueueMsgBox(mrYes);
  m.fg_Click(1, 4);
  // Three boxes: the question, the unexpected error under fg_Click, and the closing notice that
  // names the untouched copy.
  ASSERT_EQ(dialogs->calls().size(), 3u);
  EXPECT_EQ(dialogs->calls()[1].text,
            "Unerwarteter Fehler 3022: Schlüsselverletzung\n[frmMain.fg_Click]");
  EXPECT_EQ(dialogs->calls()[2].text,
            "Die Reparatur ist misslungen. Die Änderungen der Reparatur wurden zurückgenommen; "
            "die Datenbank ist unverändert.\n\nDie Sicherungskopie '" +
                db->Path() + ".kopie' ist unverändert erhalten.");
  EXPECT_EQ(dialogs->calls()[2].style, platform::mbInformation);
  EXPECT_EQ(m.LastRepair(), frmMain::RepairResult::Failed);
  EXPECT_NE(errmgr::ErrorReport().find("frmMain.RunRepair(row=1)"), std::string::npos)
      << errmgr::ErrorReport();
  EXPECT_TRUE(m.RunEnabled());
  // The statements before the error are undone: the file is as it was.
  EXPECT_EQ(m.Environment().cn->TransactionLevel(), 0);
  EXPECT_EQ(FileBytes(db->Path()), before);
  const auto lines = ReportLines();
  ASSERT_GE(lines.size(), 5u);
  // Near the end of the report come the error line and the rollback note; the three closing lines
  // follow.
  EXPECT_EQ(lines[lines.size() - 5], "ERROR DURING REPAIR");
  EXPECT_EQ(lines[lines.size() - 4],
            "Die Änderungen der Reparatur wurden zurückgenommen; die Datenbank ist unverändert.");
  // The report is closed: a new run starts it anew.
  m.cmdRunTest_Click();
  EXPECT_EQ(ReportLines(), RunReportLines());
}

// The disk fails during the repair: while the journal grows (disk full) or while the commit
// writes the database (a failing device). Either way the database stays as it was (at the latest
// for the next program that opens it), the copy taken before stays intact, and the user is told.
TEST_F(RepairTest, AFailingDiskLeavesDatabaseAndCopyIntactAndTheUserIsTold) {
  struct Case {
    const char* what;
    const char* pathEnd;
    int code;
  };
  for (const Case& k : {Case{"journal, disk full", "kalivo.db-journal", SQLITE_FULL},
                        Case{"database, device fails", "kalivo.db", SQLITE_IOERR_WRITE}}) {
    SCOPED_TRACE(k.what);
    MakeDb(35);
    // 3000 rooms make the deletes write enough pages for the faulty file layer to hit the journal
    // or the database file.
    db->Exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO raum(id, bezeichnung) SELECT i, 'Raum ' || i FROM n");
    const std::string before = FileBytes(db->Path());
    backups.clear();
    // A real copy on disk, so the copy's content can be checked afterwards.
    parts->realBackup = true;
    auto& c = Faulty();
    c.repair = [&] {
      for (int id = 1; id <= 3000; id += 2)
        c.env->cn->Execute("DELETE FROM raum WHERE id = " + std::to_string(id));
    };
    db::testing::FaultySqliteVfs vfs;  // before the window opens its connection
    frmMain& m = Load();
    m.cmdRunTest_Click();
    dialogs->Clear();
    dialogs->QueueMsgBox(mrYes);
    // Armed only after the run and after the dialogs were cleared, so only writes during the
    // repair fail: after three writes to the named file, with the given error code.
    vfs.FailWritesAfter(3, k.pathEnd, k.code);
    m.fg_Click(1, 4);
    vfs.Disarm();

    EXPECT_GT(vfs.Failures(), 0);
    EXPECT_EQ(m.LastRepair(), frmMain::RepairResult::Failed);
    ASSERT_EQ(dialogs->calls().size(), 3u);
    EXPECT_EQ(dialogs->calls()[1].text.rfind("Unerwarteter Fehler ", 0), 0u);
    const std::string& told = dialogs->calls()[2].text;
    EXPECT_EQ(told.rfind("Die Reparatur ist misslungen. ", 0), 0u) << told;
    std::string copy;
    for (const auto& e : std::filesystem::directory_iterator(folder_))
      if (e.path().filename().string().starts_with("kalivo_Sicherung_")) copy = e.path().string();
    ASSERT_FALSE(copy.empty());
    EXPECT_NE(told.find(copy), std::string::npos) << told;

    // The next program to open the file finds it as it was, byte for byte.
    w.reset();
    EXPECT_EQ(db->Scalar("SELECT COUNT(*) FROM raum").ToLong(), 3000);
    EXPECT_EQ(db->Scalar("PRAGMA integrity_check").ToString(), "ok");
    EXPECT_EQ(FileBytes(db->Path()), before);
    EXPECT_EQ(TextOf(copy, "SELECT COUNT(*) FROM raum"), "3000");
    EXPECT_EQ(TextOf(copy, "PRAGMA integrity_check"), "ok");
    // Removed so the next case finds only its own copy.
    std::filesystem::remove(copy);
  }
}

TEST_F(RepairTest, DryRunOverOdbcCountsThroughTheConnectionAndTakesEverythingBack) {
  MakeDb(35);
  for (int nr = 1; nr <= 3; ++nr) db->Insert("raum", {{"id", nr}, {"bezeichnung", "Raum"}});
  const std::string before = FileBytes(db->Path());
  located = "Provider=MSDASQL;Driver=SQLite3;Database=" + db->Path();
  auto& c = Faulty();
  c.repair = [&] {
    c.env->cn->Execute("DELETE FROM raum WHERE id >= 2");
    c.env->cn->Execute("INSERT INTO raum(id, bezeichnung) VALUES(9, 'neu')");
  };
  frmMain& m = Load();
  ASSERT_FALSE(m.LoadFailed());
  m.cmdRunTest_Click();
  // The extra button of the question chooses the dry run.
  dialogs->QueueMsgBox(platform::mrExtraButton);
  m.fg_Click(1, 4);
  EXPECT_EQ(m.LastRepair(), frmMain::RepairResult::DryRun);
  ASSERT_EQ(m.LastDryRun().changes.size(), 1u);
  EXPECT_EQ(m.LastDryRun().changes[0].table, "raum");
  // Two rooms were deleted and one inserted; the counts come through the ODBC connection.
  EXPECT_EQ(m.LastDryRun().changes[0].deleted, 2);
  EXPECT_EQ(m.LastDryRun().changes[0].inserted, 1);
  EXPECT_TRUE(backups.empty());
  w.reset();
  EXPECT_EQ(FileBytes(db->Path()), before);
}

TEST_F(RepairTest, ARepairCommitsAllItsStatementsAtOnce) {
  MakeDb(35);
  for (int nr = 1; nr <= 3; ++nr) db->Insert("raum", {{"id", nr}, {"bezeichnung", "Raum"}});
  auto& c = Faulty();
  int levelDuringRepair = -1;
  c.repair = [&] {
    // Read inside the repair; it shows that the repair runs in one open transaction.
    levelDuringRepair = c.env->cn->TransactionLevel();
    c.env->cn->Execute("DELETE FROM raum WHERE id = 1");
    c.env->cn->Execute("UPDATE raum SET bezeichnung = 'neu'");
  };
  frmMain& m = Load();
  m.cmdRunTest_Click();
  dialogs->QueueMsgBox(mrYes);
  m.fg_Click(1, 4);
  EXPECT_EQ(m.LastRepair(), frmMain::RepairResult::Repaired);
  EXPECT_EQ(levelDuringRepair, 1);
  EXPECT_EQ(m.Environment().cn->TransactionLevel(), 0);
  // After deleting room 1, both remaining rooms carry the new text, committed together.
  EXPECT_EQ(db->Scalar("SELECT COUNT(*) FROM raum WHERE bezeichnung = 'neu'").ToLong(), 2);
}

TEST_F(RepairTest, DryRunCountsTheChangesTakesThemBackAndMakesNoCopy) {
  MakeDb(35);
  for (int nr = 1; nr <= 3; ++nr) db->Insert("raum", {{"id", nr}, {"bezeichnung", "Raum"}});
  const std::string before = FileBytes(db->Path());
  auto& c = Faulty("Achtung: Räume werden gelöscht.");
  c.repair = [&] {
    // Three rooms: deleting ids 2 and above removes two, and the update then changes the one
    // remaining row. Hence "2 gelöscht, 0 eingefügt, 1 geändert".
    c.env->cn->Execute("DELETE FROM raum WHERE id >= 2");
    c.env->cn->Execute("UPDATE raum SET bezeichnung = 'neu'");
    c.env->Log("2 Räume gelöscht");
  };
  frmMain& m = Load();
  m.cmdRunTest_Click();
  dialogs->Clear();
  dialogs->QueueMsgBox(platform::mrExtraButton);
  m.fg_Click(1, 4);

  EXPECT_EQ(c.repairs, 1);
  EXPECT_EQ(m.LastRepair(), frmMain::RepairResult::DryRun);
  EXPECT_TRUE(backups.empty()) << "no copy for a dry run";
  EXPECT_EQ(FileBytes(db->Path()), before);
  ASSERT_EQ(dialogs->calls().size(), 2u);
  EXPECT_EQ(dialogs->calls()[0].text,
            "Achtung: Räume werden gelöscht.\n\nMöchten Sie das Problem wirklich reparieren?");
  EXPECT_EQ(dialogs->calls()[0].extraButton, "&Probelauf");
  EXPECT_EQ(dialogs->calls()[1].text,
            "Der Probelauf ist beendet; die Datenbank wurde nicht verändert.\n\n"
            "Probelauf: Die Reparatur würde ändern:\n"
            "  Tabelle raum: 2 gelöscht, 0 eingefügt, 1 geändert\n"
            "\nDie Meldungen der Reparatur stehen im Report.");
  EXPECT_EQ(dialogs->calls()[1].style, platform::mbInformation);

  const auto& dry = m.LastDryRun();
  // The repair's log lines are kept without the report's indentation.
  EXPECT_EQ(dry.reportLines,
            (std::vector<std::string>{"repariert: Doppelte Nummern", "2 Räume gelöscht"}));
  ASSERT_EQ(dry.changes.size(), 1u);
  EXPECT_EQ(dry.changes[0].table, "raum");

  std::vector<std::string> expected = RunReportLines();
  for (const auto& l : Header("REPAIR (PROBELAUF)", "Doppelte Nummern")) expected.push_back(l);
  expected.push_back(
      "Probelauf: Die Reparatur läuft in einer Transaktion, die danach zurückgenommen wird; die "
      "Datenbank bleibt unverändert.");
  expected.push_back("  repariert: Doppelte Nummern");
  expected.push_back("  2 Räume gelöscht");
  expected.push_back("Probelauf: Die Reparatur würde ändern:");
  expected.push_back("  Tabelle raum: 2 gelöscht, 0 eingefügt, 1 geändert");
  expected.push_back("Probelauf beendet: Alle Änderungen wurden zurückgenommen.");
  // Unlike a real repair, the closing lines of a dry run are not indented.
  for (const auto& l : Closing()) expected.push_back(l);
  EXPECT_EQ(ReportLines(), expected);
  EXPECT_TRUE(m.RunEnabled());

  // With --dry-run the same question is a plain one, and Yes means the dry run.
  s.dryRun = true;
  dialogs->Clear();
  auto& again = Faulty();
  again.repair = [&] { again.env->cn->Execute("DELETE FROM raum"); };
  frmMain& dryOnly = Load();
  dryOnly.cmdRunTest_Click();
  dialogs->Clear();
  dialogs->QueueMsgBox(mrYes);
  // Under --dry-run the question has no extra button and carries a dry-run note, and Yes leads to
  // a dry run.
  dryOnly.fg_Click(1, 4);
  EXPECT_EQ(dryOnly.LastRepair(), frmMain::RepairResult::DryRun);
  ASSERT_FALSE(dialogs->calls().empty());
  EXPECT_EQ(dialogs->calls()[0].extraButton, "");
  EXPECT_NE(dialogs->calls()[0].text.find("\n\nProbelauf: Die Reparatur wird nur zur Probe "),
            std::string::npos);
  EXPECT_TRUE(backups.empty());
  // Both dry runs left the file as it was loaded.
  EXPECT_EQ(FileBytes(db->Path()), before);
}

// --- buttons ----------------------------------------------------------------------------------

TEST_F(WindowTest, ToggleTwiceUnticksAllThenTicksWhatApplies) {
  MakeDb(35);
  Add<FakeRepairable>("A").run = [] { return trSevere; };
  Add("B");
  Add("Alt").usable = [](std::int32_t) { return false; };
  frmMain& m = Load();
  m.cmdRunTest_Click();
  ASSERT_TRUE(m.Row(1).repairLink);
  // Moves away from row 1 so that the reset of the current cell can be seen.
  m.fg_RowColChange(2, 2);

  // With rows ticked, the first click unticks every row, clears the status and links, and makes
  // row 1 current with its label.
  m.cmdToggleTests_Click();
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(m.Row(r).tick, 0) << r;
  EXPECT_EQ(m.Row(1).status, "");
  EXPECT_FALSE(m.Row(1).repairLink);
  EXPECT_EQ(m.CurrentRow(), 1);
  EXPECT_EQ(m.Info(), "A\n\nBeschreibung von A");

  // The second click ticks only the checks that apply; the check that applies to no version stays
  // unticked with its flag.
  m.cmdToggleTests_Click();
  EXPECT_EQ(m.Row(1).tick, -1);
  EXPECT_EQ(m.Row(2).tick, -1);
  EXPECT_EQ(m.Row(3).tick, 0);
  EXPECT_EQ(m.Row(3).flags, "[!DB(35)]");
  EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(WindowTest, ShowReportBeforeAnyRunNamesThePath) {
  MakeDb(35);
  Add("A");
  frmMain& m = Load();
  // Before any run the report does not exist, so an information box names the path and no viewer
  // starts.
  m.cmdShowReport_Click();
  ASSERT_EQ(dialogs->calls().size(), 1u);
  EXPECT_EQ(dialogs->calls()[0].text, "Derzeit gibt es noch keine Reportdatei unter '" +
                                          ReportPath() +
                                          "'. Bitte führen Sie zunächst die Tests durch.");
  EXPECT_EQ(dialogs->calls()[0].style, platform::mbInformation);
  EXPECT_TRUE(started.empty());
}

TEST_F(WindowTest, ShowReportStartsTheAssociatedProgramOrTheFallback) {
  MakeDb(35);
  Add("A");
  frmMain& m = Load();
  m.cmdRunTest_Click();
  // With no associated program the fallback viewer opens the report; once an association exists,
  // that program is used.
  m.cmdShowReport_Click();
  associated = "/usr/bin/mousepad";
  m.cmdShowReport_Click();
  EXPECT_EQ(started, (std::vector<std::string>{"fallback-viewer " + ReportPath(),
                                               "/usr/bin/mousepad " + ReportPath()}));

  shell.startError = "Programm nicht gefunden";
  // A window that never loaded can still show the report written earlier. A failed start becomes
  // error 53, naming the program and the shell's message.
  frmMain other(s);
  other.cmdShowReport_Click();
  EXPECT_EQ(Messages().back(),
            "Unerwarteter Fehler 53: Das Programm '/usr/bin/mousepad' konnte nicht gestartet "
            "werden: Programm nicht gefunden\n[frmMain.cmdShowReport_Click]");
}

TEST_F(WindowTest, BuildReferenceAsksInPrivilegedContext) {
  MakeDb(35);
  privileged = true;
  s.referenceDbPath = "/tmp/ref.refdb";
  frmMain& m = Load();
  // In the privileged context the question is a yes/no box; No makes no builder at all.
  dialogs->QueueMsgBox(mrNo);
  EXPECT_EQ(m.cmdBuildDB_Click(), frmMain::BuildResult::Declined);
  EXPECT_TRUE(trace.empty());

  dialogs->QueueMsgBox(mrYes);
  dialogs->QueueMsgBox(mrOK);
  EXPECT_EQ(m.cmdBuildDB_Click(), frmMain::BuildResult::Built);
  // The builder is made with the --refdb path, and its steps run in this order. OpenKalivoDB gets
  // the window's open connection.
  EXPECT_EQ(trace,
            (std::vector<std::string>{"builder(/tmp/ref.refdb)", "CreateIfMissing", "OpenConfigDB",
                                      "OpenKalivoDB(cn)", "GetKalivoDbBaseData", "BuildTableInfo",
                                      "BuildIndexInfo"}));
  const auto& calls = dialogs->calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].text,
            "Diese Funktion erstellt eine neue Konfigurationsdatenbank auf Basis der aktuell "
            "vorliegenden "
            "Kalivo-DB. Sind Sie sicher, dass diese DB eine korrekte Vorlage ist (ggf. vorhandene "
            "Strukturdaten zu dieser DB-Version werden überschrieben)?");
  // Only the button bits of the style are compared.
  EXPECT_EQ(calls[0].style & 7, platform::mbYesNoCancel);
  EXPECT_EQ(calls[2].text,
            "Strukturen der aktuellen Kalivo-Datenbank wurden erfolgreich importiert.");
  EXPECT_EQ(calls[2].style, platform::mbInformation);
}

TEST_F(WindowTest, BuildReferenceWantsTheDateCodeOtherwise) {
  MakeDb(35);
  struct Case {
    std::optional<std::string> answer;
    std::string format;  // the setting; "" = default
    bool accepted;
  };
  // 15.03.2024: day and month "1503", backwards "3051".
  for (const Case& c : std::vector<Case>{{"3051", "", true},
                                         {"1503", "", false},
                                         {" 3051", "", false},
                                         {std::nullopt, "", false},
                                         {"5130", "mmdd", true},
                                         {"3051", "mmdd", false}}) {
    trace.clear();
    dialogs->Clear();
    // An empty value stands for the default format of this case.
    ASSERT_EQ(registry.WriteString(platform::HKEY_LOCAL_MACHINE, kSettingsKey, kAuthCodeFormatValue,
                                   c.format),
              platform::ERROR_SUCCESS);
    // A fresh, non-privileged window that only loads, so the authorisation code is asked for in an
    // input box.
    frmMain fresh(s);
    fresh.Form_Load();
    dialogs->Clear();
    dialogs->QueueInput(c.answer);
    dialogs->QueueMsgBox(mrOK);
    const auto result = fresh.cmdBuildDB_Click();
    const auto& calls = dialogs->calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, DialogCall::Kind::InputBox);
    EXPECT_EQ(calls[0].text,
              "Diese Funktion erstellt eine neue Konfigurationsdatenbank auf Basis der aktuell "
              "vorliegenden Kalivo-DB. Bitte geben Sie den Berechtigungscode ein: ");
    EXPECT_EQ(calls[0].caption, "Administrative Funktion");
    if (c.accepted) {
      EXPECT_EQ(result, frmMain::BuildResult::Built) << c.answer.value_or("(Abbruch)");
      EXPECT_FALSE(trace.empty());
    } else {
      EXPECT_EQ(result, frmMain::BuildResult::Declined) << c.answer.value_or("(Abbruch)");
      EXPECT_TRUE(trace.empty());
      // A wrong code, a leading space and a cancelled box all get the same refusal, and no builder
      // is made.
      EXPECT_EQ(calls[1].text, "Diese Code ist leider nicht akzeptabel.");
      EXPECT_EQ(calls[1].caption, "Passwort abgelehnt");
      EXPECT_EQ(calls[1].style, platform::mbExclamation);
    }
  }
}

TEST_F(WindowTest, FailingBuildIsReported) {
  MakeDb(35);
  privileged = true;
  builderFails = true;
  frmMain& m = Load();
  dialogs->QueueMsgBox(mrYes);
  // A throw from a build step is shown under the build handler, and the window is not left busy.
  EXPECT_EQ(m.cmdBuildDB_Click(), frmMain::BuildResult::Failed);
  EXPECT_EQ(Messages().back(),
            "Unerwarteter Fehler 3021: Tabellen kaputt\n[frmMain.cmdBuildDB_Click]");
  EXPECT_FALSE(m.Busy());
}

TEST_F(WindowTest, EndDuringARunStopsAfterTheCurrentCheck) {
  MakeDb(35);
  auto& first = Add("Erster");
  auto& second = Add("Zweiter");
  first.run = [&] {
    // Ending from inside the first check asks for no close until that check has returned.
    w->cmdEnde_Click();
    EXPECT_EQ(view.closeRequests, 0) << "not while the check runs";
    return trOk;
  };
  frmMain& m = Load();
  m.cmdRunTest_Click();
  EXPECT_EQ(first.runs, 1);
  EXPECT_EQ(second.runs, 0);
  // The second check never runs, and the close is asked for once, after the report was finished
  // with its closing lines.
  EXPECT_EQ(view.closeRequests, 1);
  const auto lines = ReportLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Ersteller: Kalivo Solvik3 Analyzer");

  RecordingView idleView;
  frmMain idle(s);
  idle.SetView(&idleView);
  // With no run going on, ending asks for the close at once.
  idle.cmdEnde_Click();
  EXPECT_EQ(idleView.closeRequests, 1);
}

}  // namespace
}  // namespace solvik3
