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
// own record of the exchange in flight (kClientState, made by whichever client comes first, as
// the client mutex is; the host never sees it).
enum class TaskObject { kArea, kStartEvent, kReadyEvent, kHostMutex, kClientMutex, kClientState };

// The clients' record: where the owner of the client mutex is in its exchange, so that the next
// owner knows whether a client that died in its section left a command with the host.
struct ClientState {
  std::uint32_t phase;  // ExchangePhase, read and written atomically
  std::uint32_t unused[15];
};
enum ExchangePhase : std::uint32_t {
  kIdle = 0,       // no command outstanding (or its reply has been read)
  kSignalling = 1, // the command is in the text field; the ready event may or may not be set
  kSignalled = 2,  // the ready event is set: the host will answer
};
std::string TaskObjectName(std::int16_t task, TaskObject object);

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
