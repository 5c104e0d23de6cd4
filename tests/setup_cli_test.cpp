// The launcher on a copy of the demo medium, without a display: the console start page, the
// language switch, the actions through the desktop's "open" (BROWSER records them), the
// refusals, the single instance and --help.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/mock_system_bus.h"
#include "platform/testing/program_run.h"
#include "platform/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::set<std::string> Lines(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

struct Result {
  int exit = -1;
  std::string out, err;
};

class SetupCli : public ::testing::Test {
 protected:
  // A copy of the medium whose program has a name of this test's own: the launcher ends at once
  // when a program of its name runs, and ctest runs tests side by side.
  void SetUp() override {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    medium_ = dir_ / "medium";
    fs::create_directories(medium_);
    const fs::path source = KALIVO_MEDIUM_DIR;
    for (const char* part : {"bin", "bilder", "Liesmich", "Support", "layout.html", "style.css"})
      fs::copy(source / part, medium_ / part, fs::copy_options::recursive);
    program_ = medium_ / ("setup-" + test.substr(0, 8));
    fs::copy_file(source / "setup", program_);
    browserLog_ = dir_ / "browser.log";
    std::ofstream(dir_ / "browser.sh")
        << "#!/bin/sh\necho \"$@\" >> '" << browserLog_.string() << "'\n";
    fs::permissions(dir_ / "browser.sh", fs::perms::owner_all);
  }

  // The launcher without a display, in `locale`. `prefix` (words before the program: more
  // variables, env -u, setpriv) and `args` are split at blanks.
  Result Run(const std::string& input, const std::string& locale, const std::string& args = "",
             const std::string& prefix = "") {
    std::vector<std::string> argv = Console(locale);
    argv.push_back("BROWSER=" + (dir_ / "browser.sh").string());
    for (const std::string& word : Words(prefix)) argv.push_back(word);
    argv.push_back(program_.string());
    for (const std::string& word : Words(args)) argv.push_back(word);
    const platform::testing::ProgramResult run = platform::testing::RunProgram(argv, input);
    return {run.exit, run.out, run.err};
  }

  // env with the variables of a console run in `locale`, to be followed by the program.
  static std::vector<std::string> Console(const std::string& locale) {
    return {"env",
            "-u",
            "DISPLAY",
            "-u",
            "WAYLAND_DISPLAY",
            "-u",
            "QT_QPA_PLATFORM",
            "-u",
            "LC_TIME",
            "KALIVO_UI=console",
            "LC_ALL=" + locale};
  }

  // The paths the desktop was asked to open; xdg-open runs detached, so they may come late.
  std::set<std::string> Opened(size_t expected) {
    for (int i = 0; i < 600 && Lines(Read(browserLog_)).size() < expected; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return Lines(Read(browserLog_));
  }

  platform::testing::TempFolder folder_{"setup-cli"};
  const fs::path& dir_ = folder_.Path();
  fs::path medium_, program_, browserLog_;
};

TEST_F(SetupCli, ConsoleStartPageSwitchesLanguageAndOpensTheMediumsFiles) {
  Result r = Run("2\nFr\n3\nButtonD\n99\nbuttonok\n", "de_DE.UTF-8");
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(
      r.out.find("=== KALIVO Setup ===\n  1) KALIVO-Datenbank prüfen (Solvik3) [ButtonStart]\n"
                 "  2) Handbuch zum Medium lesen [ButtonB]\n"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  1) Vérifier la base de données KALIVO (Solvik3) [ButtonStart]"),
            std::string::npos);
  EXPECT_NE(r.out.find("  14) Quitter [ButtonOK]"), std::string::npos);
  EXPECT_NE(r.out.find("Unbekannte Auswahl \"99\""), std::string::npos);
  const std::string m = medium_.string() + "/";
  EXPECT_EQ(Opened(3),
            (std::set<std::string>{m + "Support/Doku/Setup.pdf", m + "Liesmich/Lisezmoi.txt", m}));
}

TEST_F(SetupCli, MissingTargetIsReportedOnlyInTheConsoleAndEndOfInputCancels) {
  Result r = Run("1\n", "de_DE.UTF-8");  // Werkzeuge/Solvik3 is not on this copy
  EXPECT_EQ(r.exit, 0);
  EXPECT_NE(r.err.find("Werkzeuge/Solvik3\" wurde nicht gefunden"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Geöffnet"), std::string::npos);
  EXPECT_EQ(r.out.substr(r.out.size() - 3), "> \n");
}

// The console form writes a message's CR LF line breaks as plain line breaks.
TEST_F(SetupCli, RefusalsInTheLanguageOfTheLocale) {
  Result austria = Run("", "de_AT.UTF-8");
  EXPECT_EQ(austria.out,
            "[KALIVO Setup] (icon: critical; buttons: OK)\nEs liegt kein deutsches Betriebssystem "
            "vor.\nBitte kontaktieren Sie Ihren Servicepartner.\n> \n");
  EXPECT_EQ(austria.exit, 1);  // a refusal is no success for a script

  fs::remove(medium_ / "layout.html");
  Result french = Run("", "fr_FR.UTF-8");
  EXPECT_EQ(
      french.out,
      "[KALIVO Setup] (icon: critical; buttons: OK)\nLa page d'accueil layout.html manque sur "
      "le support. Le programme d'installation va se fermer.\n> \n");
  EXPECT_EQ(french.exit, 1);

  fs::remove(medium_ / "bin/language.xml");
  Result italian = Run("", "it_IT.UTF-8");
  EXPECT_NE(italian.out.find("L\u2019applicazione sarà terminata."), std::string::npos)
      << italian.out;
  EXPECT_EQ(italian.exit, 1);
}

TEST_F(SetupCli, SecondInstanceEndsWithoutAWord) {
  // The first launcher waits for input on a pipe that stays open while the second one starts.
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The shell opens the FIFO after the start: an open in the start itself would wait for the
  // writer below, and the writer for it.
  std::vector<std::string> argv = Console("de_DE.UTF-8");
  argv.insert(argv.end(), {"sh", "-c", "exec \"$0\" < \"$1\"", program_.string(), fifo});
  platform::testing::BackgroundProgram firstLauncher;
  std::string error;
  ASSERT_TRUE(firstLauncher.Start(argv, {{}, (dir_ / "first.out").string()}, &error)) << error;
  std::ofstream keepOpen(fifo);
  for (int i = 0; i < 600 && Read(dir_ / "first.out").find("Auswahl") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_NE(Read(dir_ / "first.out").find("Auswahl"), std::string::npos);

  Result second = Run("ButtonOK\n", "de_DE.UTF-8");
  EXPECT_EQ(second.exit, 0);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "");

  keepOpen << "ButtonCancel\n";
  keepOpen.close();
}

TEST_F(SetupCli, NonAdministratorGetsTheBilingualMessage) {
  if (::geteuid() != 0 || !platform::testing::ProgramOnPath("setpriv"))
    GTEST_SKIP() << "needs root and setpriv to run as nobody";
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  // A member of the group sudo is no administrator until sudo elevates it.
  for (const char* groups : {"--clear-groups", "--groups=27"}) {
    Result r = Run("", "de_DE.UTF-8", "",
                   std::string("setpriv --reuid=65534 --regid=65534 ") + groups + " ");
    EXPECT_EQ(
        r.out,
        "[Note - Hinweis] (icon: critical; buttons: OK)\nIn order to execute this application, "
        "you need to belong to the administrator user group.Zur Ausführung dieser Anwendung "
        "müssen Sie zur Gruppe der Administratoren gehören.\n\n> \n")
        << groups << r.err;
    EXPECT_EQ(r.exit, 1) << groups;
  }
}

TEST_F(SetupCli, RestartAsksLogindAndCloses) {
  platform::testing::MockSystemBus bus;
  const std::string log = (dir_ / "logind.log").string();
  ASSERT_TRUE(bus.StartTemplate("logind", "org.freedesktop.login1", log)) << bus.error();

  // The launcher finds the bus through DBUS_SYSTEM_BUS_ADDRESS, which the bus object set.
  // One line does not restart: the question comes first, and an empty line means no.
  Result r = Run("ButtonRestart\n\nButtonOK\n", "de_DE.UTF-8");
  EXPECT_NE(r.out.find("Rechner jetzt neu starten? (j/n)\n> Kein Neustart.\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(Read(log).find("Reboot"), std::string::npos) << Read(log);

  r = Run("ButtonRestart\nj\nButtonOK\n", "de_DE.UTF-8");
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out.find("Auswahl", r.out.find("(j/n)")), std::string::npos)
      << "nothing after the restart";
  EXPECT_NE(Read(log).find("Reboot False"), std::string::npos) << Read(log);

  // Without a login manager the console says why nothing happens.
  r = Run("ButtonRestart\nja\n", "de_DE.UTF-8", "",
          "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (dir_ / "kein-bus").string() + " ");
  EXPECT_NE(r.out.find("> Der Rechner wird nicht neu gestartet: "), std::string::npos) << r.out;
}

TEST_F(SetupCli, ConsoleRunsAProgramOfTheMediumInTheForegroundAndComesBack) {
  fs::create_directories(medium_ / "Werkzeuge");
  std::ofstream(medium_ / "Werkzeuge" / "Solvik3") << "#!/bin/sh\nsleep 0.2\necho \"Solvik3 läuft\"\nexit 3\n";
  fs::permissions(medium_ / "Werkzeuge" / "Solvik3", fs::perms::owner_all);
  Result r = Run("1\nButtonOK\n", "de_DE.UTF-8");
  EXPECT_EQ(r.exit, 0) << r.err;
  const std::string program = (medium_ / "Werkzeuge" / "Solvik3").string();
  EXPECT_NE(r.out.find("> Starte " + program + " ...\nSolvik3 läuft\nBeendet (Rückgabewert 3): " +
                       program + "\n> "),
            std::string::npos)
      << r.out;
}

TEST_F(SetupCli, WithoutADesktopADocumentIsNamedNotOpened) {
  Result r = Run("2\nButtonOK\n", "de_DE.UTF-8", "", "env -u BROWSER ");
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.out.find("> Nicht geöffnet: " + medium_.string() + "/"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Versucht: das Öffnen mit dem Programm der Arbeitsoberfläche (xdg-open)"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Geöffnet"), std::string::npos);
  EXPECT_FALSE(fs::exists(browserLog_));
}

TEST_F(SetupCli, HelpIsGermanAndSwitchesChangeNothing) {
  Result help = Run("", "de_DE.UTF-8", "--help");
  EXPECT_EQ(help.exit, 0);
  EXPECT_EQ(help.out.rfind("Aufruf: setup [/install | /update | /silent | /support]", 0), 0u)
      << help.out;
  Result silent = Run("ButtonOK\n", "de_DE.UTF-8", "/silent");
  EXPECT_NE(silent.out.find("=== KALIVO Setup ==="), std::string::npos);
}

}  // namespace
