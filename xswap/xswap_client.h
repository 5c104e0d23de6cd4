#pragma once
// The client end of a task's transfer area: the connection record of the library and the
// handshake with the host. One object is one connection; the library keeps one per process.
//
// Threads: Begin and End must not run concurrently with any other call. The other calls may
// come from several threads; the host mutex guards the text field, the client mutex (SetExcl /
// RstExcl) whole conversations.
//
// Beyond what a Windows client did: the calls that wait for the host (SendCmd, GetRstData) give
// up at their next 200 ms step once the process that created the area has ended, even when it
// died without clearing the host-active word; calls on a detached record fail instead of
// touching null handles; and a client that takes over the client mutex from a client that died
// holding it first lets the host finish the dead client's exchange and throws its reply away,
// so that no client ever reads a reply to a command it did not send. For that the clients keep
// a record of the exchange in flight (TaskObject::kClientState) that outlives them.

#include <cstdint>
#include <memory>

#include "platform/kernel_objects.h"
#include "xswap/transfer_area.h"

namespace xswap {

class XswapClient {
 public:
  explicit XswapClient(platform::KernelObjects& objects) : objects_(objects) {}
  XswapClient(const XswapClient&) = delete;
  XswapClient& operator=(const XswapClient&) = delete;

  // 0 attached, -1 failed (nothing of the attempt stays open), also when the host that made
  // the area has ended while other clients keep it open. A record that is attached already is
  // detached first.
  std::int16_t Begin(std::int16_t task);
  // Always 0.
  std::int16_t End();
  // 1 when the client mutex is now owned by the calling thread; 0 after 5 s, on failure and
  // when the mutex was abandoned (the caller then owns it and must release it). The mutex is
  // handed over only after the exchange of a client that died in its section (abandoning the
  // mutex, or as its only holder) has been drained: a command the host has not taken yet is
  // taken back; one it has taken is waited for while the host serves (at most
  // kSignalledDrainMs, or kUncertainDrainMs when the dead client may have died before
  // signalling) and its reply dropped.
  std::int32_t SetExcl();
  // 1 released, 0 not owned by the calling thread.
  std::int32_t RstExcl();
  // Writes exactly *count UTF-16 units (the caller counts the NUL) into the text field in CP850
  // ("?" for what CP850 lacks), resets the start event and sets the ready event: 1. 0 when the
  // host stops serving or has gone, and when the text is refused (count below 1 or above the
  // 61,440 bytes of the field): then nothing is written and the host mutex is released.
  std::int16_t SendCmd(const char16_t* text, const std::int32_t* count);
  // Waits for the host's reply and stores its length in *count and its text in buffer[0..n),
  // not NUL-terminated; a reply of length 0 leaves the buffer untouched, a reply that cannot be
  // converted gives *count = -1. The buffer must hold the reply (up to 61,439 units). 1 read,
  // 0 when the host stops serving or has gone.
  std::int16_t GetRstData(char16_t* buffer, std::int32_t* count);

  bool Attached() const { return view_ != nullptr; }

 private:
  bool HostActive() const;
  void SetPhase(std::uint32_t phase);
  // Owner of the client mutex now: when the client that sent the last command has died before
  // reading its reply, takes the command back or waits for the reply and drops it.
  void DrainExchangeOfADeadClient(bool abandoned);

  platform::KernelObjects& objects_;
  std::unique_ptr<platform::SharedMemory> mapping_;
  std::unique_ptr<platform::Event> startEvent_;
  std::unique_ptr<platform::Event> readyEvent_;
  std::unique_ptr<platform::Mutex> hostMutex_;
  std::unique_ptr<platform::Mutex> clientMutex_;
  std::unique_ptr<platform::SharedMemory> clientStateMapping_;
  ClientState* clientState_ = nullptr;
  platform::ProcessStamp self_;
  platform::ProcessStamp host_;  // the creator of the mapped area
  TransferArea* view_ = nullptr;
};

}  // namespace xswap
