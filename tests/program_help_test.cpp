// Every program of the tree (the deliverables, the tools and the benchmark drivers) answers each
// of the three help words with its German usage text on standard output and exit status 0,
// without doing any of its work. The list of programs is every executable target of the build
// that is no test binary, and the scripts among the tools (tests/CMakeLists.txt collects it), so
// a new program is checked as soon as it is added.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/program_run.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/temp_folder.h"

namespace {

struct Program {
  const char* target;
  const char* path;
};

const Program kPrograms[] = {
#include "help_programs.inc"
};

TEST(ProgramHelp, EveryProgramPrintsItsGermanUsageForEachHelpWord) {
  // Whatever a program would touch stays in a folder of this test; no window opens.
  const platform::testing::TempFolder dir("program-help");
  platform::testing::ScopedEnv env;
  env.Set("KALIVO_REGISTRY_DIR", dir.String())
      .Set("HOME", dir.String())
      .Set("XDG_CONFIG_HOME", dir.String())
      .Set("DISPLAY", std::nullopt)
      .Set("WAYLAND_DISPLAY", std::nullopt)
      .Set("QT_QPA_PLATFORM", std::nullopt)
      .Set("KALIVO_UI", "console");
  ASSERT_GE(std::size(kPrograms), 10u) << "the build's programs were not collected";
  for (const Program& program : kPrograms) {
    for (const char* word : {"-h", "--help", "/?"}) {
      const auto r = platform::testing::RunProgram({program.path, word});
      const std::string what = std::string(program.target) + " " + word;
      EXPECT_EQ(r.exit, 0) << what << "\n" << r.out << r.err;
      EXPECT_NE(r.out.find("Aufruf"), std::string::npos)
          << what << ": no usage text on standard output\n"
          << r.out << r.err;
      EXPECT_EQ(r.err, "") << what;
    }
  }
}

}  // namespace
