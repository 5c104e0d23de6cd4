#pragma once
// Named kernel objects as Windows programs knew them: shared memory (a named file mapping),
// events and mutexes that several processes open by one name.
//
// Lifetime: an object lives while at least one process holds a handle to it, as on Windows. A
// process that ends without closing its handles (a crash) no longer counts as a holder; an
// object whose holders have all gone is not openable (ERROR_FILE_NOT_FOUND) and is replaced by
// the next Create of its name.
//
// Making: an object becomes visible to others only once its creator has made it completely. An
// opener that meets one still being made waits up to two seconds for it; after that Open fails
// with ERROR_FILE_NOT_FOUND and Create with ERROR_ACCESS_DENIED, and the object stays. One whose
// creator died while making it is removed by the next opener and replaced by the next Create.
//
// Creator: every object records the process that created it. CreatorAlive() tells whether that
// process still runs; a peer that waits for a creator (a client waiting for its host) asks it at
// each time-out step, so that a crashed creator ends the wait instead of blocking it forever.
//
// Handles are owned by their caller and close when destroyed. A handle belongs to the process
// that opened it: a forked child must open its own. Handles may be used from several threads;
// ownership of a mutex is per thread, as on Windows.
//
// Names are the Windows names (for example "T0007_VelmoraDdeStart"); each name is one object of
// one kind: opening an event by the name of a mutex fails with ERROR_INVALID_HANDLE. Each user
// has a namespace of their own, as a Windows session has: a name means the object of the
// calling process's effective user only. Objects are made readable and writable by their owner
// only; opening or creating over an object that belongs to another user, or that group or others
// may write, fails with ERROR_ACCESS_DENIED, so that nobody else can join a conversation or pose
// as its host. Waits measure time on the monotonic clock.
//
// Error codes are Windows system error codes; 0 means success.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace platform {

// The outcome of a wait, numbered as Windows numbers it.
enum class WaitResult : std::uint32_t {
  kSignalled = 0,        // WAIT_OBJECT_0: the event was set / the mutex is now owned
  kAbandoned = 0x80,     // WAIT_ABANDONED: the mutex is now owned, its last owner died holding it
  kTimeout = 0x102,      // WAIT_TIMEOUT
  kFailed = 0xFFFFFFFF,  // WAIT_FAILED: the object is unusable or its creator has gone
};

inline constexpr std::uint32_t kInfinite = 0xFFFFFFFF;

// A process by id and start time, so that a recycled id is never taken for an ended process.
struct ProcessStamp {
  std::int64_t pid = 0;
  std::uint64_t startTime = 0;
  bool operator==(const ProcessStamp&) const = default;
};

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // False once the process that created the object has ended (also when it crashed).
  virtual bool CreatorAlive() const = 0;
  virtual ProcessStamp Creator() const = 0;
};

// A mapped view of named shared memory. Data() stays valid as long as the handle lives.
class SharedMemory : public KernelObject {
 public:
  virtual std::uint8_t* Data() = 0;
  // The size asked for when the handle was created or opened.
  virtual std::size_t Size() const = 0;
};

class Event : public KernelObject {
 public:
  virtual bool Set() = 0;
  virtual bool Reset() = 0;
  // Waits until the event is set (an auto-reset event is reset again by the waiter it
  // releases). An infinite wait fails (kFailed) when the creator of the event has ended and
  // the caller is not the creator.
  virtual WaitResult Wait(std::uint32_t timeoutMs) = 0;
};

// A recursive mutex: the owning thread may take it n times and must release it n times. When an
// owner dies holding it, the next waiter owns it with kAbandoned.
class Mutex : public KernelObject {
 public:
  virtual WaitResult Wait(std::uint32_t timeoutMs) = 0;
  // False (ERROR_NOT_OWNER on Windows) when the calling thread does not own the mutex.
  virtual bool Release() = 0;
};

class KernelObjects {
 public:
  static constexpr long kErrorFileNotFound = 2;     // no object of that name
  static constexpr long kErrorAccessDenied = 5;     // object exists but cannot be used so
  static constexpr long kErrorInvalidHandle = 6;    // the name belongs to another kind, or
                                                    // to shared memory that is none of these
  static constexpr long kErrorNotEnoughMemory = 8;  // the object cannot be made or mapped
  static constexpr long kErrorInvalidParameter = 87;
  static constexpr long kErrorInvalidName = 123;      // empty name or one with "/"
  static constexpr long kErrorAlreadyExists = 183;    // Create found the object and opened it
  static constexpr long kErrorTooManyHolders = 1450;  // the object's table of holders is full

  virtual ~KernelObjects() = default;

  // Creates shared memory of `size` bytes, zero-filled; an existing object of the name is
  // opened instead (error kErrorAlreadyExists) when it is at least `size` bytes large.
  virtual std::unique_ptr<SharedMemory> CreateSharedMemory(std::string_view name, std::size_t size,
                                                           long& error) = 0;
  // Opens existing shared memory and maps its first `size` bytes (kErrorAccessDenied when the
  // object is smaller).
  virtual std::unique_ptr<SharedMemory> OpenSharedMemory(std::string_view name, std::size_t size,
                                                         long& error) = 0;
  // Creates an event, or opens the existing one of the name (kErrorAlreadyExists, the
  // arguments then have no effect).
  virtual std::unique_ptr<Event> CreateEvent(std::string_view name, bool manualReset,
                                             bool initiallySet, long& error) = 0;
  virtual std::unique_ptr<Event> OpenEvent(std::string_view name, long& error) = 0;
  // Creates a mutex, or opens the existing one of the name (kErrorAlreadyExists; it is then
  // not taken even when `initiallyOwned`).
  virtual std::unique_ptr<Mutex> CreateMutex(std::string_view name, bool initiallyOwned,
                                             long& error) = 0;
  virtual std::unique_ptr<Mutex> OpenMutex(std::string_view name, long& error) = 0;
  // Creates, or opens (kErrorAlreadyExists), a small zero-filled block of shared memory that,
  // unlike every other object, outlives all its handles: for a record that must survive the
  // processes that wrote it (a client that crashed while its host still works for it).
  virtual std::unique_ptr<SharedMemory> CreateRecord(std::string_view name, std::size_t size,
                                                     long& error) = 0;
  virtual ProcessStamp CurrentProcess() = 0;
  // False once the process has ended (also when it is a zombie nobody has reaped yet).
  virtual bool ProcessAlive(const ProcessStamp& process) = 0;
  // Unlinks the object of the name when the process that created it has ended, even while
  // others still hold it: they keep their handles to the old object, and the next Create of
  // the name makes a new one. For a host that restarts after a crash. True when removed.
  virtual bool RemoveOrphaned(std::string_view name) = 0;

  // The Linux implementation for this process (created on first use, lives until exit).
  static KernelObjects& Default();
};

// Test seam: points inside making, opening and removing a named object at which a test can stop
// (or end) the calling thread, to hold a timing window open that is otherwise microseconds
// wide. Nothing sets it outside tests.
enum class KernelObjectStep {
  kNameCreated,      // a creator has made the name (empty, its creation lock held)
  kCreatorRecorded,  // a creator has recorded itself; the object is not ready yet
  kUnlinkChecked,    // a remover has found that the name still names the object it removes;
                     // the unlink comes next
};
// Called with the step and the object's name (as given to Create/Open) in the thread that
// reaches the step. A plain function, so that setting it needs no lock: set it before the steps
// can be reached, and to nullptr to remove it.
using KernelObjectStepHook = void (*)(KernelObjectStep step, std::string_view name);
void SetKernelObjectStepHook(KernelObjectStepHook hook);

// Forwards every call to a target; a test derives from it and overrides one call to inject a
// fault while the rest stays real.
class KernelObjectsWrapper : public KernelObjects {
 public:
  explicit KernelObjectsWrapper(KernelObjects& target) : target_(target) {}
  std::unique_ptr<SharedMemory> CreateSharedMemory(std::string_view name, std::size_t size,
                                                   long& error) override {
    return target_.CreateSharedMemory(name, size, error);
  }
  std::unique_ptr<SharedMemory> OpenSharedMemory(std::string_view name, std::size_t size,
                                                 long& error) override {
    return target_.OpenSharedMemory(name, size, error);
  }
  std::unique_ptr<Event> CreateEvent(std::string_view name, bool manualReset, bool initiallySet,
                                     long& error) override {
    return target_.CreateEvent(name, manualReset, initiallySet, error);
  }
  std::unique_ptr<Event> OpenEvent(std::string_view name, long& error) override {
    return target_.OpenEvent(name, error);
  }
  std::unique_ptr<Mutex> CreateMutex(std::string_view name, bool initiallyOwned,
                                     long& error) override {
    return target_.CreateMutex(name, initiallyOwned, error);
  }
  std::unique_ptr<Mutex> OpenMutex(std::string_view name, long& error) override {
    return target_.OpenMutex(name, error);
  }
  std::unique_ptr<SharedMemory> CreateRecord(std::string_view name, std::size_t size,
                                             long& error) override {
    return target_.CreateRecord(name, size, error);
  }
  ProcessStamp CurrentProcess() override { return target_.CurrentProcess(); }
  bool ProcessAlive(const ProcessStamp& process) override { return target_.ProcessAlive(process); }
  bool RemoveOrphaned(std::string_view name) override { return target_.RemoveOrphaned(name); }

 protected:
  KernelObjects& target() const { return target_; }

 private:
  KernelObjects& target_;
};

}  // namespace platform
