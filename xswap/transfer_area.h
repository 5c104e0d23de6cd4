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

// The five kernel objects of a task, named "T%04d_..." from the task number.
enum class TaskObject { kArea, kStartEvent, kReadyEvent, kHostMutex, kClientMutex };
std::string TaskObjectName(std::int16_t task, TaskObject object);

// Waits poll in these steps so that the host-active word is read at least five times a second.
inline constexpr std::uint32_t kPollStepMs = 200;
inline constexpr std::uint32_t kClientMutexWaitMs = 5000;

}  // namespace xswap
