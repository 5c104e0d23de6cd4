/*
 * Tests the client against a simulated host: attaching and detaching, the shared client mutex
 * (recursion, five-second timeout, abandonment), draining the exchange of a client that died in
 * its section, code page conversion both ways, the limits of the text field, and calls ending once
 * the host stops or has died. Some fixtures run a serving host on a thread; ManualHost instead
 * lets the test play the host's side by hand, and forked children die holding objects.
 * TaskObjectsGone checks afterwards that a test leaves no task object open.
 */
#include "xswap/xswap_client.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>

#include "tools/hostsim/velmora_host.h"
#include "xswap/testing/client_record.h"

namespace xswap {
namespace {

using platform::KernelObjects;
using platform::WaitResult;
using Clock = std::chrono::steady_clock;

// A task number of this test process only, so that parallel test processes never meet.
// Fixed at start-up, so that forked children use their parent's task.
const std::int16_t kTask = static_cast<std::int16_t>(2000 + getpid() % 28000);

// kTask lies in 2000..29999, so it always fits an int16_t; a pid of 30123, for example, gives
// 30123 % 28000 = 2123 and task 4123.
std::int16_t Task() { return kTask; }
const xswap::testing::ClientRecordCleanup kRecordCleanup(kTask);

hostsim::PatientData Patients() {
  return hostsim::ParsePatientData(R"({
    "current": {"patient": 4711, "praxis": 2},
    "patients": [{"pnr": 4711, "prx": 2, "fields": {"#ptn": "von Berg", "#pot": "München"}}]})");
}

// Begin compares the area's protocol mark with kProtocolMark, so any other mark passed here makes
// the attach fail.
hostsim::HostOptions Options(std::uint16_t mark = kProtocolMark) {
  hostsim::HostOptions options;
  options.task = Task();
  options.protocolMark = mark;
  return options;
}

// The host's end of the handshake driven by the test itself: its own handles on the objects
// of a host that is open but not serving.
struct ManualHost {
  // Opened but never serving: no command is taken or answered unless the test does it through the
  // handles below.
  hostsim::VelmoraHost host{KernelObjects::Default(), Patients(), Options()};
  std::unique_ptr<platform::Event> start, ready;
  std::unique_ptr<platform::Mutex> mutex;

  ManualHost() {
    std::string error;
    if (!host.Open(error)) throw std::runtime_error(error);
    long code = 0;
    start =
        KernelObjects::Default().OpenEvent(TaskObjectName(Task(), TaskObject::kStartEvent), code);
    ready =
        KernelObjects::Default().OpenEvent(TaskObjectName(Task(), TaskObject::kReadyEvent), code);
    mutex =
        KernelObjects::Default().OpenMutex(TaskObjectName(Task(), TaskObject::kHostMutex), code);
  }
  char* Text() { return host.Area().text; }
  // Writes straight into the field without the host mutex, then sets the start event that
  // GetRstData waits for; GetRstData still takes the host mutex before it reads.
  void Reply(const char* oem) {
    std::strcpy(Text(), oem);
    start->Set();
  }
};

// A count of 0 and the -1 of a failed conversion both give an empty string here.
std::u16string Received(const char16_t* buffer, std::int32_t count) {
  return count > 0 ? std::u16string(buffer, static_cast<std::size_t>(count)) : u"";
}

// Sends a command with its NUL and reads the reply.
std::u16string Exchange(XswapClient& client, std::u16string command) {
  command.push_back(u'\0');
  std::int32_t count = static_cast<std::int32_t>(command.size());
  if (client.SendCmd(command.data(), &count) != 1) return u"<send failed>";
  // kTextFieldSize units hold the longest reply, which is kTextFieldSize - 1 units plus the
  // field's NUL.
  std::u16string buffer(kTextFieldSize, u' ');
  std::int32_t received = 0;
  if (client.GetRstData(buffer.data(), &received) != 1) return u"<read failed>";
  return Received(buffer.data(), received);
}

// True when none of the task's objects is open any more (in any process): each one vanished
// with its last handle.
bool TaskObjectsGone() {
  KernelObjects& ko = KernelObjects::Default();
  long code = 0;
  // Opening succeeds for as long as any handle anywhere keeps an object, so one leaked handle
  // turns the result false.
  return !ko.OpenSharedMemory(TaskObjectName(Task(), TaskObject::kArea), 8, code) &&
         !ko.OpenEvent(TaskObjectName(Task(), TaskObject::kStartEvent), code) &&
         !ko.OpenEvent(TaskObjectName(Task(), TaskObject::kReadyEvent), code) &&
         !ko.OpenMutex(TaskObjectName(Task(), TaskObject::kHostMutex), code) &&
         !ko.OpenMutex(TaskObjectName(Task(), TaskObject::kClientMutex), code);
}

// Four digits include the sign, so -5 becomes "-005"; a number wider than four digits keeps all of
// them.
TEST(XswapClientTest, ObjectNamesCarryTheTaskNumberWithFourDigits) {
  const struct {
    std::int16_t task;
    TaskObject object;
    const char* name;
  } cases[] = {
      {7, TaskObject::kArea, "T0007_VelmoraDdeXferArea"},
      {7, TaskObject::kStartEvent, "T0007_VelmoraDdeStart"},
      {7, TaskObject::kReadyEvent, "T0007_VelmoraDdeReady"},
      {7, TaskObject::kHostMutex, "T0007_VelmoraDdeMutex"},
      {7, TaskObject::kClientMutex, "T0007_VcsMutex"},
      {12345, TaskObject::kArea, "T12345_VelmoraDdeXferArea"},
      {-5, TaskObject::kClientMutex, "T-005_VcsMutex"},
      {1023, TaskObject::kArea, "T1023_VelmoraDdeXferArea"},
  };
  for (const auto& c : cases) EXPECT_EQ(TaskObjectName(c.task, c.object), c.name);
}

// A client attached to a host that serves on a thread of this process.
class ServedClientTest : public ::testing::Test {
 protected:
  // host is declared before client, so the serving thread has created the task's objects before
  // Begin opens them.
  void SetUp() override { ASSERT_EQ(client.Begin(Task()), 0); }
  hostsim::HostThread host{KernelObjects::Default(), Patients(), Options()};
  XswapClient client{KernelObjects::Default()};
};

TEST_F(ServedClientTest, ConversationWithAServingHost) {
  EXPECT_EQ(client.SetExcl(), 1);
  EXPECT_EQ(Exchange(client, u"$PLD4711-2"), u"OK");
  EXPECT_EQ(Exchange(client, u"#ptn"), u"von Berg");
  EXPECT_EQ(Exchange(client, u"#pot"), u"München");  // CP850 both ways
  EXPECT_EQ(Exchange(client, u"#tel"), u"");
  EXPECT_EQ(client.RstExcl(), 1);
  EXPECT_EQ(client.End(), 0);
  EXPECT_FALSE(client.Attached());
  // SetExcl and RstExcl send nothing to the host, so only the four exchanges are counted.
  EXPECT_EQ(host.host().CommandsReceived(), 4u);
}

TEST(XswapClientTest, AttachFailsWithoutHostOrWithAnotherProtocolAndLeavesNothingOpen) {
  XswapClient client(KernelObjects::Default());
  // With no host, opening the area fails, which is the first check of Begin.
  EXPECT_EQ(client.Begin(Task()), -1);
  for (std::uint16_t mark : {100, 102}) {
    {
      hostsim::VelmoraHost host(KernelObjects::Default(), Patients(), Options(mark));
      std::string error;
      ASSERT_TRUE(host.Open(error)) << error;
      EXPECT_EQ(client.Begin(Task()), -1) << mark;
      EXPECT_FALSE(client.Attached());
    }
    // Begin's failure path has already called End, so once the host leaves scope no handle
    // remains.
    EXPECT_TRUE(TaskObjectsGone()) << mark;
  }
}

// Fails one call of the attach, the rest stays real.
class FailingObjects : public platform::KernelObjectsWrapper {
 public:
  // Only the object of the test's task that is named by `failing` fails; every other call reaches
  // the real objects.
  FailingObjects(KernelObjects& target, TaskObject failing)
      : KernelObjectsWrapper(target), failing_(failing) {}
  std::unique_ptr<platform::Event> OpenEvent(std::string_view name, long& error) override {
    if (Fails(name)) return nullptr;
    return target().OpenEvent(name, error);
  }
  std::unique_ptr<platform::Mutex> OpenMutex(std::string_view name, long& error) override {
    if (Fails(name)) return nullptr;
    return target().OpenMutex(name, error);
  }
  std::unique_ptr<platform::Mutex> CreateMutex(std::string_view name, bool owned,
                                               long& error) override {
    if (Fails(name)) {
      // Setting an error besides returning null mirrors a real failure; Begin would reject a
      // non-null mutex with this error too.
      error = kErrorAccessDenied;
      return nullptr;
    }
    return target().CreateMutex(name, owned, error);
  }

 private:
  bool Fails(std::string_view name) const { return name == TaskObjectName(Task(), failing_); }
  TaskObject failing_;
};

TEST(XswapClientTest, AttachReleasesWhatItOpenedWhenALaterStepFails) {
  // One case for each later step of Begin's chain: a failed step leaves the following ones
  // unopened, and Begin's End releases the earlier ones.
  for (TaskObject failing : {TaskObject::kStartEvent, TaskObject::kReadyEvent,
                             TaskObject::kHostMutex, TaskObject::kClientMutex}) {
    {
      hostsim::VelmoraHost host(KernelObjects::Default(), Patients(), Options());
      std::string error;
      ASSERT_TRUE(host.Open(error)) << error;
      FailingObjects objects(KernelObjects::Default(), failing);
      XswapClient client(objects);
      EXPECT_EQ(client.Begin(Task()), -1) << TaskObjectName(Task(), failing);
    }
    EXPECT_TRUE(TaskObjectsGone()) << TaskObjectName(Task(), failing);
  }
}

TEST(XswapClientTest, SecondClientOpensTheExistingClientMutex) {
  hostsim::HostThread host(KernelObjects::Default(), Patients(), Options());
  XswapClient first(KernelObjects::Default());
  XswapClient second(KernelObjects::Default());
  ASSERT_EQ(first.Begin(Task()), 0);
  ASSERT_EQ(second.Begin(Task()), 0);
  // One mutex for both: what one thread holds, another thread of the other client waits for.
  ASSERT_EQ(first.SetExcl(), 1);
  auto other = std::async(std::launch::async, [&] {
    std::int32_t taken = second.SetExcl();
    if (taken) second.RstExcl();
    return taken;
  });
  // Still pending after 300 ms shows the second client is waiting on the same named mutex.
  EXPECT_EQ(other.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_EQ(first.RstExcl(), 1);
  EXPECT_EQ(other.get(), 1);
  first.End();
  // The first client's end does not take the mutex away from the second.
  XswapClient third(KernelObjects::Default());
  // third's CreateMutex reports that the mutex already exists, which Begin accepts, because second
  // still holds a handle to it.
  ASSERT_EQ(third.Begin(Task()), 0);
  ASSERT_EQ(second.SetExcl(), 1);
  auto blocked = std::async(std::launch::async, [&] { return third.SetExcl(); });
  EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_EQ(second.RstExcl(), 1);
  EXPECT_EQ(blocked.get(), 1);
}

// The first RstExcl returns 0 because this thread does not own the mutex yet.
TEST_F(ServedClientTest, ClientMutexIsRecursiveAndTimesOutAfterFiveSeconds) {
  EXPECT_EQ(client.RstExcl(), 0);  // not owned
  EXPECT_EQ(client.SetExcl(), 1);
  EXPECT_EQ(client.SetExcl(), 1);
  // Two takes and one release leave the count at one, so the mutex is still held.
  EXPECT_EQ(client.RstExcl(), 1);

  // Still owned once by this thread: another thread waits the full 5 s in vain.
  auto start = Clock::now();
  auto other = std::async(std::launch::async, [&] { return client.SetExcl(); });
  EXPECT_EQ(other.get(), 0);
  // 4900 rather than 5000 allows for timer granularity.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(4900));
  EXPECT_EQ(client.RstExcl(), 1);
  // The count is now zero, so a further release finds nothing owned.
  EXPECT_EQ(client.RstExcl(), 0);
}

TEST_F(ServedClientTest, AbandonedClientMutexIsNotASuccessButGivesOwnership) {
  // The child takes the client mutex and exits without releasing it, so the parent's next wait
  // reports it abandoned. The child sent nothing, and its own SetExcl left the phase idle, so
  // there is no exchange to drain.
  pid_t child = fork();
  if (child == 0) {
    XswapClient dying(KernelObjects::Default());
    _exit(dying.Begin(Task()) == 0 && dying.SetExcl() == 1 ? 0 : 1);  // ends owning it
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(client.SetExcl(), 0);
  // Abandoned still hands over ownership, which the caller has to release.
  EXPECT_EQ(client.RstExcl(), 1);
  EXPECT_EQ(client.SetExcl(), 1);
  EXPECT_EQ(client.RstExcl(), 1);
}

// A client that dies in its section after sending: the next owner of the client mutex must
// never read the dead client's reply, whether or not the host had taken the command yet.
TEST(XswapClientTest, NextOwnerDrainsTheExchangeOfAClientThatDiedInItsSection) {
  // false: the ready event is still set, so the next owner takes the command back without waiting.
  // true: the test consumes the ready event itself, as the host would, and the next owner must
  // wait for the host's late reply and then drop it.
  for (bool hostTookIt : {false, true}) {
    ManualHost host;
    XswapClient client(KernelObjects::Default());
    ASSERT_EQ(client.Begin(Task()), 0);
    pid_t child = fork();
    if (child == 0) {
      XswapClient dying(KernelObjects::Default());
      std::u16string command = u"#alt";
      command.push_back(u'\0');
      // Four characters plus the NUL.
      std::int32_t count = 5;
      _exit(dying.Begin(Task()) == 0 && dying.SetExcl() == 1 &&
                    dying.SendCmd(command.data(), &count) == 1
                ? 0
                : 1);  // dies owning the client mutex, its reply outstanding
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (hostTookIt) {
      ASSERT_EQ(host.ready->Wait(0), WaitResult::kSignalled);
    }

    std::atomic<bool> answered{false};
    // Replies 300 ms late, inside the drain's wait, so SetExcl can return only after the reply has
    // been reset.
    auto lateHost = std::async(std::launch::async, [&] {
      if (!hostTookIt) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      answered = true;
      host.Reply("alte Antwort");
    });
    EXPECT_EQ(client.SetExcl(), 0) << "abandoned is no success";
    // This fails if SetExcl returns before the late reply; when the command was taken back, no
    // reply is expected at all.
    EXPECT_EQ(answered.load(), hostTookIt) << "handed over before the host answered the dead client";
    lateHost.get();
    // With false, the drain took the set event back; with true, the test consumed it.
    EXPECT_EQ(host.ready->Wait(0), WaitResult::kTimeout) << "command taken back";
    // The late reply was reset by the drain, so the next GetRstData cannot read it.
    EXPECT_EQ(host.start->Wait(0), WaitResult::kTimeout) << "old reply dropped";
    EXPECT_EQ(client.RstExcl(), 1);
    ASSERT_EQ(client.SetExcl(), 1);
    auto reply = std::async(std::launch::async, [&] { return Exchange(client, u"#neu"); });
    // Waiting on the ready event plays the host taking the new command.
    ASSERT_EQ(host.ready->Wait(5000), WaitResult::kSignalled);
    EXPECT_STREQ(host.Text(), "#neu");
    host.Reply("neue Antwort");
    EXPECT_EQ(reply.get(), u"neue Antwort") << "host took it: " << hostTookIt;
    EXPECT_EQ(client.RstExcl(), 1);
  }
}

TEST(XswapClientTest, SendWritesCp850UnderTheHostMutexAndResetsAStaleReply) {
  ManualHost host;
  XswapClient client(KernelObjects::Default());
  ASSERT_EQ(client.Begin(Task()), 0);
  // The start event is left set, as after an earlier exchange; SendCmd must reset it (checked
  // below).
  host.Reply("alte Antwort");  // the previous exchange's reply, start event still set

  std::u16string command = u"#Grüße€\U0001F600";
  command.push_back(u'\0');
  // count is 10 units: seven characters, two for the surrogate pair and the NUL.
  std::int32_t count = static_cast<std::int32_t>(command.size());
  ASSERT_EQ(client.SendCmd(command.data(), &count), 1);
  // "€" and the surrogate pair have no CP850 character: one "?" each.
  EXPECT_STREQ(host.Text(), "#Gr\x81\xE1\x65??");
  EXPECT_EQ(host.ready->Wait(0), WaitResult::kSignalled);
  EXPECT_EQ(host.start->Wait(0), WaitResult::kTimeout);

  auto reply = std::async(std::launch::async, [&] {
    std::u16string buffer(16, u'-');
    std::int32_t n = 0;
    std::int16_t r = client.GetRstData(buffer.data(), &n);
    return r == 1 ? Received(buffer.data(), n) : u"<failed>";
  });
  // The stale reply was reset, so the reader is still waiting.
  EXPECT_EQ(reply.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  host.Reply("neu \x84");
  EXPECT_EQ(reply.get(), u"neu ä");
}

TEST(XswapClientTest, ZeroLengthReplyLeavesTheBufferUntouched) {
  ManualHost host;
  XswapClient client(KernelObjects::Default());
  ASSERT_EQ(client.Begin(Task()), 0);
  // An empty reply has a strnlen of 0, so the ASCII path copies nothing into the buffer.
  host.Reply("");
  char16_t buffer[4] = {u'a', u'b', u'c', u'd'};
  // Preset to 99 to show that GetRstData overwrites the count.
  std::int32_t count = 99;
  EXPECT_EQ(client.GetRstData(buffer, &count), 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(std::u16string(buffer, 4), u"abcd");
}

TEST(XswapClientTest, CommandLengthLimitIsTheTextField) {
  ManualHost host;
  XswapClient client(KernelObjects::Default());
  ASSERT_EQ(client.Begin(Task()), 0);
  // The field is filled with 'u' so that any write by a refused send would show at its first byte.
  std::memset(host.Text(), 'u', kTextFieldSize);

  std::u16string longest(kTextFieldSize - 1, u'x');
  longest.push_back(u'\0');
  std::u16string tooLong(kTextFieldSize, u'y');
  tooLong.push_back(u'\0');
  const struct {
    std::u16string* text;
    std::int32_t count;
  } refused[] = {{&tooLong, 61441}, {&longest, 0}, {&longest, -1}};
  for (const auto& r : refused) {
    std::int32_t count = r.count;
    EXPECT_EQ(client.SendCmd(r.text->data(), &count), 0) << r.count;
    EXPECT_EQ(host.Text()[0], 'u') << r.count;
    // Released: another thread takes the host mutex at once.
    auto taken = std::async(std::launch::async, [&] {
      WaitResult w = host.mutex->Wait(0);
      if (w == WaitResult::kSignalled) host.mutex->Release();
      return w;
    });
    EXPECT_EQ(taken.get(), WaitResult::kSignalled) << r.count;
  }
  EXPECT_EQ(host.ready->Wait(0), WaitResult::kTimeout);

  // 61439 'x' plus the NUL fill the field exactly; SendCmd also forces the field's last byte to
  // NUL.
  std::int32_t count = 61440;
  EXPECT_EQ(client.SendCmd(longest.data(), &count), 1);
  EXPECT_EQ(host.Text()[kTextFieldSize - 2], 'x');
  EXPECT_EQ(host.Text()[kTextFieldSize - 1], '\0');
  EXPECT_EQ(strnlen(host.Text(), kTextFieldSize), kTextFieldSize - 1);
}

TEST(XswapClientTest, SendAndReadEndWhenTheHostStopsServing) {
  ManualHost host;
  XswapClient client(KernelObjects::Default());
  ASSERT_EQ(client.Begin(Task()), 0);

  // Host mutex held by the host: the send waits, and ends when the host stops.
  std::strcpy(host.Text(), "unberuehrt");
  // The host holds the mutex, stops serving after 500 ms and releases 500 ms later, so the send
  // can only end through its HostActive check.
  auto hostHolds = std::async(std::launch::async, [&] {
    host.mutex->Wait(platform::kInfinite);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    host.host.SetHostActive(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    host.mutex->Release();
  });
  // Gives the host thread time to take the mutex before the send starts waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::u16string command = u"#ptn";
  command.push_back(u'\0');
  std::int32_t count = 5;
  EXPECT_EQ(client.SendCmd(command.data(), &count), 0);
  hostHolds.get();
  EXPECT_STREQ(host.Text(), "unberuehrt");
  // Already stopped: fails at once without touching the text field.
  EXPECT_EQ(client.SendCmd(command.data(), &count), 0);
  EXPECT_STREQ(host.Text(), "unberuehrt");

  // Waiting for a reply that never comes.
  host.host.SetHostActive(true);
  // The host released its mutex above, so the send takes it at once.
  ASSERT_EQ(client.SendCmd(command.data(), &count), 1);
  auto reply = std::async(std::launch::async, [&] {
    char16_t buffer[8];
    std::int32_t n = 0;
    return client.GetRstData(buffer, &n);
  });
  EXPECT_EQ(reply.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  // GetRstData re-checks HostActive after each poll step and returns 0.
  host.host.SetHostActive(false);
  EXPECT_EQ(reply.get(), 0);
}

TEST(XswapClientTest, HostThatStopsAfterSomeCommands) {
  hostsim::HostOptions options = Options();
  // As the expectations below show, the first command is answered, the second is received but left
  // unanswered, and the third can no longer be sent.
  options.stopAfter = 1;
  hostsim::HostThread host(KernelObjects::Default(), Patients(), options);
  XswapClient client(KernelObjects::Default());
  ASSERT_EQ(client.Begin(Task()), 0);
  EXPECT_EQ(Exchange(client, u"#pnr"), u"4711");
  EXPECT_EQ(Exchange(client, u"#prx"), u"<read failed>");  // received, never answered
  EXPECT_EQ(Exchange(client, u"#prx"), u"<send failed>");
}

TEST(XswapClientTest, AreaOfACrashedHostIsNotAttachedWhileAnotherClientKeepsIt) {
  // ready tells the parent the host is open; crash keeps the child blocked until the parent closes
  // its write end, after which the child exits without cleaning up.
  int ready[2], crash[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(crash), 0);
  pid_t child = fork();
  if (child == 0) {
    // The child must close its own copy of the write end, or its read would never see end of file.
    close(crash[1]);
    hostsim::VelmoraHost host(KernelObjects::Default(), Patients(), Options());
    std::string error;
    char c = host.Open(error) ? 'r' : 'x';
    if (write(ready[1], &c, 1) != 1 || read(crash[0], &c, 1) < 0) _exit(2);
    _exit(0);  // no clean-up: host-active stays 1
  }
  close(crash[0]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'r');
  XswapClient keeper(KernelObjects::Default());
  // Attaching while the host is alive keeps the area open after the crash.
  ASSERT_EQ(keeper.Begin(Task()), 0);
  close(crash[1]);
  int status = 0;
  waitpid(child, &status, 0);

  XswapClient late(KernelObjects::Default());
  // The area still exists, but its creator has ended, so Begin refuses it.
  EXPECT_EQ(late.Begin(Task()), -1);
  keeper.End();
  // keeper held the last handles, so its End removes every object.
  EXPECT_TRUE(TaskObjectsGone());
  close(ready[0]);
  close(ready[1]);
}

// With every handle empty, each call returns at its first check; GetRstData reuses text as its
// buffer.
TEST(XswapClientTest, CallsOnADetachedRecordFail) {
  XswapClient client(KernelObjects::Default());
  char16_t text[] = u"#pnr";
  std::int32_t count = 5;
  EXPECT_EQ(client.SetExcl(), 0);
  EXPECT_EQ(client.RstExcl(), 0);
  EXPECT_EQ(client.SendCmd(text, &count), 0);
  EXPECT_EQ(client.GetRstData(text, &count), 0);
  EXPECT_EQ(client.End(), 0);
}

}  // namespace
}  // namespace xswap
