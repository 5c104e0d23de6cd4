// Service wrappers, the terminal-server question and the text replacement.

#include <gtest/gtest.h>

#include <cstring>

#include "instavo/system_queries.h"

namespace instavo {
namespace {

// Stands in for the service manager. Every Query and Start appends the service name to `names`,
// and Start keeps its argument list. Stop always fails with 1062.
class RecordingServices : public platform::Services {
 public:
  long Query(std::string_view name, platform::ServiceStatus& status) override {
    names.emplace_back(name);
    // The status is filled even when queryResult reports an error, so the query test shows that
    // QueryService itself keeps the out-pointers unchanged on failure.
    status = {0x10, state, 1};
    return queryResult;
  }
  long Start(std::string_view name, const std::vector<std::string>& a) override {
    names.emplace_back(name);
    args = a;
    return 0;
  }
  long Stop(std::string_view) override { return 1062; }

  std::vector<std::string> names;
  std::vector<std::string> args;
  std::uint32_t state = platform::SERVICE_RUNNING;
  long queryResult = 0;
};

// A host whose only setting is whether the session is remote; every other answer is fixed.
class FixedHost : public platform::HostInfo {
 public:
  bool RemoteSession() override { return remote; }
  bool NetworkPresent() override { return true; }
  int DriveTypeOf(const std::string&) override { return 3; }
  platform::KernelVersion Kernel() override { return {}; }
  bool remote = false;
};

TEST(ServiceWrappersTest, StartArgumentsEndAtTheFirstNullOrEmptyOne) {
  struct Case {
    const char* a1;
    const char* a2;
    const char* a3;
    std::vector<std::string> passed;
  } cases[] = {
      {"a", "", "c", {"a"}},
      {"a", "b", "c", {"a", "b", "c"}},
      {nullptr, "b", "c", {}},
      {"a", "b", nullptr, {"a", "b"}},
  };
  // Each case gets a fresh recorder, so `args` holds only that call's list. An empty string ends
  // the list just as a null does, and later arguments are dropped even when set.
  for (const Case& c : cases) {
    RecordingServices services;
    EXPECT_EQ(StartService(services, "svc", c.a1, c.a2, c.a3), 0);
    EXPECT_EQ(services.args, c.passed);
  }
}

TEST(ServiceWrappersTest, QueryFillsOnlyTheGivenPointersAndOnlyOnSuccess) {
  RecordingServices services;
  std::uint32_t state = 99;
  // Only `state` is asked for; the null type and controls pointers must simply be skipped.
  EXPECT_EQ(QueryService(services, "svc", nullptr, &state, nullptr), 0);
  EXPECT_EQ(state, platform::SERVICE_RUNNING);
  services.queryResult = 1060;
  state = 99;
  EXPECT_EQ(QueryService(services, "svc", nullptr, &state, nullptr), 1060);
  EXPECT_EQ(state, 99u);
}

TEST(CheckTerminalServerTest, RunningXrdpAndRemoteSession) {
  struct Case {
    long queryResult;
    std::uint32_t state;
    bool remote;
    int expected;
  } cases[] = {
      {1060, 0, true, 0},
      {0, platform::SERVICE_STOPPED, true, 0},
      {0, platform::SERVICE_RUNNING, false, 1},
      {0, platform::SERVICE_RUNNING, true, 2},
  };
  // The name check in every case shows that exactly one query is made, for "xrdp", including when
  // that query fails with 1060 and the answer is 0.
  for (const Case& c : cases) {
    RecordingServices services;
    services.queryResult = c.queryResult;
    services.state = c.state;
    FixedHost host;
    host.remote = c.remote;
    EXPECT_EQ(CheckTerminalServer(services, host), c.expected);
    EXPECT_EQ(services.names, std::vector<std::string>{"xrdp"});
  }
}

TEST(ReplaceStringTest, FirstMatchIgnoringCaseRestUnchanged) {
  struct Case {
    const char* text;
    const char* find;
    const char* replacement;
    const char* expected;  // nullptr: not found
  } cases[] = {
      {"C:\\Programme\\OLD\\x", "old", "NEW", "C:\\Programme\\NEW\\x"},
      {"a-Old-old-OLD", "old", "x", "a-x-old-OLD"},
      {"Größe: ÄRGER", "äRGER", "Freude", "Größe: Freude"},
      {"MÜLLER", "müller", "Meier", "Meier"},
      {"abc", "abd", "x", nullptr},
      {"abc", "", "x", "xabc"},
  };
  // The 64-byte buffer fits every case, so a 0 here can only mean not found. An empty `find`
  // matches at position 0 and puts the replacement in front.
  for (const Case& c : cases) {
    char buffer[64] = {};
    std::strcpy(buffer, c.text);
    int rc = ReplaceInBuffer(buffer, sizeof buffer, c.find, c.replacement);
    EXPECT_EQ(rc, c.expected ? 1 : 0) << c.text;
    EXPECT_STREQ(buffer, c.expected ? c.expected : c.text) << c.text;
  }
}

TEST(ReplaceStringTest, ASizedBufferRefusesAResultThatDoesNotFit) {
  // Eight bytes: "ab-12" needs 6, "ab-12345" would need 9 and "ab-1234" needs exactly 8, so the
  // last call checks the exact-fit boundary.
  char buffer[8] = "ab-old";
  EXPECT_EQ(ReplaceInBuffer(buffer, sizeof buffer, "OLD", "12"), 1);  // "ab-12" fits
  EXPECT_STREQ(buffer, "ab-12");
  EXPECT_EQ(ReplaceInBuffer(buffer, sizeof buffer, "12", "12345"), 0);  // 9 bytes needed
  EXPECT_STREQ(buffer, "ab-12");
  EXPECT_EQ(ReplaceInBuffer(buffer, sizeof buffer, "12", "1234"), 1);  // 7 + NUL
  EXPECT_STREQ(buffer, "ab-1234");
}

TEST(UserNameTest, CopiedOnlyWhenItFits) {
  char buffer[512];
  EXPECT_EQ(CopyUserName("anna", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "anna");
  // 512 characters plus the NUL need 513 bytes, one more than the buffer.
  EXPECT_EQ(CopyUserName(std::string(512, 'a'), buffer, sizeof buffer), 0);
}

}  // namespace
}  // namespace instavo
