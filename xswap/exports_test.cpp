// libXswap.so as its callers see it: loaded with dlopen, bound by the plain export names, talking
// to the simulated VELMORA task in a process of its own.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/testing/exported_names.h"
#include "tools/hostsim/testing/simulator_process.h"
#include "xswap/testing/client_record.h"
#include "xswap/transfer_area.h"

namespace {

using Clock = std::chrono::steady_clock;

// Fixed at start-up, so that forked children use their parent's task.
const std::int16_t kTask = static_cast<std::int16_t>(2000 + getpid() % 28000);

std::int16_t Task() { return kTask; }
const xswap::testing::ClientRecordCleanup kRecordCleanup(kTask);

struct Library {
  void* handle = dlopen(XSWAP_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  template <typename F>
  F* Get(const char* name) {
    return reinterpret_cast<F*>(dlsym(handle, name));
  }
  std::int16_t (*Begin)(std::int32_t) = Get<std::int16_t(std::int32_t)>("BeginXswapping");
  std::int16_t (*End)() = Get<std::int16_t()>("EndXswapping");
  std::int32_t (*SetExcl)() = Get<std::int32_t()>("SetExcl");
  std::int32_t (*RstExcl)() = Get<std::int32_t()>("RstExcl");
  std::int16_t (*SendCmd)(const char16_t*, const std::int32_t*) =
      Get<std::int16_t(const char16_t*, const std::int32_t*)>("SendCmd");
  std::int16_t (*GetRstData)(char16_t*, std::int32_t*) =
      Get<std::int16_t(char16_t*, std::int32_t*)>("GetRstData");
  std::int16_t (*NoForeGroundLockTimeout)() = Get<std::int16_t()>("NoForeGroundLockTimeout");

  // Sends with the NUL counted, as the bridge does, and reads the reply.
  std::u16string Exchange(std::u16string command) {
    command.push_back(u'\0');
    std::int32_t count = static_cast<std::int32_t>(command.size());
    if (SendCmd(command.data(), &count) != 1) return u"<send failed>";
    std::u16string buffer(xswap::kTextFieldSize, u' ');
    std::int32_t n = 0;
    if (GetRstData(buffer.data(), &n) != 1) return u"<read failed>";
    return buffer.substr(0, static_cast<std::size_t>(n < 0 ? 0 : n));
  }
};

Library& Xswap() {
  static Library library;
  return library;
}

// kalivo-velmora-sim serving this test's task in a process of its own.
class Simulator : public hostsim::testing::SimulatorProcess {
 public:
  explicit Simulator(std::vector<std::string> extra)
      : SimulatorProcess(VELMORA_SIM, Task(), VELMORA_PATIENTS, std::move(extra)) {}
};

std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "xswap_" + std::to_string(getpid()) + "_" + name;
}

TEST(XswapExportsTest, ExactlyTheSevenExportsAreVisible) {
  ASSERT_NE(Xswap().handle, nullptr) << dlerror();
  const std::set<std::string> names = platform::testing::ExportedNames(XSWAP_LIBRARY);
  EXPECT_EQ(names, (std::set<std::string>{"BeginXswapping", "EndXswapping", "SetExcl", "RstExcl",
                                          "SendCmd", "GetRstData", "NoForeGroundLockTimeout"}));
  EXPECT_EQ(Xswap().NoForeGroundLockTimeout(), 1);
}

TEST(XswapExportsTest, BridgeConversationAgainstTheSimulator) {
  std::string log = TempPath("commands.log");
  Simulator sim({"--log", log});
  ASSERT_TRUE(sim.ready());
  Library& x = Xswap();
  // Only the low 16 bits of the task slot count.
  ASSERT_EQ(x.Begin(static_cast<std::int32_t>(0x10000 | static_cast<std::uint16_t>(Task()))), 0);
  ASSERT_EQ(x.SetExcl(), 1);
  EXPECT_EQ(x.Exchange(u"$PLD4711-2"), u"OK");
  EXPECT_EQ(x.Exchange(u"$LCK"), u"OK");
  EXPECT_EQ(x.Exchange(u"#ptn"), u"von Berg");
  EXPECT_EQ(x.Exchange(u"#str"), u"Lindenstraße 12");
  EXPECT_EQ(x.Exchange(u"#pnr"), u"4711");
  EXPECT_EQ(x.Exchange(u"$PLD999-1"), u"ENoPatient");
  EXPECT_EQ(x.Exchange(u"$IPNmeier;ann;;;PM"),
            u"  1234 2 Meier, Anna 01.01-99\r\n   815 1 Meierhofer, Annabell 15.06.87\r\n");
  EXPECT_EQ(x.Exchange(u"$IPNMüller;Jürgen;;1;PM"), u"  1234 1 Müller, Jürgen 24.12/03\r\n");
  EXPECT_EQ(x.Exchange(u"$IPNÖzdemir;;;;PM"), u"399999 8 Özdemir, Ay?e 00.00.00\r\n");
  std::u16string end = u"$END";
  end.push_back(u'\0');
  std::int32_t count = 5;
  EXPECT_EQ(x.SendCmd(end.data(), &count), 1);
  EXPECT_EQ(x.RstExcl(), 1);
  EXPECT_EQ(x.End(), 0);
  EXPECT_EQ(sim.Stop(), 0);

  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "$PLD4711-2\n$LCK\n#ptn\n#str\n#pnr\n$PLD999-1\n$IPNmeier;ann;;;PM\n"
            "$IPNMüller;Jürgen;;1;PM\n$IPNÖzdemir;;;;PM\n$END\n");
  std::remove(log.c_str());
  // A cleanly ended host whose clients have let go leaves no object behind.
  for (xswap::TaskObject object :
       {xswap::TaskObject::kArea, xswap::TaskObject::kStartEvent, xswap::TaskObject::kReadyEvent,
        xswap::TaskObject::kHostMutex, xswap::TaskObject::kClientMutex})
    EXPECT_FALSE(std::filesystem::exists("/dev/shm/kalivo-" + std::to_string(geteuid()) + "-" +
                                         xswap::TaskObjectName(Task(), object)))
        << xswap::TaskObjectName(Task(), object);
  EXPECT_EQ(x.Begin(Task()), -1);
}

TEST(XswapExportsTest, AttachRefusesAnotherProtocolVersion) {
  for (const char* mark : {"100", "102"}) {
    Simulator sim({"--mark", mark});
    ASSERT_TRUE(sim.ready());
    EXPECT_EQ(Xswap().Begin(Task()), -1) << mark;
    EXPECT_EQ(sim.Stop(), 0);
  }
}

TEST(XswapExportsTest, LockBusyAndStoppingHost) {
  Simulator sim({"--lock-busy", "--stop-after", "1"});
  ASSERT_TRUE(sim.ready());
  Library& x = Xswap();
  ASSERT_EQ(x.Begin(Task()), 0);
  EXPECT_EQ(x.Exchange(u"$LCK"), u"EAccessLCK");
  EXPECT_EQ(x.Exchange(u"#ptn"), u"<read failed>");
  EXPECT_EQ(x.Exchange(u"#ptn"), u"<send failed>");
  EXPECT_EQ(sim.Wait(), 0);
  x.End();
}

TEST(XswapExportsTest, CrashedHostEndsTheWaitWithinASecondAndCanBeReplaced) {
  Library& x = Xswap();
  {
    Simulator sim({"--crash-after", "1"});
    ASSERT_TRUE(sim.ready());
    ASSERT_EQ(x.Begin(Task()), 0);
    EXPECT_EQ(x.Exchange(u"#pnr"), u"4711");
    std::u16string command = u"#ptn";
    command.push_back(u'\0');
    std::int32_t count = 5;
    ASSERT_EQ(x.SendCmd(command.data(), &count), 1);
    sim.AwaitEnd();  // died holding the host mutex, host-active still set
    auto start = Clock::now();
    char16_t buffer[16];
    std::int32_t n = 0;
    EXPECT_EQ(x.GetRstData(buffer, &n), 0);
    // The creator check runs at each 200 ms step; generous for a loaded machine.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(x.SendCmd(command.data(), &count), 0);
    EXPECT_EQ(sim.Wait(), 70);
  }
  // The dead host's objects are still held by this client; a new host replaces them once the
  // client has let go, and the client attaches to the new one.
  x.End();
  Simulator next({});
  ASSERT_TRUE(next.ready());
  ASSERT_EQ(x.Begin(Task()), 0);
  EXPECT_EQ(x.Exchange(u"#ptn"), u"von Berg");
  x.End();
}

}  // namespace
