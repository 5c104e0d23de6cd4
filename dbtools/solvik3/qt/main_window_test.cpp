// The real Solvik3 window, headless: the thirty checks on a generated database with seeded
// faults, driven by mouse and keyboard. Saves a screenshot of the window after the run.

#include "dbtools/solvik3/qt/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "dbtools/common/errmgr.h"
#include "dbtools/solvik3/main_window_services.h"
#include "platform/clock.h"
#include "platform/testing/fake_dialogs.h"
#include "platform/testing/temp_folder.h"
#include "runtime/day_number.h"
#include "tools/dbgen/dbgen.h"

namespace solvik3::qt {
namespace {

namespace fs = std::filesystem;

// QApplication keeps references to argc and argv, so they live at namespace scope for the whole
// process.
int argc_ = 1;
char arg0_[] = "solvik3_qt_test";
char* argv_[] = {arg0_, nullptr};

// The program's parts, with a backup that copies nothing.
class NoBackupParts : public ProgramParts {
 public:
  // Forwards every part to the real ones except the backup.
  explicit NoBackupParts(std::shared_ptr<ProgramParts> real) : real_(std::move(real)) {}
  bool Privileged() override { return real_->Privileged(); }
  std::optional<db::ConnectionTarget> LocateDatabase() override { return real_->LocateDatabase(); }
  std::unique_ptr<TestCatalogue> MakeCatalogue() override { return real_->MakeCatalogue(); }
  std::unique_ptr<SchemaReferenceBuilder> MakeReferenceBuilder(
      const std::string& path, std::function<void()> doEvents) override {
    return real_->MakeReferenceBuilder(path, std::move(doEvents));
  }
  // Returns the name a copy would have, without copying, so the repair path can proceed without
  // file work.
  std::string BackupDatabase(const std::string& file, double) override { return file + ".kopie"; }

 private:
  std::shared_ptr<ProgramParts> real_;
};

class WindowViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A display platform already set in the environment is kept; otherwise the window is rendered
    // offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Ended in TearDownTestSuite, before the static objects of Qt go.
    app_ = std::make_unique<QApplication>(argc_, argv_);
    // ctest runs each test in its own process, several at once.
    temp_ = std::make_unique<platform::testing::TempFolder>("solvik3-qt-window");
    folder_ = temp_->Path();
    // The database is generated once per suite with a fixed seed and seeded faults, so every test
    // sees the same thirty rows and the same findings.
    dbgen::Options options;
    options.out = (folder_ / "praxis.db").string();
    options.seed = 11;
    options.appointments = 3000;
    options.faults = true;
    dbgen::Generate(options);
  }
  static void TearDownTestSuite() {
    // The application goes first, then the folder with the database.
    app_.reset();
    temp_.reset();
  }

  WindowViewTest() {
    // Each test gets a fresh error state, model and window over the same generated database.
    errmgr::ResetState();
    dialogs = std::make_shared<platform::FakeDialogs>();
    CommandLine cl;
    cl.db = (folder_ / "praxis.db").string();
    cl.refdb = KALIVO_TEST_REFDB;
    cl.report = (folder_ / "REPORT.TXT").string();
    FrmMainServices s = MakeProgramServices(cl);
    s.dialogs = dialogs;
    // A fixed clock keeps time-dependent checks and captions the same on every run.
    s.clock =
        std::make_shared<platform::FixedClock>(runtime::DayNumberFromDate(2026, 12, 14) + 0.4);
    // Lets the window repaint and handle input while the model works.
    s.doEvents = [] { QCoreApplication::processEvents(); };
    s.parts = std::make_shared<NoBackupParts>(s.parts);
    model = std::make_unique<frmMain>(std::move(s));
    window = std::make_unique<FrmMainWindow>(*model);
    window->show();
    // Form_Load runs after show, in the same order as RunWindow.
    model->Form_Load();
    // Any dialog raised during startup fails the test with its text.
    for (const auto& call : dialogs->calls()) ADD_FAILURE() << "unexpected box: " << call.text;
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  QPoint CellCenter(int row, int col) const {
    QTableWidget* fg = window->fg();
    // Converts the 1-based model row to the grid's 0-based index; the point is in viewport
    // coordinates.
    return fg->visualRect(fg->model()->index(row - 1, col)).center();
  }
  void MoveTo(int row, int col) {
    QWidget* viewport = window->fg()->viewport();
    const QPoint pos = CellCenter(row, col);
    // A synthetic move sent straight to the viewport reaches the window's event filter without
    // moving a real pointer.
    QMouseEvent move(QEvent::MouseMove, pos, viewport->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
  }
  void Click(int row, int col) {
    // Scrolls first, so a cell below the visible rows has a rectangle inside the viewport before
    // the click.
    window->fg()->scrollToItem(window->fg()->item(row - 1, col));
    QTest::mouseClick(window->fg()->viewport(), Qt::LeftButton, {}, CellCenter(row, col));
  }
  Qt::CursorShape PointerAt(int row, int col) {
    MoveTo(row, col);
    return window->fg()->viewport()->cursor().shape();
  }
  // Only rows with repair text count; returns 0 when no row matches.
  int FirstRowWith(bool link) const {
    for (int r = 1; r <= model->RowCount(); ++r) {
      if (!model->Row(r).repair.empty() && model->Row(r).repairLink == link) return r;
    }
    return 0;
  }

  static std::unique_ptr<platform::testing::TempFolder> temp_;
  static fs::path folder_;
  static std::unique_ptr<QApplication> app_;
  std::shared_ptr<platform::FakeDialogs> dialogs;
  std::unique_ptr<frmMain> model;
  std::unique_ptr<FrmMainWindow> window;
};

std::unique_ptr<platform::testing::TempFolder> WindowViewTest::temp_;
fs::path WindowViewTest::folder_;
std::unique_ptr<QApplication> WindowViewTest::app_;

TEST_F(WindowViewTest, LaysOutTheWindowAsTheDialog) {
  EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "fixed size";
  EXPECT_TRUE(window->windowTitle().startsWith("Solvik3 3."));
  QTableWidget* fg = window->fg();
  ASSERT_EQ(fg->columnCount(), 6);
  // Pixel widths of the visible columns after Px rounding; the hidden sixth column is not checked.
  const int widths[] = {333, 64, 86, 105, 64};
  const char* headers[] = {"Test", "Markiert", "Flags", "Status", "Repair?"};
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(fg->columnWidth(c), widths[c]) << c;
    EXPECT_EQ(fg->horizontalHeaderItem(c)->text(), QString::fromUtf8(headers[c]));
  }
  EXPECT_TRUE(fg->isColumnHidden(5));
  ASSERT_EQ(fg->rowCount(), 30);
  EXPECT_EQ(fg->item(2, 0)->text(), QString::fromUtf8("03. Textfeld unerwartet NULLable"));

  // The toggle button sits in the header row, at the right end of the first column.
  QToolButton* toggle = window->cmdToggleTests();
  // Px(4680) = 312, Px(315) = 21 and Px(240) = 16, with (twips + 7) / 15 rounding each value.
  EXPECT_EQ(toggle->geometry(), QRect(312, 0, 21, 16));
  EXPECT_LE(toggle->geometry().bottom(), fg->horizontalHeader()->height());
  EXPECT_EQ(toggle->toolTip(),
            QString::fromUtf8("Alle Tests an- oder ausschalten, soweit sinnvoll"));

  EXPECT_EQ(window->cmdRunTest()->text(), QString::fromUtf8("&Tests durchführen"));
  EXPECT_EQ(window->cmdShowReport()->toolTip(),
            "Der Report steht in " + QString::fromStdString((folder_ / "REPORT.TXT").string()));
  EXPECT_TRUE(window->cmdEnde()->isDefault());
  EXPECT_FALSE(window->cmdBuildDB()->isVisible());
  EXPECT_EQ(window->lblBaseInfo()->text(),
            "DB-Typ .......... : Access/Jet\nDB-Version ...... : 35\nInterne Pat-DB .. : Ja");
  EXPECT_TRUE(window->lblBaseInfo()->font().bold());
  EXPECT_TRUE(window->lblInfo()->text().startsWith("ALLGEMEINER KURZREPORT\n\n"));
}

TEST_F(WindowViewTest, RunShowsLevelsPicturesAndRepairLinks) {
  // The run is synchronous: the model works through doEvents inside the click, so results are
  // present when it returns.
  QTest::mouseClick(window->cmdRunTest(), Qt::LeftButton);
  ASSERT_FALSE(model->RunFailed());
  EXPECT_TRUE(window->cmdRunTest()->isEnabled());
  QTableWidget* fg = window->fg();
  int withPicture = 0;
  for (int r = 1; r <= 30; ++r) {
    QTableWidgetItem* status = fg->item(r - 1, 3);
    EXPECT_EQ(status->text().toStdString(), model->Row(r).status) << r;
    if (!status->icon().isNull()) ++withPicture;
    // A cell has an icon exactly when the model gives the row a picture.
    EXPECT_EQ(status->icon().isNull(), model->Row(r).picture == StatusPicture::None) << r;
  }
  EXPECT_EQ(withPicture, 30) << "every check of a faulty version-35 database reports a level";

  const int active = FirstRowWith(true);
  const int grey = FirstRowWith(false);
  ASSERT_GT(active, 0);
  QTableWidgetItem* link = fg->item(active - 1, 4);
  EXPECT_TRUE(link->font().underline());
  EXPECT_EQ(link->foreground().color(), QColor(Qt::blue));
  // Pointer checks go through the event filter; only the repair column of an active link gives a
  // hand.
  EXPECT_EQ(PointerAt(active, 4), Qt::PointingHandCursor);
  EXPECT_EQ(PointerAt(active, 3), Qt::ArrowCursor);
  if (grey > 0) {
    EXPECT_FALSE(fg->item(grey - 1, 4)->font().underline());
    EXPECT_EQ(PointerAt(grey, 4), Qt::ArrowCursor);
  }
  // The label follows the run to its last row.
  EXPECT_EQ(fg->currentRow(), 29);
  EXPECT_TRUE(window->lblInfo()->text().startsWith("INKONSISTENTE WARTESTATUSEINTR"));

  const fs::path shot = fs::path(KALIVO_SCREENSHOT_DIR) / "solvik3_window.png";
  ASSERT_TRUE(window->grab().save(QString::fromStdString(shot.string())));
  std::cout << "Bildschirmfoto: " << shot.string() << std::endl;

  // A click on the active link asks; No leaves everything as it was.
  dialogs->QueueMsgBox(platform::mrNo);
  Click(active, 4);
  ASSERT_EQ(dialogs->calls().size(), 1u);
  EXPECT_NE(dialogs->calls()[0].text.find("wirklich reparieren?"), std::string::npos);
  EXPECT_TRUE(window->cmdRunTest()->isEnabled());
  EXPECT_TRUE(link->font().underline());
}

TEST_F(WindowViewTest, TickClicksAndToggleButtonChangeTheGrid) {
  QTableWidget* fg = window->fg();
  ASSERT_EQ(fg->item(0, 1)->checkState(), Qt::Checked);
  // Column 1 is the tick column; each click toggles it through the model's fg_Click.
  Click(1, 1);
  EXPECT_EQ(fg->item(0, 1)->checkState(), Qt::Unchecked);
  Click(1, 1);
  EXPECT_EQ(fg->item(0, 1)->checkState(), Qt::Checked);

  // The first press clears every tick; the second sets them again, at least for row 1.
  QTest::mouseClick(window->cmdToggleTests(), Qt::LeftButton);
  for (int r = 0; r < 30; ++r) EXPECT_EQ(fg->item(r, 1)->checkState(), Qt::Unchecked) << r;
  QTest::mouseClick(window->cmdToggleTests(), Qt::LeftButton);
  EXPECT_EQ(fg->item(0, 1)->checkState(), Qt::Checked);

  // A click on a test name puts that test's description into lblInfo.
  Click(5, 0);
  EXPECT_TRUE(window->lblInfo()->text().startsWith(QString::fromUtf8("BEHANDLERINDEX < 0")));
}

TEST_F(WindowViewTest, EscapeEndsTheProgram) {
  // Escape goes through reject to the model's end command; the short wait lets the queued close
  // run.
  QTest::keyClick(window.get(), Qt::Key_Escape);
  QTest::qWait(20);
  EXPECT_TRUE(model->ExitRequested());
  EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowViewTest, EnterInTheGridEndsTheProgram) {
  window->fg()->setFocus();
  // The grid does not consume Return, so the default button Beenden takes it.
  QTest::keyClick(window->fg(), Qt::Key_Return);
  QTest::qWait(20);
  EXPECT_TRUE(model->ExitRequested());
  EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace solvik3::qt
