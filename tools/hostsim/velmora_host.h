#pragma once
// A simulated VELMORA task: owns the transfer area of one task number with its start and
// ready events and its host mutex, and answers the commands that clients write into the area
// (host_commands.h). The client mutex belongs to the clients and is not made here.
//
// Handshake, host side: wait for the ready event; take the host mutex; read the command; write
// the reply NUL-terminated into the same text field; release the host mutex; set the start
// event. Start is a manual-reset event (the client resets it before each command), ready an
// auto-reset one.
//
// For tests, demos and benchmarks only; one object serves one task from one thread.

#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/kernel_objects.h"
#include "tools/hostsim/host_commands.h"
#include "xswap/transfer_area.h"

namespace hostsim {

struct HostOptions {
  std::int16_t task = 0;
  std::uint16_t protocolMark = xswap::kProtocolMark;
  std::uint32_t delayMs = 0;  // before each reply
  bool lockBusy = false;      // "$LCK" answers "EAccessLCK"
  // After this many commands have been answered, the next one is received (and logged) but not
  // answered: the host clears the host-active word and stops serving.
  std::optional<std::uint64_t> stopAfter;
  // As stopAfter, but the process ends at once, keeping the host mutex and the host-active word
  // as they are (a crash). Only for a host in a process of its own.
  std::optional<std::uint64_t> crashAfter;
  std::string logPath;  // every received command on a line of its own, flushed
};

class VelmoraHost {
 public:
  VelmoraHost(platform::KernelObjects& objects, PatientData data, HostOptions options);
  VelmoraHost(const VelmoraHost&) = delete;
  VelmoraHost& operator=(const VelmoraHost&) = delete;
  // Clears the host-active word and closes the objects.
  ~VelmoraHost();

  // Creates the objects and starts serving (host-active 1, the protocol mark); objects left by
  // a host that has ended are replaced even while clients still hold them. False with a German
  // reason when the objects cannot be made, belong to another user or may be written by others,
  // or another host serves the task.
  bool Open(std::string& error);
  // Answers commands until RequestStop(), a stop after options.stopAfter, or a failed wait.
  void Serve();
  // May be called from another thread or a signal handler; Serve() returns within 200 ms.
  void RequestStop() { stopRequested_.store(true); }

  void SetHostActive(bool active);
  xswap::TransferArea& Area() { return *area_; }
  HostState& State() { return state_; }
  std::uint64_t CommandsReceived() const { return received_.load(); }

 private:
  bool HandleOne();  // false: stop serving

  platform::KernelObjects& objects_;
  HostState state_;
  HostOptions options_;
  std::unique_ptr<platform::Event> startEvent_;
  std::unique_ptr<platform::Event> readyEvent_;
  std::unique_ptr<platform::Mutex> hostMutex_;
  std::unique_ptr<platform::SharedMemory> mapping_;
  xswap::TransferArea* area_ = nullptr;
  std::ofstream log_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<std::uint64_t> received_{0};
};

// A host serving on a thread of the calling process, for tests: serves from construction until
// destruction. Open() failing throws std::runtime_error.
class HostThread {
 public:
  HostThread(platform::KernelObjects& objects, PatientData data, HostOptions options);
  ~HostThread();
  VelmoraHost& host() { return host_; }

 private:
  VelmoraHost host_;
  std::thread thread_;
};

}  // namespace hostsim
