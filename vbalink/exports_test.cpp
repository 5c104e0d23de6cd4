// The exports of the built libVbalink.so, bound by name as a macro host binds them.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "platform/testing/private_cupsd.h"
#include "platform/testing/scoped_env.h"

#ifdef KALIVO_WITH_QT
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>
#endif

// The window's application lives to the end of the process (as in a macro host), so the font
// library under the toolkit never frees its configuration; leak checkers are told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

class VbalinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here with dlerror's
    // message rather than at a later call.
    lib_ = dlopen(VBALINK_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
    getCommandLine_ = Bind<int (*)(char*, int)>("OVGetCommandLine");
    getPrinter_ =
        Bind<int (*)(std::uint32_t, std::int32_t, std::int32_t, char*, char*)>("OVGetPrinter");
    status_ = Bind<int (*)(const char*, const char*, const char*, int)>("OVTextStatusBar");
  }
  // The library stays loaded: its window and the application that runs it live to the end of
  // the process, as in a macro host.

  template <typename Fn>
  Fn Bind(const char* name) {
    // EXPECT is used because gtest's ASSERT cannot appear in a function that returns a value; a
    // missing symbol is reported and a null pointer returned.
    void* symbol = dlsym(lib_, name);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<Fn>(symbol);
  }

  void* lib_ = nullptr;
  int (*getCommandLine_)(char*, int) = nullptr;
  int (*getPrinter_)(std::uint32_t, std::int32_t, std::int32_t, char*, char*) = nullptr;
  int (*status_)(const char*, const char*, const char*, int) = nullptr;
  platform::testing::ScopedEnv env_;
};

TEST_F(VbalinkTest, CommandLineSplitsBackIntoThisProcessesArguments) {
  // /proc/self/cmdline holds the arguments separated by NUL bytes, so splitting on '\0' yields
  // this process's argv.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);

  // A null buffer answers 0 whatever the size.
  EXPECT_EQ(getCommandLine_(nullptr, 4096), 0);
  char probe = 'X';
  // With size 0 nothing is written and the needed size, the length plus the NUL, is returned: for
  // a 20-character line it is 21.
  const int needed = getCommandLine_(&probe, 0);
  EXPECT_EQ(probe, 'X');
  ASSERT_GT(needed, 1);
  const int n = needed - 1;
  std::vector<char> buffer(n + 1, 'X');
  EXPECT_EQ(getCommandLine_(buffer.data(), n), n + 1);  // exactly n bytes: nothing copied
  EXPECT_EQ(std::string(buffer.data(), n), std::string(n, 'X'));
  // With room for the NUL the text is copied and the character count is returned, one less than
  // the needed size.
  EXPECT_EQ(getCommandLine_(buffer.data(), n + 1), n);
  EXPECT_EQ(buffer[n], '\0');
  // Splitting the copied line must give back exactly these arguments, so the joining must survive
  // the round trip.
  EXPECT_EQ(platform::SplitCommandLine(buffer.data()), args);
}

TEST_F(VbalinkTest, PrintersComeFromTheSpoolerInItsOrder) {
  // The private spooler's socket goes into CUPS_SERVER before any lookup, so every call below asks
  // that spooler.
  platform::testing::PrivateCupsd cupsd;
  env_.Set("CUPS_SERVER", cupsd.Socket());
  char name[128] = "";
  char port[1024] = "";
  // Nothing listens there yet.
  EXPECT_EQ(getPrinter_(1, 0, 0, name, port), -1);

  std::string error;
  ASSERT_TRUE(cupsd.Start(&error)) << error;
  EXPECT_EQ(getPrinter_(1, 0, 0, name, port), 0);  // a spooler without printers
  ASSERT_TRUE(cupsd.AddQueue("Zweiter", "file:/dev/null")) << cupsd.Log();
  ASSERT_TRUE(cupsd.AddQueue("Alpha", "ipp://drucker.example/ipp/print")) << cupsd.Log();
  ASSERT_TRUE(cupsd.AddQueue("gamma", "ipps://10.0.0.7/ipp/print")) << cupsd.Log();

  struct Case {
    std::uint32_t number;
    int result;
    const char* name;
    const char* port;
  };
  // The expected order is Alpha, gamma, Zweiter: neither the order in which the queues were added
  // nor byte order, which would put Zweiter before gamma; each found printer answers 3.
  const Case cases[] = {
      {1, 3, "Alpha", "ipp://drucker.example/ipp/print"},
      {2, 3, "gamma", "ipps://10.0.0.7/ipp/print"},
      {3, 3, "Zweiter", "file:/dev/null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getPrinter_(c.number, 0, 0, name, port), c.result);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(port, c.port);
  }
  // The marker shows that number 4, past the three queues, and number 0, below the first, return 0
  // and leave the name buffer untouched.
  std::strcpy(name, "unberuehrt");
  EXPECT_EQ(getPrinter_(4, 0, 0, name, port), 0);
  EXPECT_EQ(getPrinter_(0, 0, 0, name, port), 0);
  EXPECT_STREQ(name, "unberuehrt");
  // A null name or port buffer answers -2.
  EXPECT_EQ(getPrinter_(1, 0, 0, nullptr, port), -2);
  EXPECT_EQ(getPrinter_(1, 0, 0, name, nullptr), -2);
}

// Standard error of this process while it lives, read back afterwards.
class CapturedStderr {
 public:
  // Points descriptor 2 at a new temporary file and keeps a duplicate of the old one so it can be
  // put back.
  CapturedStderr() {
    char tmpl[] = "/tmp/vbalink_stderrXXXXXX";
    fd_ = mkstemp(tmpl);
    path_ = tmpl;
    saved_ = dup(2);
    dup2(fd_, 2);
  }
  // Restores descriptor 2 before removing the file, so standard error never ends up on a deleted
  // file.
  ~CapturedStderr() {
    Restore();
    std::remove(path_.c_str());
  }
  // Restoring first closes the file's descriptor, so everything written is in the file before it
  // is read; a later call reads the same file again.
  std::string Text() {
    Restore();
    std::ifstream in(path_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  // saved_ doubles as the flag: after the first call it is -1 and later calls do nothing.
  void Restore() {
    if (saved_ < 0) return;
    dup2(saved_, 2);
    close(saved_);
    close(fd_);
    saved_ = -1;
  }
  int fd_ = -1, saved_ = -1;
  std::string path_;
};

TEST_F(VbalinkTest, WithoutADisplayTheWindowIsALinePerChangeOnStandardError) {
  env_.Set("KALIVO_UI", "console");
  CapturedStderr captured;
  struct Step {
    const char* caption;
    const char* main;
    const char* sub;
    int code;
    int result;
  };
  // Traced: 50 and -3 with no window answer 3, and -2 answers 2; -1 opens with caption
  // Datensicherung and main Kopiere, while the empty sub text keeps the placeholder; 101 answers 1
  // and prints nothing; the blank-only main text clears it, leaving two blanks after the caption;
  // the first -2 closes and answers 0, the second finds no window and answers 2.
  const Step steps[] = {
      {"Titel", "Text", "Unter", 50, 3},
      {"", "", "", -3, 3},
      {"", "", "", -2, 2},
      {"Datensicherung", "Kopiere", "", -1, 0},
      {"", "", "", 101, 1},
      {"", "", "Datei 3 von 6", 50, 0},
      {"", "   ", "", -3, 0},
      {"", "", "", -2, 0},
      {"", "", "", -2, 2},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(status_(s.caption, s.main, s.sub, s.code), s.result) << s.code;
  }
  EXPECT_EQ(captured.Text(),
            "[Datensicherung] Kopiere | Hier würde ein Untertext stehen. | 0 %\n"
            "[Datensicherung] Kopiere | Datei 3 von 6 | 50 %\n"
            "[Datensicherung]  | Datei 3 von 6 | 50 %\n"
            "[Datensicherung] geschlossen\n");
}

#ifdef KALIVO_WITH_QT
// Only visible top-level widgets named INFOANDWAIT_DLG are counted, so a closed window drops out
// of the list.
std::vector<QWidget*> InfoWindows() {
  std::vector<QWidget*> found;
  if (qApp == nullptr) return found;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == "INFOANDWAIT_DLG" && w->isVisible()) found.push_back(w);
  }
  return found;
}

TEST_F(VbalinkTest, WithADisplayTheWindowIsAQtWindowOfItsOwnApplication) {
  env_.Set("KALIVO_UI", "qt");
  // 3 means no window is open yet at this point.
  EXPECT_EQ(status_("Titel", "", "", 50), 3);
  EXPECT_EQ(status_("Datensicherung", "Bitte warten, die Praxisdaten werden gesichert.",
                    "Datei 3 von 6", -1),
            0);
  EXPECT_EQ(status_("", "", "", 50), 0);
  ASSERT_NE(qApp, nullptr);  // made by the library
  std::vector<QWidget*> windows = InfoWindows();
  ASSERT_EQ(windows.size(), 1u);
  QWidget* w = windows[0];
  auto* mainText = w->findChild<QLabel*>("mainText");
  auto* subText = w->findChild<QLabel*>("subText");
  auto* bar = w->findChild<QProgressBar*>("progress");
  ASSERT_TRUE(mainText && subText && bar);
  EXPECT_EQ(w->windowTitle(), "Datensicherung");
  EXPECT_EQ(mainText->text(), "Bitte warten, die Praxisdaten werden gesichert.");
  EXPECT_EQ(subText->text(), "Datei 3 von 6");
  EXPECT_EQ(bar->value(), 50);
  // kMainTextFont is 18 points and underlined, kSubTextFont 12 points and plain, so the main
  // text's pixel height must be the larger.
  EXPECT_TRUE(mainText->font().underline());
  EXPECT_FALSE(subText->font().underline());
  EXPECT_GT(mainText->font().pixelSize(), subText->font().pixelSize());
  // The elements lie inside the window, one below the other.
  EXPECT_TRUE(w->rect().contains(subText->geometry()));
  EXPECT_LT(mainText->geometry().bottom(), bar->geometry().top());
  EXPECT_LT(bar->geometry().bottom(), subText->geometry().top());
  EXPECT_TRUE(w->grab().save(VBALINK_SCREENSHOT));

  // An out-of-range code changes nothing, neither the title nor the bar, even with non-empty
  // texts.
  EXPECT_EQ(status_("Anders", "Anders", "Anders", 101), 1);
  EXPECT_EQ(w->windowTitle(), "Datensicherung");
  EXPECT_EQ(bar->value(), 50);
  // The blank-only main text clears the label, and -3 leaves the bar at 50.
  EXPECT_EQ(status_("", "   ", "", -3), 0);
  EXPECT_EQ(mainText->text(), "");
  EXPECT_EQ(bar->value(), 50);

  // A second open forgets the first window, which stays on screen; closing closes the new one.
  EXPECT_EQ(status_("Zweites", "", "", -1), 0);
  EXPECT_EQ(InfoWindows().size(), 2u);
  EXPECT_EQ(status_("", "", "", -2), 0);
  windows = InfoWindows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->windowTitle(), "Datensicherung");
  // The forgotten first window is not the current one, so a further -2 finds none and answers 2.
  EXPECT_EQ(status_("", "", "", -2), 2);
}
#endif

}  // namespace
