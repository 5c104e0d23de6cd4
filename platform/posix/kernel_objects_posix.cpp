// Named kernel objects on POSIX shared memory. Every object is one shm object
// "/kalivo-<euid>-<name>", created 0600:
//
//   [payload, rounded up to 64 bytes][Header]
//
// The payload comes first so that shared memory keeps exactly the caller's layout from offset
// 0; an event's payload is its futex word, a mutex's payload its pthread mutex. The header
// records kind, creator and the processes that hold handles, under a robust process-shared lock.
// Shared-memory objects outlive crashed processes, so liveness is ours to track: an object whose
// holders have all ended is "gone", is refused to openers and is unlinked and replaced by the
// next creator.
//
// Events hold no lock while waiting: glibc's process-shared condition variables are not robust
// (a waiter killed inside one can block every later broadcast), a futex word has no such state.
//
// Two locks keep a name safe while its object is made and removed, the usual pair of a directory
// lock and a lock on the file being made:
//
// - The namespace lock, an flock on the user's object "/kalivo-<euid>-.lock", is held around
//   every creation of a name and around every unlink together with the identity check (device
//   and inode) before it. A remover that has found the name still naming the object it means
//   therefore unlinks exactly that object: a new object of the name can only appear after the
//   unlink. (Checking first and unlinking later without it would remove an object that another
//   process recreated in between.)
// - The creation lock, an flock on the new object itself, is taken under the namespace lock in
//   the same step that creates the name and held until the object is ready. An opener that finds
//   an object not ready judges it by that lock alone, never by a creator record that may still be
//   half written and never by how long it has waited: the kernel drops an flock when its holder
//   dies, so a free creation lock on an object that is still not ready means that its creator
//   died while making it, and only then is the name removed. The opener tries the lock under the
//   namespace lock, so it can never come between a creator's making the name and locking it. A
//   creator that is alive but slow is waited for, and in the end refused, but never removed.

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/kernel_objects.h"

namespace platform {

namespace {

constexpr std::uint32_t kMagic = 0x4A424F4B;  // "KOBJ"
// A record outlives its holders: it is never gone and never unlinked by them.
enum class Kind : std::uint32_t { kSharedMemory = 1, kEvent = 2, kMutex = 3, kRecord = 4 };
enum ObjectState : std::uint32_t { kInitialising = 0, kReady = 1, kGone = 2 };
constexpr int kMaxHolders = 64;
constexpr std::size_t kAlign = 64;
// How long an opener waits for a live creator that is still making the object; after that the
// opener is refused (the object is never removed while its creator lives).
constexpr auto kInitialiseWait = std::chrono::seconds(2);
// Step of an infinite event wait between two looks at the creator.
constexpr std::uint32_t kCreatorCheckStepMs = 200;

// A process by pid and start time, so that a recycled pid is not taken for the old process.
struct ProcessId {
  std::int32_t pid = 0;
  std::uint32_t reserved = 0;
  std::uint64_t startTime = 0;
};

struct Holder {
  ProcessId process;
  std::uint32_t handles = 0;
  std::uint32_t reserved = 0;
};

struct alignas(kAlign) Header {
  std::uint32_t magic;
  Kind kind;
  std::atomic<std::uint32_t> state;
  // Set once `creator` is completely written: only then may anyone judge the object by its
  // creator (RemoveOrphaned); an opener of a half-made object asks the creation lock instead.
  std::atomic<std::uint32_t> creatorPublished;
  std::uint64_t payloadSize;
  ProcessId creator;
  pthread_mutex_t lock;  // robust, process-shared; guards holders
  Holder holders[kMaxHolders];
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

struct EventPayload {
  std::atomic<std::uint32_t> signalled;  // the futex word: 1 set, 0 reset
  std::uint32_t manualReset;
  // Waiters that may sleep on the word; Set skips the wake-up call while it is 0. A waiter
  // killed inside its wait leaves one count behind, which costs only needless wake-ups.
  std::atomic<std::uint32_t> waiters;
};
static_assert(sizeof(std::atomic<std::uint32_t>) == 4);

struct MutexPayload {
  pthread_mutex_t mutex;  // robust, process-shared, recursive
};

std::size_t RoundUp(std::size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

// Reads state and start time (field 22, in clock ticks since boot) of a process from /proc.
bool ReadProcessStat(std::int32_t pid, char& state, std::uint64_t& startTime) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!in || !std::getline(in, line)) return false;
  std::size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 3) state = field.empty() ? '?' : field[0];
    if (i == 22) {
      startTime = std::stoull(field);
      return true;
    }
  }
  return false;
}

ProcessId Self() {
  ProcessId self;
  self.pid = static_cast<std::int32_t>(getpid());
  char state = 0;
  ReadProcessStat(self.pid, state, self.startTime);
  return self;
}

bool Same(const ProcessId& a, const ProcessId& b) {
  return a.pid == b.pid && a.startTime == b.startTime;
}

// A zombie has ended even though /proc still shows it.
bool Alive(const ProcessId& p) {
  if (p.pid <= 0) return false;
  char state = 0;
  std::uint64_t start = 0;
  if (!ReadProcessStat(p.pid, state, start)) return false;
  return state != 'Z' && state != 'X' && start == p.startTime;
}

int LockRobust(pthread_mutex_t* m) {
  int r = pthread_mutex_lock(m);
  if (r == EOWNERDEAD) r = pthread_mutex_consistent(m);
  return r;
}

timespec MonotonicIn(std::uint32_t ms) {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  t.tv_sec += ms / 1000;
  t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (t.tv_nsec >= 1000000000L) {
    t.tv_sec += 1;
    t.tv_nsec -= 1000000000L;
  }
  return t;
}

bool InitRobustMutex(pthread_mutex_t* m, bool recursive) {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return false;
  bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
            pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
            (!recursive || pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0) &&
            pthread_mutex_init(m, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
  return ok;
}

std::string NamespacePrefix() { return "/kalivo-" + std::to_string(geteuid()) + "-"; }

// Our own objects only: an object of another user, or one that group or others may write, could
// be read or answered by someone else.
bool Trusted(const struct stat& st) {
  return st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Holds the flock of the user's namespace lock object while it lives; Held() is false when the
// lock object cannot be made or is not trusted.
class NamespaceLock {
 public:
  NamespaceLock() {
    const std::string name = NamespacePrefix() + ".lock";
    fd_ = shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct stat st {};
    if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !Trusted(st))) {
      close(fd_);
      fd_ = -1;
    }
    while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      close(fd_);
      fd_ = -1;
    }
  }
  NamespaceLock(const NamespaceLock&) = delete;
  NamespaceLock& operator=(const NamespaceLock&) = delete;
  ~NamespaceLock() {
    if (fd_ >= 0) close(fd_);  // releases the flock
  }
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

std::atomic<KernelObjectStepHook> stepHook{nullptr};

void Step(KernelObjectStep step, const std::string& shmName) {
  if (KernelObjectStepHook hook = stepHook.load(std::memory_order_acquire))
    hook(step, std::string_view(shmName).substr(NamespacePrefix().size()));
}

// Unlinks the name only while it still names the object (dev, ino). The caller keeps the object
// open or mapped, so that its inode number cannot be given to another object meanwhile; the
// namespace lock keeps creation out between the check and the unlink.
void UnlinkIfSame(const std::string& shmName, dev_t dev, ino_t ino) {
  NamespaceLock lock;
  if (!lock.Held()) return;
  int fd = shm_open(shmName.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return;
  struct stat st {};
  bool same = fstat(fd, &st) == 0 && st.st_dev == dev && st.st_ino == ino;
  close(fd);
  if (!same) return;
  Step(KernelObjectStep::kUnlinkChecked, shmName);
  shm_unlink(shmName.c_str());
}

// True when nobody holds the creation lock of the object open as `fd`: its creator has finished
// with it (made it ready or given it up) or died. False while a creator works on it, and when
// the namespace lock cannot be had.
bool CreationLockFree(int fd) {
  NamespaceLock lock;
  if (!lock.Held()) return false;
  if (flock(fd, LOCK_SH | LOCK_NB) != 0) return false;
  flock(fd, LOCK_UN);
  return true;
}

long FutexWait(std::atomic<std::uint32_t>* word, std::uint32_t expected, const timespec& until) {
  // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC time; shared (not private) because
  // the word lives in memory of several processes.
  return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAIT_BITSET, expected,
                 &until, nullptr, FUTEX_BITSET_MATCH_ANY);
}

void FutexWakeAll(std::atomic<std::uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAKE, INT_MAX, nullptr,
          nullptr, 0);
}

// One mapped object and this process's place among its holders.
class NamedObject {
 public:
  // kBusy: a live creator is still making the object.
  enum class OpenOutcome { kOpened, kNotFound, kGone, kBusy, kFailed };

  NamedObject(const NamedObject&) = delete;
  NamedObject& operator=(const NamedObject&) = delete;
  ~NamedObject() {
    if (joined_ && static_cast<std::int32_t>(getpid()) == owner_.pid) Leave();
    munmap(base_, mapSize_);
  }

  std::uint8_t* Payload() const { return static_cast<std::uint8_t*>(base_); }
  Header* header() const { return header_; }
  bool CreatorAlive() const { return Alive(header_->creator); }
  ProcessStamp Creator() const { return {header_->creator.pid, header_->creator.startTime}; }
  bool CreatedBySelf() const { return Same(header_->creator, Self()); }

  // Creates the object, or opens the existing live one (existed = true). `init` fills a new
  // payload and returns false when it cannot.
  static std::unique_ptr<NamedObject> Create(const std::string& shmName, Kind kind,
                                             std::size_t payloadSize,
                                             const std::function<bool(std::uint8_t*)>& init,
                                             bool& existed, long& error) {
    existed = false;
    for (int attempt = 0; attempt < 8; ++attempt) {
      int fd = -1;
      int openErrno = 0;
      {
        NamespaceLock lock;
        if (!lock.Held()) {
          error = KernelObjects::kErrorAccessDenied;
          return nullptr;
        }
        fd = shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        openErrno = errno;
        // The creation lock, in the same step as the name (see the top of this file). Nobody
        // else can hold it yet; failing to take it (no lock memory) gives the name up again.
        if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
          shm_unlink(shmName.c_str());
          close(fd);
          error = KernelObjects::kErrorNotEnoughMemory;
          return nullptr;
        }
      }
      if (fd >= 0) {
        fchmod(fd, 0600);  // whatever the umask left
        Step(KernelObjectStep::kNameCreated, shmName);
        return Initialise(fd, shmName, kind, payloadSize, init, error);
      }
      if (openErrno != EEXIST) {
        error = openErrno == EACCES ? KernelObjects::kErrorAccessDenied
                                    : KernelObjects::kErrorNotEnoughMemory;
        return nullptr;
      }
      std::unique_ptr<NamedObject> existing;
      switch (Open(shmName, kind, existing, error)) {
        case OpenOutcome::kOpened:
          if (existing->header_->payloadSize < payloadSize) {
            error = KernelObjects::kErrorAccessDenied;
            return nullptr;
          }
          existed = true;
          error = KernelObjects::kErrorAlreadyExists;
          return existing;
        case OpenOutcome::kNotFound:
        case OpenOutcome::kGone:
          continue;  // vanished meanwhile, or unlinked by Open: create it anew
        case OpenOutcome::kBusy:
          error = KernelObjects::kErrorAccessDenied;  // exists, but never became usable
          return nullptr;
        case OpenOutcome::kFailed: return nullptr;
      }
    }
    error = KernelObjects::kErrorAccessDenied;
    return nullptr;
  }

  // Opens an existing live object. A gone one (all holders ended, or its creator died while
  // making it) is unlinked on the way; one that a live creator is still making is waited for.
  static OpenOutcome Open(const std::string& shmName, Kind kind, std::unique_ptr<NamedObject>& out,
                          long& error) {
    int fd = shm_open(shmName.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
      if (errno == ENOENT) {
        error = KernelObjects::kErrorFileNotFound;
        return OpenOutcome::kNotFound;
      }
      error = errno == EACCES ? KernelObjects::kErrorAccessDenied
                              : KernelObjects::kErrorNotEnoughMemory;
      return OpenOutcome::kFailed;
    }
    if (struct stat owner {}; fstat(fd, &owner) != 0 || !Trusted(owner)) {
      close(fd);
      error = KernelObjects::kErrorAccessDenied;
      return OpenOutcome::kFailed;
    }
    const auto deadline = std::chrono::steady_clock::now() + kInitialiseWait;
    // Set once the creation lock was seen free: the state read after that is final.
    bool creatorDone = false;
    for (;;) {
      struct stat st {};
      if (fstat(fd, &st) != 0) {
        close(fd);
        error = KernelObjects::kErrorNotEnoughMemory;
        return OpenOutcome::kFailed;
      }
      const std::size_t size = static_cast<std::size_t>(st.st_size);
      // A creator sizes the object in one step: 0 is one still being made, any size that
      // does not fit our layout belongs to someone else.
      if (size != 0 && (size < sizeof(Header) || (size - sizeof(Header)) % kAlign != 0)) {
        close(fd);
        error = KernelObjects::kErrorInvalidHandle;
        return OpenOutcome::kFailed;
      }
      std::unique_ptr<NamedObject> obj;
      std::uint32_t state = kInitialising;
      if (size != 0) {
        void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (base == MAP_FAILED) {
          close(fd);
          error = KernelObjects::kErrorNotEnoughMemory;
          return OpenOutcome::kFailed;
        }
        obj = std::unique_ptr<NamedObject>(new NamedObject(base, size, shmName, st));
        state = obj->header_->state.load(std::memory_order_acquire);
        const std::uint32_t magic =
            std::atomic_ref<std::uint32_t>(obj->header_->magic).load(std::memory_order_relaxed);
        if (magic != kMagic && magic != 0) {  // not one of ours: leave it alone
          close(fd);
          error = KernelObjects::kErrorInvalidHandle;
          return OpenOutcome::kFailed;
        }
        if (state == kReady && magic != kMagic) state = kInitialising;
      }
      if (state == kReady) {
        if (obj->header_->kind != kind) {
          close(fd);
          error = KernelObjects::kErrorInvalidHandle;
          return OpenOutcome::kFailed;
        }
        long joinError = 0;
        const bool joined = obj->Join(joinError);
        if (joined || joinError != 0) {
          close(fd);
          error = joinError;
          if (joined) out = std::move(obj);
          return joined ? OpenOutcome::kOpened : OpenOutcome::kFailed;
        }
        state = kGone;  // nobody holds it any more
      }
      // Finished with, or never finished: its creator died while making it. The open `fd`
      // keeps the inode for the identity check.
      if (state == kGone || creatorDone) {
        UnlinkIfSame(shmName, st.st_dev, st.st_ino);
        close(fd);
        error = KernelObjects::kErrorFileNotFound;
        return OpenOutcome::kGone;
      }
      // Not ready: look again once more after the creator let go of it, or wait for it.
      creatorDone = CreationLockFree(fd);
      if (!creatorDone) {
        if (std::chrono::steady_clock::now() > deadline) {
          close(fd);
          error = KernelObjects::kErrorFileNotFound;  // not made yet, as far as anyone can use it
          return OpenOutcome::kBusy;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }

  // Unlinks the object of the name when its creator has ended, whoever still holds it. True
  // when it did; an object of another user, of another layout or of a live creator stays.
  static bool RemoveOrphaned(const std::string& shmName) {
    int fd = shm_open(shmName.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return false;
    struct stat st {};
    bool ours = fstat(fd, &st) == 0 && Trusted(st) && static_cast<std::size_t>(st.st_size) >=
                                                          sizeof(Header) &&
                (static_cast<std::size_t>(st.st_size) - sizeof(Header)) % kAlign == 0;
    void* base = ours ? mmap(nullptr, static_cast<std::size_t>(st.st_size),
                             PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                      : MAP_FAILED;
    close(fd);
    if (base == MAP_FAILED) return false;
    auto obj = std::unique_ptr<NamedObject>(
        new NamedObject(base, static_cast<std::size_t>(st.st_size), shmName, st));
    Header* h = obj->header_;
    bool orphaned =
        std::atomic_ref<std::uint32_t>(h->magic).load(std::memory_order_relaxed) == kMagic &&
        h->creatorPublished.load(std::memory_order_acquire) != 0 && !Alive(h->creator);
    if (!orphaned) return false;
    h->state.store(kGone, std::memory_order_release);
    UnlinkIfSame(shmName, st.st_dev, st.st_ino);
    return true;
  }

 private:
  NamedObject(void* base, std::size_t mapSize, std::string shmName, const struct stat& st)
      : base_(base),
        mapSize_(mapSize),
        header_(
            reinterpret_cast<Header*>(static_cast<std::uint8_t*>(base) + mapSize - sizeof(Header))),
        shmName_(std::move(shmName)),
        dev_(st.st_dev),
        ino_(st.st_ino),
        owner_(Self()) {}

  // Makes the object whose name the caller has just created; `fd` carries the creation lock.
  // The lock is given up explicitly at the end: closing `fd` alone would not release it while
  // the mapping still refers to the same open file.
  static std::unique_ptr<NamedObject> Initialise(int fd, const std::string& shmName, Kind kind,
                                                 std::size_t payloadSize,
                                                 const std::function<bool(std::uint8_t*)>& init,
                                                 long& error) {
    std::size_t mapSize = RoundUp(payloadSize) + sizeof(Header);
    struct stat st {};
    void* base = MAP_FAILED;
    if (fstat(fd, &st) == 0 && ftruncate(fd, static_cast<off_t>(mapSize)) == 0)
      base = mmap(nullptr, mapSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
      UnlinkIfSame(shmName, st.st_dev, st.st_ino);
      close(fd);
      error = KernelObjects::kErrorNotEnoughMemory;
      return nullptr;
    }
    auto obj = std::unique_ptr<NamedObject>(new NamedObject(base, mapSize, shmName, st));
    Header* h = obj->header_;
    std::atomic_ref<std::uint32_t>(h->magic).store(kMagic, std::memory_order_relaxed);
    h->kind = kind;
    h->payloadSize = payloadSize;
    h->creator = obj->owner_;
    h->creatorPublished.store(1, std::memory_order_release);
    Step(KernelObjectStep::kCreatorRecorded, shmName);
    h->holders[0].process = obj->owner_;
    h->holders[0].handles = 1;
    if (!InitRobustMutex(&h->lock, false) || (init && !init(obj->Payload()))) {
      h->state.store(kGone, std::memory_order_release);
      UnlinkIfSame(shmName, st.st_dev, st.st_ino);
      close(fd);
      error = KernelObjects::kErrorNotEnoughMemory;
      return nullptr;
    }
    obj->joined_ = true;
    h->state.store(kReady, std::memory_order_release);
    flock(fd, LOCK_UN);
    close(fd);
    error = 0;
    return obj;
  }

  // Counts the live holders, forgetting the ended ones. Header lock held.
  int PruneHolders() {
    int live = 0;
    for (Holder& holder : header_->holders) {
      if (holder.handles == 0) continue;
      if (Alive(holder.process))
        ++live;
      else
        holder = Holder{};
    }
    return live;
  }

  // Registers one more handle of this process. False with error 0 when the object is gone.
  bool Join(long& error) {
    if (LockRobust(&header_->lock) != 0) {
      error = KernelObjects::kErrorAccessDenied;
      return false;
    }
    bool joined = false;
    error = 0;
    if (header_->state.load() == kReady && header_->kind != Kind::kRecord && PruneHolders() == 0)
      header_->state.store(kGone);
    if (header_->state.load() == kReady) {
      Holder* empty = nullptr;
      for (Holder& holder : header_->holders) {
        if (holder.handles != 0 && Same(holder.process, owner_)) {
          ++holder.handles;
          joined = true;
          break;
        }
        if (holder.handles == 0 && !empty) empty = &holder;
      }
      if (!joined && empty) {
        empty->process = owner_;
        empty->handles = 1;
        joined = true;
      }
      if (!joined) error = KernelObjects::kErrorTooManyHolders;
    }
    pthread_mutex_unlock(&header_->lock);
    joined_ = joined;
    return joined;
  }

  void Leave() {
    if (LockRobust(&header_->lock) != 0) return;
    for (Holder& holder : header_->holders) {
      if (holder.handles != 0 && Same(holder.process, owner_)) {
        if (--holder.handles == 0) holder = Holder{};
        break;
      }
    }
    bool last =
        header_->state.load() == kReady && header_->kind != Kind::kRecord && PruneHolders() == 0;
    if (last) {
      header_->state.store(kGone);
      UnlinkIfSame(shmName_, dev_, ino_);
    }
    pthread_mutex_unlock(&header_->lock);
  }

  void* base_;
  std::size_t mapSize_;
  Header* header_;
  std::string shmName_;
  dev_t dev_;
  ino_t ino_;
  ProcessId owner_;
  bool joined_ = false;  // counted among the holders: must leave when destroyed
};

class PosixSharedMemory : public SharedMemory {
 public:
  PosixSharedMemory(std::unique_ptr<NamedObject> object, std::size_t size)
      : object_(std::move(object)), size_(size) {}
  bool CreatorAlive() const override { return object_->CreatorAlive(); }
  ProcessStamp Creator() const override { return object_->Creator(); }
  std::uint8_t* Data() override { return object_->Payload(); }
  std::size_t Size() const override { return size_; }

 private:
  std::unique_ptr<NamedObject> object_;
  std::size_t size_;
};

class PosixEvent : public Event {
 public:
  explicit PosixEvent(std::unique_ptr<NamedObject> object)
      : object_(std::move(object)), payload_(reinterpret_cast<EventPayload*>(object_->Payload())) {}
  bool CreatorAlive() const override { return object_->CreatorAlive(); }
  ProcessStamp Creator() const override { return object_->Creator(); }

  bool Set() override {
    // seq_cst on both sides: either this Set sees the waiter's count, or the waiter sees the word.
    payload_->signalled.store(1);
    if (payload_->waiters.load() != 0) FutexWakeAll(&payload_->signalled);
    return true;
  }

  bool Reset() override {
    payload_->signalled.store(0);
    return true;
  }

  WaitResult Wait(std::uint32_t timeoutMs) override {
    if (TryTake()) return WaitResult::kSignalled;
    if (timeoutMs == 0) return WaitResult::kTimeout;
    const bool infinite = timeoutMs == kInfinite;
    const bool watchCreator = infinite && !object_->CreatedBySelf();
    // The end of this step, absolute: a wake-up that finds the event taken waits on to the same
    // end without reading the clock again.
    timespec until = MonotonicIn(infinite ? kCreatorCheckStepMs : timeoutMs);
    payload_->waiters.fetch_add(1);
    WaitResult result = WaitResult::kTimeout;
    for (;;) {
      if (TryTake()) {
        result = WaitResult::kSignalled;
        break;
      }
      if (FutexWait(&payload_->signalled, 0, until) == 0) continue;
      if (errno == EAGAIN || errno == EINTR) continue;  // set meanwhile, or a signal handler ran
      if (errno != ETIMEDOUT) {
        result = WaitResult::kFailed;
        break;
      }
      if (!infinite) {
        if (TryTake()) result = WaitResult::kSignalled;
        break;
      }
      if (watchCreator && !object_->CreatorAlive()) {
        result = TryTake() ? WaitResult::kSignalled : WaitResult::kFailed;
        break;
      }
      until = MonotonicIn(kCreatorCheckStepMs);
    }
    payload_->waiters.fetch_sub(1);
    return result;
  }

 private:
  // An auto-reset event releases exactly one waiter per Set.
  bool TryTake() {
    if (payload_->manualReset) return payload_->signalled.load() != 0;
    std::uint32_t expected = 1;
    return payload_->signalled.compare_exchange_strong(expected, 0);
  }

  std::unique_ptr<NamedObject> object_;
  EventPayload* payload_;
};

class PosixMutex : public Mutex {
 public:
  explicit PosixMutex(std::unique_ptr<NamedObject> object)
      : object_(std::move(object)),
        mutex_(&reinterpret_cast<MutexPayload*>(object_->Payload())->mutex) {}
  bool CreatorAlive() const override { return object_->CreatorAlive(); }
  ProcessStamp Creator() const override { return object_->Creator(); }

  WaitResult Wait(std::uint32_t timeoutMs) override {
    int r;
    if (timeoutMs == kInfinite) {
      r = pthread_mutex_lock(mutex_);
    } else {
      // A free mutex is taken without reading the clock for a deadline.
      r = pthread_mutex_trylock(mutex_);
      if (r == EBUSY && timeoutMs == 0) r = ETIMEDOUT;
      if (r == EBUSY) {
        timespec deadline = MonotonicIn(timeoutMs);
        r = pthread_mutex_clocklock(mutex_, CLOCK_MONOTONIC, &deadline);
      }
    }
    switch (r) {
      case 0: return WaitResult::kSignalled;
      case EOWNERDEAD:
        // The next lock would give ENOTRECOVERABLE without this; the caller owns it now.
        return pthread_mutex_consistent(mutex_) == 0 ? WaitResult::kAbandoned : WaitResult::kFailed;
      case ETIMEDOUT: return WaitResult::kTimeout;
      default: return WaitResult::kFailed;
    }
  }

  bool Release() override { return pthread_mutex_unlock(mutex_) == 0; }

 private:
  std::unique_ptr<NamedObject> object_;
  pthread_mutex_t* mutex_;
};

bool ShmNameFor(std::string_view name, std::string& shmName, long& error) {
  if (name.empty() || name.size() > 250 || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    error = KernelObjects::kErrorInvalidName;
    return false;
  }
  shmName = NamespacePrefix();
  shmName += name;
  return true;
}

std::unique_ptr<NamedObject> CreateByName(std::string_view name, Kind kind, std::size_t payloadSize,
                                          const std::function<bool(std::uint8_t*)>& init,
                                          bool& existed, long& error) {
  std::string shmName;
  if (!ShmNameFor(name, shmName, error)) return nullptr;
  return NamedObject::Create(shmName, kind, payloadSize, init, existed, error);
}

std::unique_ptr<NamedObject> OpenByName(std::string_view name, Kind kind, long& error) {
  std::string shmName;
  if (!ShmNameFor(name, shmName, error)) return nullptr;
  std::unique_ptr<NamedObject> object;
  NamedObject::Open(shmName, kind, object, error);
  return object;
}

class PosixKernelObjects : public KernelObjects {
 public:
  std::unique_ptr<SharedMemory> CreateSharedMemory(std::string_view name, std::size_t size,
                                                   long& error) override {
    if (size == 0) {
      error = kErrorInvalidParameter;
      return nullptr;
    }
    bool existed = false;
    auto object = CreateByName(name, Kind::kSharedMemory, size, nullptr, existed, error);
    if (!object) return nullptr;
    return std::make_unique<PosixSharedMemory>(std::move(object), size);
  }

  std::unique_ptr<SharedMemory> OpenSharedMemory(std::string_view name, std::size_t size,
                                                 long& error) override {
    auto object = OpenByName(name, Kind::kSharedMemory, error);
    if (!object) return nullptr;
    if (object->header()->payloadSize < size) {
      error = kErrorAccessDenied;
      return nullptr;
    }
    return std::make_unique<PosixSharedMemory>(std::move(object), size);
  }

  std::unique_ptr<Event> CreateEvent(std::string_view name, bool manualReset, bool initiallySet,
                                     long& error) override {
    auto init = [&](std::uint8_t* payload) {
      auto* event = reinterpret_cast<EventPayload*>(payload);
      event->manualReset = manualReset ? 1 : 0;
      event->signalled.store(initiallySet ? 1 : 0);
      event->waiters.store(0);
      return true;
    };
    bool existed = false;
    auto object = CreateByName(name, Kind::kEvent, sizeof(EventPayload), init, existed, error);
    if (!object) return nullptr;
    return std::make_unique<PosixEvent>(std::move(object));
  }

  std::unique_ptr<Event> OpenEvent(std::string_view name, long& error) override {
    auto object = OpenByName(name, Kind::kEvent, error);
    if (!object) return nullptr;
    return std::make_unique<PosixEvent>(std::move(object));
  }

  std::unique_ptr<Mutex> CreateMutex(std::string_view name, bool initiallyOwned,
                                     long& error) override {
    auto init = [](std::uint8_t* payload) {
      return InitRobustMutex(&reinterpret_cast<MutexPayload*>(payload)->mutex, true);
    };
    bool existed = false;
    auto object = CreateByName(name, Kind::kMutex, sizeof(MutexPayload), init, existed, error);
    if (!object) return nullptr;
    auto mutex = std::make_unique<PosixMutex>(std::move(object));
    if (initiallyOwned && !existed && mutex->Wait(0) != WaitResult::kSignalled) {
      error = kErrorAccessDenied;
      return nullptr;
    }
    return mutex;
  }

  std::unique_ptr<Mutex> OpenMutex(std::string_view name, long& error) override {
    auto object = OpenByName(name, Kind::kMutex, error);
    if (!object) return nullptr;
    return std::make_unique<PosixMutex>(std::move(object));
  }

  std::unique_ptr<SharedMemory> CreateRecord(std::string_view name, std::size_t size,
                                             long& error) override {
    if (size == 0) {
      error = kErrorInvalidParameter;
      return nullptr;
    }
    bool existed = false;
    auto object = CreateByName(name, Kind::kRecord, size, nullptr, existed, error);
    if (!object) return nullptr;
    return std::make_unique<PosixSharedMemory>(std::move(object), size);
  }

  ProcessStamp CurrentProcess() override {
    const ProcessId self = Self();
    return {self.pid, self.startTime};
  }

  bool ProcessAlive(const ProcessStamp& process) override {
    ProcessId p;
    p.pid = static_cast<std::int32_t>(process.pid);
    p.startTime = process.startTime;
    return process.pid > 0 && process.pid <= INT32_MAX && Alive(p);
  }

  bool RemoveOrphaned(std::string_view name) override {
    std::string shmName;
    long error = 0;
    return ShmNameFor(name, shmName, error) && NamedObject::RemoveOrphaned(shmName);
  }
};

}  // namespace

void SetKernelObjectStepHook(KernelObjectStepHook hook) {
  stepHook.store(hook, std::memory_order_release);
}

KernelObjects& KernelObjects::Default() {
  static PosixKernelObjects instance;
  return instance;
}

}  // namespace platform
