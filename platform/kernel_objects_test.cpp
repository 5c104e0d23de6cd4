#include "platform/kernel_objects.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace platform {
namespace {

using Ko = KernelObjects;

// Names of this test process only, so that parallel test processes never meet; forked
// children use their parent's names.
const std::string kNamePrefix = "KoTest" + std::to_string(getpid()) + "_";

std::string Name(const std::string& what) { return kNamePrefix + what; }

// Where the object of a name lives: the namespace of the effective user.
std::string ShmPath(const std::string& what) {
  return "/kalivo-" + std::to_string(geteuid()) + "-" + Name(what);
}

// Runs `body` in a forked child and returns its exit code. The child ends with _exit, so
// handles it does not close itself stay open as after a crash.
int InChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// Starts a child that runs `body` and then stays a zombie until Reap(); a crashed peer that
// nobody has reaped yet must count as ended.
pid_t StartChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

int Reap(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// Waits until a started child has ended, without reaping it.
void AwaitEnd(pid_t pid) {
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {}
}

TEST(KernelObjectsTest, SharedMemoryIsSharedBetweenProcessesAndKeepsTheCallersLayout) {
  Ko& ko = Ko::Default();
  long error = -1;
  auto area = ko.CreateSharedMemory(Name("area"), 61448, error);
  ASSERT_TRUE(area);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(area->Size(), 61448u);
  EXPECT_EQ(area->Data()[0], 0);
  EXPECT_EQ(area->Data()[61447], 0);
  area->Data()[4] = 101;

  EXPECT_EQ(InChild([&] {
              long e = 0;
              auto view = Ko::Default().OpenSharedMemory(Name("area"), 61448, e);
              if (!view || view->Data()[4] != 101) return 1;
              std::memcpy(view->Data() + 8, "OK", 3);
              view.reset();
              return 0;
            }),
            0);
  EXPECT_STREQ(reinterpret_cast<char*>(area->Data() + 8), "OK");

  auto again = ko.CreateSharedMemory(Name("area"), 100, error);
  ASSERT_TRUE(again);
  EXPECT_EQ(error, Ko::kErrorAlreadyExists);
  EXPECT_EQ(again->Data()[4], 101);
}

TEST(KernelObjectsTest, OpenAndCreateErrorsKeepTheWindowsCodes) {
  Ko& ko = Ko::Default();
  long error = 0;
  auto area = ko.CreateSharedMemory(Name("small"), 16, error);
  ASSERT_TRUE(area);
  auto event = ko.CreateEvent(Name("event"), true, false, error);
  ASSERT_TRUE(event);
  // Shared memory of another program under a name we use: refused and left as it is.
  const std::string foreignPath = ShmPath("foreign");
  int fd = shm_open(foreignPath.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  std::string junk(4096 + 256, '\xAB');
  ASSERT_EQ(write(fd, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
  close(fd);
  const std::string oddPath = ShmPath("odd");
  fd = shm_open(oddPath.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, junk.data(), 100), 100);
  close(fd);

  struct Case {
    const char* what;
    std::function<bool(long&)> call;  // true when a handle came back
    long expected;
  };
  const Case cases[] = {
      {"unknown name", [&](long& e) { return !!ko.OpenSharedMemory(Name("none"), 16, e); }, 2},
      {"unknown event", [&](long& e) { return !!ko.OpenEvent(Name("none"), e); }, 2},
      {"unknown mutex", [&](long& e) { return !!ko.OpenMutex(Name("none"), e); }, 2},
      {"view larger than object",
       [&](long& e) { return !!ko.OpenSharedMemory(Name("small"), 17, e); }, 5},
      {"create larger than existing",
       [&](long& e) { return !!ko.CreateSharedMemory(Name("small"), 64, e); }, 5},
      {"event opened as mutex", [&](long& e) { return !!ko.OpenMutex(Name("event"), e); }, 6},
      {"mutex created on event name",
       [&](long& e) { return !!ko.CreateMutex(Name("event"), false, e); }, 6},
      {"foreign object", [&](long& e) { return !!ko.OpenEvent(Name("foreign"), e); }, 6},
      {"foreign object created",
       [&](long& e) { return !!ko.CreateMutex(Name("foreign"), false, e); }, 6},
      {"foreign object of odd size",
       [&](long& e) { return !!ko.OpenSharedMemory(Name("odd"), 8, e); }, 6},
      {"empty name", [&](long& e) { return !!ko.OpenEvent("", e); }, 123},
      {"slash in name", [&](long& e) { return !!ko.CreateEvent("a/b", true, false, e); }, 123},
  };
  for (const Case& c : cases) {
    long e = 0;
    EXPECT_FALSE(c.call(e)) << c.what;
    EXPECT_EQ(e, c.expected) << c.what;
  }
  for (const std::string& path : {foreignPath, oddPath}) {
    fd = shm_open(path.c_str(), O_RDONLY, 0);
    EXPECT_GE(fd, 0) << path;
    if (fd >= 0) close(fd);
    shm_unlink(path.c_str());
  }
}

TEST(KernelObjectsTest, ObjectsAreTheUsersOwnAndOthersAreRefusedWithAccessDenied) {
  Ko& ko = Ko::Default();
  long error = 0;
  const mode_t oldMask = umask(0);  // a careless umask must not open the objects to others
  auto mine = ko.CreateEvent(Name("mine"), true, false, error);
  umask(oldMask);
  ASSERT_TRUE(mine);
  struct stat st {};
  int fd = shm_open(ShmPath("mine").c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0) << "not in the user's namespace";
  ASSERT_EQ(fstat(fd, &st), 0);
  close(fd);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, geteuid());

  // Objects that someone else could have planted: writable by others, or of another owner.
  struct Case {
    const char* what;
    mode_t mode;
    bool foreignOwner;
  };
  const Case cases[] = {
      {"world-writable", 0666, false},
      {"group-writable", 0620, false},
      {"another user's", 0600, true},
  };
  for (const Case& c : cases) {
    if (c.foreignOwner && geteuid() != 0) continue;  // only root can give an object away
    auto planted = ko.CreateEvent(Name("planted"), true, false, error);
    ASSERT_TRUE(planted) << c.what;
    fd = shm_open(ShmPath("planted").c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchmod(fd, c.mode), 0);
    if (c.foreignOwner) {
      ASSERT_EQ(fchown(fd, 65534, 65534), 0);
    }
    close(fd);
    long e = 0;
    EXPECT_FALSE(ko.OpenEvent(Name("planted"), e)) << c.what;
    EXPECT_EQ(e, Ko::kErrorAccessDenied) << c.what;
    EXPECT_FALSE(ko.CreateEvent(Name("planted"), true, false, e)) << c.what;
    EXPECT_EQ(e, Ko::kErrorAccessDenied) << c.what;
    EXPECT_FALSE(ko.RemoveOrphaned(Name("planted"))) << c.what;
    planted.reset();
    shm_unlink(ShmPath("planted").c_str());
  }
}

TEST(KernelObjectsTest, ObjectVanishesWithItsLastHandle) {
  Ko& ko = Ko::Default();
  long error = 0;
  auto first = ko.CreateMutex(Name("m"), false, error);
  auto second = ko.CreateMutex(Name("m"), false, error);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(error, Ko::kErrorAlreadyExists);

  // The creator's handle goes; the object lives on for the other holder.
  first.reset();
  EXPECT_TRUE(ko.OpenMutex(Name("m"), error)) << error;
  second.reset();
  EXPECT_FALSE(ko.OpenMutex(Name("m"), error));
  EXPECT_EQ(error, Ko::kErrorFileNotFound);
}

TEST(KernelObjectsTest, ObjectsOfACrashedCreatorAreNotOpenableAndAreReplaced) {
  Ko& ko = Ko::Default();
  pid_t child = StartChild([] {
    long e = 0;
    auto area = Ko::Default().CreateSharedMemory(Name("crash"), 64, e);
    if (!area) return 1;
    area->Data()[0] = 7;
    area.release();  // ends without closing, like a crash
    return 0;
  });
  AwaitEnd(child);  // still a zombie: /proc shows it, but it has ended

  long error = 0;
  EXPECT_FALSE(ko.OpenSharedMemory(Name("crash"), 64, error));
  EXPECT_EQ(error, Ko::kErrorFileNotFound);
  auto fresh = ko.CreateSharedMemory(Name("crash"), 64, error);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(fresh->Data()[0], 0);
  EXPECT_TRUE(fresh->CreatorAlive());
  EXPECT_EQ(Reap(child), 0);
}

TEST(KernelObjectsTest, ObjectsOfAnEndedCreatorCanBeRemovedWhileOthersHoldThem) {
  Ko& ko = Ko::Default();
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  pid_t child = StartChild([&] {
    close(toChild[1]);
    long e = 0;
    auto area = Ko::Default().CreateSharedMemory(Name("orphan"), 64, e);
    char c = area ? 'r' : 'x';
    if (area) area->Data()[0] = 7;
    if (write(toParent[1], &c, 1) != 1) return 2;
    if (read(toChild[0], &c, 1) < 0) return 3;  // the parent holds it now
    area.release();
    return 0;
  });
  close(toChild[0]);
  char c = 0;
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  ASSERT_EQ(c, 'r');
  long error = 0;
  auto held = ko.OpenSharedMemory(Name("orphan"), 64, error);
  ASSERT_TRUE(held) << error;
  EXPECT_FALSE(ko.RemoveOrphaned(Name("orphan")));  // its creator still runs
  close(toChild[1]);
  AwaitEnd(child);

  // Held but orphaned: a plain Create would open it, as a live object.
  EXPECT_TRUE(ko.RemoveOrphaned(Name("orphan")));
  auto fresh = ko.CreateSharedMemory(Name("orphan"), 64, error);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(fresh->Data()[0], 0);
  EXPECT_EQ(held->Data()[0], 7);  // the old holder keeps the old object
  EXPECT_FALSE(held->CreatorAlive());
  EXPECT_FALSE(ko.RemoveOrphaned(Name("none")));
  EXPECT_EQ(Reap(child), 0);
  for (int fd : toParent) close(fd);
}

// Where a forked child stops through the step hook: at `step` of one of this test's names it
// writes 's' to `reportFd`, then stays there for `pauseMs`, or ends at once when that is
// negative (a crash inside the window).
struct StepStop {
  KernelObjectStep step;
  int reportFd;
  int pauseMs;
};
StepStop stepStop{};

void StopAtStep(KernelObjectStep step, std::string_view name) {
  if (step != stepStop.step || name.rfind(kNamePrefix, 0) != 0) return;
  const char c = 's';
  if (write(stepStop.reportFd, &c, 1) != 1) _exit(9);
  if (stepStop.pauseMs < 0) _exit(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(stepStop.pauseMs));
}

TEST(KernelObjectsTest, OpenerNeverRemovesAnObjectItsCreatorIsStillMaking) {
  Ko& ko = Ko::Default();
  struct Case {
    const char* what;
    KernelObjectStep step;
    int pauseMs;  // < 0: the creator dies there
    bool create;  // meanwhile this process creates the name instead of opening it
    bool openedMeanwhile;
    long errorMeanwhile;
  };
  // 2500 ms is longer than an opener waits for a creator.
  const Case cases[] = {
      {"name made, nothing written, short stop", KernelObjectStep::kNameCreated, 300, false, true,
       0},
      {"creator recorded, long stop", KernelObjectStep::kCreatorRecorded, 2500, false, false,
       Ko::kErrorFileNotFound},
      {"name made, nothing written, long stop, created meanwhile", KernelObjectStep::kNameCreated,
       2500, true, false, Ko::kErrorAccessDenied},
      {"creator dies before writing anything", KernelObjectStep::kNameCreated, -1, false, false,
       Ko::kErrorFileNotFound},
      {"creator dies after recording itself", KernelObjectStep::kCreatorRecorded, -1, false, false,
       Ko::kErrorFileNotFound},
  };
  for (const Case& c : cases) {
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t creator = StartChild([&] {
      close(toChild[1]);
      stepStop = {c.step, toParent[1], c.pauseMs};
      SetKernelObjectStepHook(StopAtStep);
      long e = 0;
      auto area = Ko::Default().CreateSharedMemory(Name("making"), 64, e);
      if (!area || e != 0) return 1;
      area->Data()[0] = 42;
      const char ready = 'r';
      if (write(toParent[1], &ready, 1) != 1) return 2;
      char done = 0;
      if (read(toChild[0], &done, 1) < 0) return 3;  // holds the object until the parent is done
      return 0;
    });
    close(toChild[0]);
    close(toParent[1]);
    char c1 = 0;
    ASSERT_EQ(read(toParent[0], &c1, 1), 1) << c.what;
    ASSERT_EQ(c1, 's') << c.what;

    // The creator is inside the window (or has died there).
    long error = 0;
    auto meanwhile = c.create ? ko.CreateSharedMemory(Name("making"), 64, error)
                              : ko.OpenSharedMemory(Name("making"), 64, error);
    EXPECT_EQ(!!meanwhile, c.openedMeanwhile) << c.what;
    EXPECT_EQ(error, c.errorMeanwhile) << c.what;
    meanwhile.reset();
    if (c.pauseMs >= 0) {
      // The creator finishes: its object is there under the name, never removed by the opener.
      ASSERT_EQ(read(toParent[0], &c1, 1), 1) << c.what;
      EXPECT_EQ(c1, 'r') << c.what;
      auto after = ko.OpenSharedMemory(Name("making"), 64, error);
      ASSERT_TRUE(after) << c.what << ": error " << error;
      EXPECT_EQ(after->Data()[0], 42) << c.what;
      EXPECT_TRUE(after->CreatorAlive()) << c.what;
      close(toChild[1]);
      EXPECT_EQ(Reap(creator), 0) << c.what;
    } else {
      // Died while making it: the name was freed for a new object.
      close(toChild[1]);
      EXPECT_EQ(Reap(creator), 0) << c.what;
      auto fresh = ko.CreateSharedMemory(Name("making"), 64, error);
      ASSERT_TRUE(fresh) << c.what;
      EXPECT_EQ(error, 0) << c.what;
      EXPECT_EQ(fresh->Data()[0], 0) << c.what;
    }
    close(toParent[0]);
  }
}

TEST(KernelObjectsTest, RemoverNeverUnlinksAnObjectRecreatedAfterItsCheck) {
  Ko& ko = Ko::Default();
  // Left behind by a crashed creator: gone, and removed by the next opener.
  EXPECT_EQ(InChild([] {
              long e = 0;
              auto area = Ko::Default().CreateSharedMemory(Name("recreated"), 64, e);
              if (!area) return 1;
              area.release();  // no close
              return 0;
            }),
            0);
  int toParent[2];
  ASSERT_EQ(pipe(toParent), 0);
  const pid_t remover = StartChild([&] {
    stepStop = {KernelObjectStep::kUnlinkChecked, toParent[1], 500};
    SetKernelObjectStepHook(StopAtStep);
    long e = 0;
    auto old = Ko::Default().OpenSharedMemory(Name("recreated"), 64, e);
    return !old && e == Ko::kErrorFileNotFound ? 0 : 1;
  });
  close(toParent[1]);
  char c = 0;
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  ASSERT_EQ(c, 's');

  // The remover has checked the name and not yet unlinked: this process makes the name anew.
  long error = 0;
  auto fresh = ko.CreateSharedMemory(Name("recreated"), 64, error);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(error, 0);
  fresh->Data()[0] = 9;
  EXPECT_EQ(Reap(remover), 0);
  auto again = ko.OpenSharedMemory(Name("recreated"), 64, error);
  ASSERT_TRUE(again) << "the new object was unlinked: error " << error;
  EXPECT_EQ(again->Data()[0], 9);
  close(toParent[0]);
}

TEST(KernelObjectsTest, CreatorAliveFollowsTheCreatingProcess) {
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  pid_t child = StartChild([&] {
    close(toChild[1]);  // a parent that fails early must not leave this child waiting
    long e = 0;
    auto event = Ko::Default().CreateEvent(Name("host"), true, false, e);
    char c = event ? 'r' : 'x';
    if (write(toParent[1], &c, 1) != 1) return 2;
    if (read(toChild[0], &c, 1) != 1) return 3;  // parent has opened it
    return 0;                                    // "crash": no close
  });
  char c = 0;
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  ASSERT_EQ(c, 'r');
  long error = 0;
  auto event = Ko::Default().OpenEvent(Name("host"), error);
  ASSERT_TRUE(event) << error;
  EXPECT_TRUE(event->CreatorAlive());
  ASSERT_EQ(write(toChild[1], &c, 1), 1);
  AwaitEnd(child);

  EXPECT_FALSE(event->CreatorAlive());
  // A wait without limit would hang on Windows; here it fails once the creator has gone.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(event->Wait(kInfinite), WaitResult::kFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // A limited wait keeps its plain meaning.
  EXPECT_EQ(event->Wait(10), WaitResult::kTimeout);
  EXPECT_EQ(Reap(child), 0);
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

TEST(KernelObjectsTest, EventsSignalAcrossProcesses) {
  Ko& ko = Ko::Default();
  long error = 0;
  auto manual = ko.CreateEvent(Name("manual"), true, false, error);
  auto automatic = ko.CreateEvent(Name("auto"), false, false, error);
  auto reply = ko.CreateEvent(Name("reply"), false, false, error);
  ASSERT_TRUE(manual && automatic && reply);

  EXPECT_EQ(manual->Wait(0), WaitResult::kTimeout);
  pid_t child = StartChild([] {
    long e = 0;
    auto m = Ko::Default().OpenEvent(Name("manual"), e);
    auto a = Ko::Default().OpenEvent(Name("auto"), e);
    auto r = Ko::Default().OpenEvent(Name("reply"), e);
    if (!m || !a || !r) return 1;
    if (a->Wait(30000) != WaitResult::kSignalled) return 2;
    if (a->Wait(0) != WaitResult::kTimeout) return 3;  // the wait above reset it
    m->Set();
    r->Set();
    return 0;
  });
  EXPECT_TRUE(automatic->Set());
  EXPECT_EQ(reply->Wait(30000), WaitResult::kSignalled);
  // A manual-reset event stays set for every waiter until reset.
  EXPECT_EQ(manual->Wait(0), WaitResult::kSignalled);
  EXPECT_EQ(manual->Wait(0), WaitResult::kSignalled);
  EXPECT_TRUE(manual->Reset());
  EXPECT_EQ(manual->Wait(0), WaitResult::kTimeout);
  EXPECT_EQ(Reap(child), 0);

  auto initial = ko.CreateEvent(Name("initial"), false, true, error);
  ASSERT_TRUE(initial);
  EXPECT_EQ(initial->Wait(0), WaitResult::kSignalled);
  EXPECT_EQ(initial->Wait(0), WaitResult::kTimeout);
}

TEST(KernelObjectsTest, WaiterKilledInsideAWaitBlocksNobody) {
  Ko& ko = Ko::Default();
  long error = 0;
  auto manual = ko.CreateEvent(Name("killed"), true, false, error);
  auto automatic = ko.CreateEvent(Name("killedAuto"), false, false, error);
  ASSERT_TRUE(manual && automatic);
  for (int round = 0; round < 2; ++round) {
    pid_t waiters[2];
    for (pid_t& w : waiters) {
      w = StartChild([] {
        long e = 0;
        auto m = Ko::Default().OpenEvent(Name("killed"), e);
        auto a = Ko::Default().OpenEvent(Name("killedAuto"), e);
        if (!m || !a) return 1;
        m->Wait(kInfinite);
        a->Wait(kInfinite);
        return 0;
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // both inside the wait
    for (pid_t w : waiters) {
      kill(w, SIGKILL);
      Reap(w);
    }
    // Set must neither block nor lose its waiter; a new waiter in another process is released.
    pid_t next = StartChild([] {
      long e = 0;
      auto m = Ko::Default().OpenEvent(Name("killed"), e);
      auto a = Ko::Default().OpenEvent(Name("killedAuto"), e);
      if (!m || !a) return 1;
      if (m->Wait(10000) != WaitResult::kSignalled) return 2;
      return a->Wait(10000) == WaitResult::kSignalled ? 0 : 3;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(manual->Set());
    EXPECT_TRUE(automatic->Set());
    EXPECT_EQ(Reap(next), 0) << "round " << round;
    EXPECT_TRUE(manual->Reset());
  }
}

TEST(KernelObjectsTest, MutexIsRecursivePerThreadAndExcludesOtherProcesses) {
  Ko& ko = Ko::Default();
  long error = 0;
  auto mutex = ko.CreateMutex(Name("rec"), true, error);
  ASSERT_TRUE(mutex);
  EXPECT_EQ(mutex->Wait(0), WaitResult::kSignalled);  // second time, same thread

  auto otherTry = [] {
    long e = 0;
    auto m = Ko::Default().OpenMutex(Name("rec"), e);
    if (!m) return 10;
    WaitResult r = m->Wait(50);
    if (r == WaitResult::kSignalled) m->Release();
    return r == WaitResult::kSignalled ? 0 : r == WaitResult::kTimeout ? 1 : 2;
  };
  EXPECT_EQ(InChild(otherTry), 1);
  EXPECT_TRUE(mutex->Release());
  EXPECT_EQ(InChild(otherTry), 1);  // still owned once
  EXPECT_TRUE(mutex->Release());
  EXPECT_FALSE(mutex->Release());  // not owned any more
  EXPECT_EQ(InChild(otherTry), 0);
}

TEST(KernelObjectsTest, MutexOfADeadOwnerIsAbandonedToTheNextWaiter) {
  Ko& ko = Ko::Default();
  long error = 0;
  auto mutex = ko.CreateMutex(Name("dead"), false, error);
  ASSERT_TRUE(mutex);
  EXPECT_EQ(InChild([] {
              long e = 0;
              auto m = Ko::Default().OpenMutex(Name("dead"), e);
              if (!m || m->Wait(1000) != WaitResult::kSignalled) return 1;
              m.release();
              return 0;  // dies owning it
            }),
            0);
  EXPECT_EQ(mutex->Wait(1000), WaitResult::kAbandoned);
  EXPECT_TRUE(mutex->Release());  // abandoned gave ownership
  EXPECT_EQ(mutex->Wait(0), WaitResult::kSignalled);
  EXPECT_TRUE(mutex->Release());
}

class FailingOpenEvent : public KernelObjectsWrapper {
 public:
  using KernelObjectsWrapper::KernelObjectsWrapper;
  std::unique_ptr<Event> OpenEvent(std::string_view, long& error) override {
    error = kErrorAccessDenied;
    return nullptr;
  }
};

TEST(KernelObjectsTest, WrapperForwardsAllButTheOverriddenCall) {
  FailingOpenEvent objects(Ko::Default());
  long error = 0;
  auto event = objects.CreateEvent(Name("w"), true, false, error);
  ASSERT_TRUE(event);
  EXPECT_FALSE(objects.OpenEvent(Name("w"), error));
  EXPECT_EQ(error, Ko::kErrorAccessDenied);
  EXPECT_TRUE(Ko::Default().OpenEvent(Name("w"), error));
}

}  // namespace
}  // namespace platform
