#pragma once
// The transfer area that a VELMORA task shares with its clients, and the names of the kernel
// objects of a task. Host and client both build on this; the layout is fixed by the host.

#include <cstddef>
#include <cstdint>
#include <string>

namespace xswap {

inline constexpr std::uint16_t kProtocolMark = 101;
inline constexpr std::size_t kTextFieldSize = 61440;
inline constexpr std::size_t kAreaSize = 61448;  // what a client maps; the host's may be larger

// All integers little-endian. Host and client read and write `text` only while owning the
// host mutex; `hostActive` is read at any time (atomically) and written only by the host.
struct TransferArea {
  std::uint16_t hostActive;  // non-zero while the host serves the area
  std::uint16_t unused1;
  std::uint16_t protocolMark;  // kProtocolMark
  std::uint16_t unused2;
  char text[kTextFieldSize];  // one command or reply, OEM code page (850), NUL-terminated
};
static_assert(offsetof(TransferArea, hostActive) == 0);
static_assert(offsetof(TransferArea, protocolMark) == 4);
static_assert(offsetof(TransferArea, text) == 8);
static_assert(sizeof(TransferArea) == kAreaSize);
static_assert(kAreaSize == 0xF008);

// The five kernel objects of a task, named "T%04d_..." from the task number, and the clients'
// own record of the exchange in flight (kClientState, made by whichever client comes first; the
// host never sees it).
enum class TaskObject { kArea, kStartEvent, kReadyEvent, kHostMutex, kClientMutex, kClientState };
std::string TaskObjectName(std::int16_t task, TaskObject object);

// The clients' record of the exchange in flight, so that the next owner of the client mutex
// knows whether a client that died in its section left a command with the host. It outlives
// every client (a kernel-object record): a client that crashed may have been the only one.
// Fields are read and written atomically; the sender writes owner and host before the phase.
struct ClientState {
  std::uint32_t phase;  // ExchangePhase
  std::uint32_t unused;
  std::int64_t ownerPid;  // the process that sent the command
  std::uint64_t ownerStart;
  std::int64_t hostPid;  // the host (creator of the area) it was sent to
  std::uint64_t hostStart;
  std::uint64_t reserved[3];
};
static_assert(sizeof(ClientState) == 64);
enum ExchangePhase : std::uint32_t {
  kIdle = 0,        // no command outstanding (or its reply has been read)
  kSignalling = 1,  // the command is in the text field; the ready event may or may not be set
  kSignalled = 2,   // the ready event is set: the host will answer
};

// Waits poll in these steps so that the host-active word is read at least five times a second.
inline constexpr std::uint32_t kPollStepMs = 200;
inline constexpr std::uint32_t kClientMutexWaitMs = 5000;
// How long a client that took over an abandoned client mutex waits for the host to answer the
// dead owner's command: one the host surely got (a host may leave a command such as "$END"
// unanswered, so even that wait ends), and one of which it cannot tell whether the host ever
// got it (the owner died between writing it and signalling).
inline constexpr std::uint32_t kSignalledDrainMs = 30000;
inline constexpr std::uint32_t kUncertainDrainMs = 5000;

}  // namespace xswap
