/*
 * Tests the Windows-style splitting and joining of command lines, the reading of desktop entries,
 * and the Shell facility against real child processes. The spawn tests write stub scripts named
 * like the desktop tools into a private bin folder placed first on PATH, so the code under test
 * runs them instead of the system's programs. Each stub reports what it received by writing a file
 * under a .tmp name and renaming it, and the test polls until the finished file appears. The
 * privilege test needs root and puts back its user and groups before it asserts.
 */
#include "platform/shell.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/testing/scoped_env.h"
#include "platform/testing/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(ShellTest, SplitsCommandLinesAsWindowsDoes) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  };
  // A worked case: in a\\\"b, three backslashes before a quote (2n+1 with n=1) give one backslash
  // and a literal quote; in "c\\", two backslashes before the closing quote give one backslash and
  // the quote closes the argument.
  const Case cases[] = {
      {R"(notepad.exe C:\Temp\REPORT.TXT)", {"notepad.exe", R"(C:\Temp\REPORT.TXT)"}},
      {R"("/opt/mein editor/bin" "/srv/praxis daten/REPORT.TXT")",
       {"/opt/mein editor/bin", "/srv/praxis daten/REPORT.TXT"}},
      {R"(  prog   a	b  )", {"prog", "a", "b"}},
      {R"(prog a\\\"b "c\\" d\e)", {"prog", R"(a\"b)", R"(c\)", R"(d\e)"}},
      {R"(prog "x ""y"" z" "")", {"prog", R"(x "y" z)", ""}},
      {R"("C:\Pfad mit\prog.exe"arg)",
       {R"(C:\Pfad mit\prog.exe)"
        "arg"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST(ShellTest, JoinedCommandLinesSplitIntoTheSameArguments) {
  struct Case {
    std::vector<std::string> args;
    const char* line;
  };
  const Case cases[] = {
      {{"prog", "a", "b"}, "prog a b"},
      {{"/opt/mein editor/prog", "mit blank", ""}, R"("/opt/mein editor/prog" "mit blank" "")"},
      {{"prog", R"(C:\Pfad\)", R"(ende\ mit\)", R"(sagt "hallo")", R"(a\"b)"},
       R"(prog C:\Pfad\ "ende\ mit\\" "sagt \"hallo\"" "a\\\"b")"},
      {{"prog", R"(tab\there)", R"(x\\)"}, R"(prog tab\there x\\)"},
      {{"prog", "a\tb"}, "prog \"a\tb\""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinCommandLine(c.args), c.line);
    // The round trip through SplitCommandLine checks that the quoting is also enough to restore
    // every argument.
    EXPECT_EQ(SplitCommandLine(JoinCommandLine(c.args)), c.args) << c.line;
  }
}

TEST(ShellTest, ProgramOfADesktopEntry) {
  struct Case {
    const char* text;
    const char* program;
  };
  // Blanks around '=' are allowed, and only the Exec of the [Desktop Entry] group counts: an
  // action group's Exec and TryExec are not taken. Without any Exec the answer is "".
  const Case cases[] = {
      {"[Desktop Entry]\nName=Editor\nExec=gedit %U\n", "gedit"},
      {"[Desktop Entry]\nExec = \"/opt/mein \\\"editor\\\"/run\" --neu %f\n",
       "/opt/mein \"editor\"/run"},
      {"[Desktop Action neu]\nExec=falsch\n[Desktop Entry]\nTryExec=x\nExec=richtig\n", "richtig"},
      {"[Desktop Entry]\nName=ohne\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DesktopEntryProgram(c.text), c.program) << c.text;
}

class ShellSpawnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.String();
    fs::create_directories(dir_ + "/bin");
    // The fixture's bin folder comes first on PATH, so the stubs that Script writes hide any
    // system program of the same name.
    env_.Set("PATH", dir_ + "/bin:/usr/bin:/bin");
  }

  void Script(const std::string& name, const std::string& body) {
    std::string path = dir_ + "/bin/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    // Without the execute bit the stub could not be started.
    fs::permissions(path, fs::perms::owner_all);
  }

  // The content of a file once it has appeared (a detached child writes it), or "".
  std::string AwaitFile(const std::string& path) {
    // 500 tries of 10 ms give a child about five seconds. The newline check means an empty or
    // unfinished file does not count as written.
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(path);
      std::ostringstream s;
      if (in && (s << in.rdbuf()) && s.str().find('\n') != std::string::npos) return s.str();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }

  testing::TempFolder folder_{"kalivo-shell"};
  std::string dir_;
  testing::ScopedEnv env_;
};

// The xdg-open stub writes its argument, its own pid and field 6 of /proc/$$/stat (its session
// id), then loops until the release file appears or the folder is gone.
TEST_F(ShellSpawnTest, OpensFilesDetachedWithoutWaiting) {
  // The opener blocks until released, as xdg-open does while the viewer runs.
  Script("xdg-open", "echo \"$1 $$ $(cut -d' ' -f6 /proc/$$/stat)\" > " + dir_ +
                         "/opened.tmp\n"
                         "mv " +
                         dir_ + "/opened.tmp " + dir_ +
                         "/opened\n"
                         "while [ ! -e " +
                         dir_ + "/release ] && [ -d " + dir_ + " ]; do sleep 0.05; done\n");
  const std::string report = dir_ + "/REPORT.TXT";
  std::ofstream(report) << "x";
  std::string error;
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(OpenWithDefaultProgram(report, &error)) << error;
  // The opener blocks, so a return within two seconds shows that the call does not wait for it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  std::string line = AwaitFile(dir_ + "/opened");
  std::istringstream fields(line);
  std::string path, pid, sid;
  fields >> path >> pid >> sid;
  EXPECT_EQ(path, report);
  EXPECT_EQ(pid, sid);  // the opener leads a session of its own
  std::ofstream(dir_ + "/release") << "";
  // The opener must be gone before the folder is: a loop left waiting would run on for ever.
  const pid_t opener = pid.empty() ? 0 : static_cast<pid_t>(std::stol(pid));
  // kill(pid, 0) still succeeds for an ended child that has not been reaped, so each turn calls
  // ReapDetachedChildren to let the pid disappear.
  for (int i = 0; opener > 0 && i < 500 && ::kill(opener, 0) == 0; ++i) {
    ReapDetachedChildren();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(opener > 0 && ::kill(opener, 0) != 0) << "the opener did not end after its release";
  ReapDetachedChildren();

  EXPECT_FALSE(OpenWithDefaultProgram(dir_ + "/fehlt.txt", &error));
  EXPECT_NE(error.find("fehlt.txt"), std::string::npos);
  // The error message has to name the program or file that was refused.
  EXPECT_FALSE(StartCommandLine("gibt-es-nicht-kalivo argument", &error));
  EXPECT_NE(error.find("gibt-es-nicht-kalivo"), std::string::npos);
}

TEST_F(ShellSpawnTest, CommandLineArgumentsArriveUnchanged) {
  Script("zeige", "printf '%s|' \"$@\" > " + dir_ + "/args.tmp; echo >> " + dir_ +
                      "/args.tmp; mv " + dir_ + "/args.tmp " + dir_ + "/args\n");
  // $HOME and ;rm arrive literally, which shows that no shell expands or interprets the arguments.
  ASSERT_TRUE(StartCommandLine(R"(zeige "/srv/praxis daten/REPORT.TXT" $HOME ;rm)"));
  EXPECT_EQ(AwaitFile(dir_ + "/args"), "/srv/praxis daten/REPORT.TXT|$HOME|;rm|\n");
}

TEST_F(ShellSpawnTest, AssociatedProgramFromTheDesktop) {
  // The stub answers "query filetype FILE" with application/pdf for .pdf and exits 4 for anything
  // else; "query default text/plain" names the test's desktop entry, and other types get no
  // answer.
  Script("xdg-mime",
         "case \"$2\" in\n"
         "  filetype) case \"$3\" in *.pdf) echo application/pdf;; *) exit 4;; esac;;\n"
         "  default) [ \"$3\" = text/plain ] && echo meineditor.desktop;;\n"
         "esac\n");
  // XDG_DATA_DIRS points at an empty folder, so only the desktop entry written below can be found.
  env_.Set("XDG_DATA_HOME", dir_ + "/share").Set("XDG_DATA_DIRS", dir_ + "/leer");
  fs::create_directories(dir_ + "/share/applications");
  std::ofstream(dir_ + "/share/applications/meineditor.desktop")
      << "[Desktop Entry]\nType=Application\nExec=/opt/editor/bin/edit --neu %F\n";
  // The type query fails for the .TXT file, yet it still gets the text/plain editor; daten.bin
  // fails the same way and gets "".
  EXPECT_EQ(AssociatedProgramForFile("/srv/REPORT.TXT"), "/opt/editor/bin/edit");
  EXPECT_EQ(AssociatedProgramForFile("/srv/handbuch.pdf"), "");  // no program for the type
  EXPECT_EQ(AssociatedProgramForFile("/srv/daten.bin"), "");
}

TEST(ShellPrivilegeTest, OnlyAnEffectiveRootIsPrivileged) {
  if (geteuid() != 0) GTEST_SKIP() << "runs as root only";
  EXPECT_TRUE(IsPrivileged());
  // A member of the administrators' groups without elevation is no administrator.
  const gid_t groups[] = {27, 10, 4};  // sudo, wheel, adm on Debian
  // setgroups comes before seteuid because it needs privilege. Root stays the real and saved user,
  // which lets seteuid(0) restore it before the result is checked.
  ASSERT_EQ(setgroups(3, groups), 0);
  ASSERT_EQ(seteuid(65534), 0);
  const bool privileged = IsPrivileged();
  ASSERT_EQ(seteuid(0), 0);
  setgroups(0, nullptr);
  EXPECT_FALSE(privileged);
}

TEST(ShellForegroundTest, WaitsForTheProgramAndGivesItsExitCode) {
  platform::testing::TempFolder temp;
  const std::string marker = temp.File("fertig");
  std::string error;
  // The marker is written only after the sleep, so its existence once the call returns shows that
  // the call waited.
  EXPECT_EQ(Shell::Default().RunInForeground(
                {"sh", "-c", "sleep 0.2; echo > '" + marker + "'; exit 7"}, &error),
            7)
      << error;
  EXPECT_TRUE(std::filesystem::exists(marker)) << "returned before the program ended";
  EXPECT_EQ(Shell::Default().RunInForeground({"kalivo-gibt-es-nicht"}, &error), -1);
  EXPECT_NE(error.find("kann nicht gestartet werden"), std::string::npos) << error;
  // The shell ends itself with SIGTERM, which is no normal exit and so gives -1 and the signal
  // number.
  EXPECT_EQ(Shell::Default().RunInForeground({"sh", "-c", "kill -TERM $$"}, &error), -1);
  EXPECT_NE(error.find("Signal 15"), std::string::npos) << error;
}

}  // namespace
}  // namespace platform
