#include "platform/posix/subprocess.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/temp_folder.h"

namespace platform::posix {
namespace {

using namespace std::chrono_literals;
using End = SubprocessResult::End;

TEST(SubprocessTest, EndsAndStreamsAsTheProgramLeftThem) {
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    bool errorIntoOutput;
    End end;
    int exitCode;
    std::string out, err;
  };
  const std::vector<Case> cases = {
      // Each argument arrives as one, untouched by any shell.
      {"argument vector", {"printf", "%s|", "a b", "'q'", "$HOME", "x;y", ""}, false,
       End::kExited, 0, "a b|'q'|$HOME|x;y||", ""},
      {"streams apart", {"sh", "-c", "echo a; echo b >&2; echo c; exit 7"}, false, End::kExited, 7,
       "a\nc\n", "b\n"},
      {"streams joined in order", {"sh", "-c", "echo a; echo b >&2; echo c"}, true, End::kExited,
       0, "a\nb\nc\n", ""},
      {"no standard input", {"cat"}, false, End::kExited, 0, "", ""},
      {"own signal", {"sh", "-c", "echo vor; kill -TERM $$"}, false, End::kSignalled, -1, "vor\n",
       ""},
      {"missing program", {"kalivo-gibt-es-nicht"}, false, End::kNotStarted, -1, "", ""},
      {"empty vector", {}, false, End::kNotStarted, -1, "", ""},
  };
  for (const Case& c : cases) {
    SubprocessOptions options;
    options.errorIntoOutput = c.errorIntoOutput;
    SubprocessResult r = RunSubprocess(c.argv, options);
    EXPECT_EQ(r.end, c.end) << c.name;
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.startError.empty(), c.end != End::kNotStarted) << c.name;
  }
}

// More input than a pipe holds, while the program answers with as much output: neither side may
// wait for the other.
TEST(SubprocessTest, LargeInputAndOutputFlowTogether) {
  std::string input;
  for (int i = 0; input.size() < 1'000'000; ++i) input += "Zeile " + std::to_string(i) + "\n";
  SubprocessOptions options;
  options.input = input;
  SubprocessResult r = RunSubprocess({"cat"}, options);
  EXPECT_EQ(r.end, End::kExited);
  EXPECT_EQ(r.out.size(), input.size());
  EXPECT_TRUE(r.out == input);

  // A program that reads nothing and ends: the unread input neither kills nor stalls the starter.
  r = RunSubprocess({"true"}, options);
  EXPECT_TRUE(r.Succeeded());
}

TEST(SubprocessTest, ProgramStillRunningAtTheDeadlineIsKilled) {
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"writing nothing", {"sleep", "30"}, ""},
      {"output before the deadline is kept", {"sh", "-c", "echo vor; exec sleep 30"}, "vor\n"},
      {"streams closed, still running", {"sh", "-c", "exec >&- 2>&-; exec sleep 30"}, ""},
  };
  for (const Case& c : cases) {
    SubprocessOptions options;
    options.timeout = 300ms;
    const auto start = std::chrono::steady_clock::now();
    SubprocessResult r = RunSubprocess(c.argv, options);
    EXPECT_EQ(r.end, End::kTimedOut) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    // A margin far from both the deadline and the program's own end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << c.name;
  }
}

// A Subprocess given up without Finish() leaves no program and no zombie behind.
TEST(SubprocessTest, AbandonedProgramIsKilledAndReaped) {
  platform::testing::TempFolder dir;
  int pid = 0;
  {
    Subprocess p({"sh", "-c", "echo $$ > '" + dir.File("pid") + "'; exec sleep 30"}, {});
    ASSERT_TRUE(p.Started());
    for (int i = 0; i < 500 && dir.Read("pid").empty(); ++i) std::this_thread::sleep_for(10ms);
    pid = std::stoi(dir.Read("pid"));
    ASSERT_EQ(::kill(pid, 0), 0);
  }
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST(SubprocessTest, StartsInTheGivenFolder) {
  platform::testing::TempFolder dir;
  SubprocessOptions options;
  options.workingDirectory = dir.String();
  SubprocessResult r = RunSubprocess({"pwd", "-P"}, options);
  EXPECT_EQ(r.out, std::filesystem::canonical(dir.Path()).string() + "\n");
  options.workingDirectory = dir.File("fehlt");
  r = RunSubprocess({"pwd"}, options);
  EXPECT_EQ(r.end, End::kNotStarted);
  EXPECT_FALSE(r.startError.empty());
}

// A detached program reads the given file, appends both output streams to the other one and
// starts in the given folder.
TEST(SubprocessTest, DetachedProgramTakesItsStreamsFromFiles) {
  platform::testing::TempFolder dir;
  { std::ofstream(dir.File("in")) << "eingabe\n"; }
  { std::ofstream(dir.File("out")) << "schon da\n"; }
  std::string error;
  const int pid = SpawnDetached({"sh", "-c", "cat; echo fehler >&2; pwd -P"}, &error,
                                {dir.File("in"), dir.File("out"), true, "/"});
  ASSERT_GT(pid, 0) << error;
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(dir.Read("out"), "schon da\neingabe\nfehler\n/\n");
  EXPECT_EQ(SpawnDetached({"kalivo-gibt-es-nicht"}, &error), -1);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace platform::posix
