/*
 * Runs a simulated host over one task's shared objects. Open calls RemoveOrphaned on the four
 * object names, creates the start event, ready event, host mutex and transfer area in that order,
 * stores the protocol mark and sets host-active. Serve then waits on the ready event in a loop.
 * HandleOne copies the command out under the host mutex, answers it from the patient state, writes
 * the reply back under the mutex and sets the start event. The received-command counter drives the
 * stop and crash options. HostThread opens a host and serves it on its own thread until its
 * destructor requests a stop and joins.
 */
#include "tools/hostsim/velmora_host.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "platform/code_page.h"

namespace hostsim {

using platform::KernelObjects;
using platform::WaitResult;
using xswap::TaskObject;
using xswap::TaskObjectName;

VelmoraHost::VelmoraHost(KernelObjects& objects, PatientData data, HostOptions options)
    : objects_(objects), state_(std::move(data)), options_(std::move(options)) {
  // Answer is given only the state, so the lock option is copied into it here.
  state_.lockBusy = options_.lockBusy;
}

VelmoraHost::~VelmoraHost() {
  // area_ is set only after the mapping succeeds and is reset on every failure path in Open, so a
  // host that never opened writes nothing to shared memory.
  if (area_) SetHostActive(false);
}

bool VelmoraHost::Open(std::string& error) {
  const std::int16_t task = options_.task;
  long code = 0;
  // Builds the German reason from the failing object's name and the last create code, drops every
  // object made so far and returns false, so each step below can end Open with return fail(...).
  auto fail = [&](TaskObject object) {
    const std::string name = TaskObjectName(task, object);
    if (code == KernelObjects::kErrorAccessDenied)
      error = "Das Objekt " + name +
              " gehört einem anderen Benutzer oder ist für andere beschreibbar; der Task " +
              std::to_string(task) + " wird nicht bedient.";
    else if (code == KernelObjects::kErrorAlreadyExists)
      error = "Das Objekt " + name + " kann nicht angelegt werden: der Task " +
              std::to_string(task) + " wird bereits bedient.";
    else
      error = "Das Objekt " + name + " kann nicht angelegt werden (Fehler " +
              std::to_string(code) + ").";
    startEvent_.reset();
    readyEvent_.reset();
    hostMutex_.reset();
    mapping_.reset();
    area_ = nullptr;
    return false;
  };
  // A host that crashed leaves its objects to the clients that still hold them: start over.
  for (TaskObject object :
       {TaskObject::kArea, TaskObject::kStartEvent, TaskObject::kReadyEvent, TaskObject::kHostMutex})
    objects_.RemoveOrphaned(TaskObjectName(task, object));
  // The area last, so that a client that finds it finds everything else too.
  startEvent_ =
      objects_.CreateEvent(TaskObjectName(task, TaskObject::kStartEvent), true, false, code);
  // Both a null object and any non-zero code fail; the code then selects the message in fail.
  if (!startEvent_ || code != 0) return fail(TaskObject::kStartEvent);
  readyEvent_ =
      objects_.CreateEvent(TaskObjectName(task, TaskObject::kReadyEvent), false, false, code);
  if (!readyEvent_ || code != 0) return fail(TaskObject::kReadyEvent);
  hostMutex_ = objects_.CreateMutex(TaskObjectName(task, TaskObject::kHostMutex), false, code);
  if (!hostMutex_ || code != 0) return fail(TaskObject::kHostMutex);
  mapping_ =
      objects_.CreateSharedMemory(TaskObjectName(task, TaskObject::kArea), xswap::kAreaSize, code);
  if (!mapping_ || code != 0) return fail(TaskObject::kArea);
  // The area is the shared memory's bytes read as the transfer layout and stays valid only while
  // mapping_ lives.
  area_ = reinterpret_cast<xswap::TransferArea*>(mapping_->Data());

  // Without a log path nothing is logged; with one, trunc makes the file hold only this run's
  // commands.
  if (!options_.logPath.empty()) {
    log_.open(options_.logPath, std::ios::binary | std::ios::trunc);
    if (!log_) {
      code = 0;
      error = "Die Protokolldatei " + options_.logPath + " kann nicht angelegt werden.";
      mapping_.reset();
      area_ = nullptr;
      return false;
    }
  }
  // Stored before the release store in SetHostActive, so a client that reads host-active 1 with
  // acquire ordering also sees the mark.
  std::atomic_ref<std::uint16_t>(area_->protocolMark).store(options_.protocolMark);
  SetHostActive(true);
  return true;
}

void VelmoraHost::SetHostActive(bool active) {
  // The word lies in memory shared with other processes, so it is written through atomic_ref;
  // release orders all earlier writes to the area before it.
  std::atomic_ref<std::uint16_t>(area_->hostActive)
      .store(active ? 1 : 0, std::memory_order_release);
}

void VelmoraHost::Serve() {
  for (;;) {
    // The flag is read before the wait, so a stop requested during a wait is noticed on the next
    // round, with a zero-timeout wait that answers only a command already signalled.
    bool stopping = stopRequested_.load();
    // When stopping, a command that was signalled before the request is still answered.
    WaitResult r = readyEvent_->Wait(stopping ? 0 : xswap::kPollStepMs);
    // A signalled command is handled before the stopping and failure checks, and a false from
    // HandleOne ends serving at once.
    if (r == WaitResult::kSignalled && !HandleOne()) return;
    if (stopping) return;
    // A failed wait ends serving; a timeout just goes round again.
    if (r == WaitResult::kFailed) return;
  }
}

bool VelmoraHost::HandleOne() {
  // The command is copied out and the mutex released before logging, delaying and answering, so
  // the slow part never holds it.
  if (hostMutex_->Wait(platform::kInfinite) == WaitResult::kFailed) return false;
  // strnlen keeps the read inside the text field even when it holds no NUL; the OEM bytes become
  // UTF-8 for Answer and the log.
  std::string command = platform::CodePageToUtf8(
      std::string_view(area_->text, strnlen(area_->text, xswap::kTextFieldSize)),
      platform::kOemCodePage);
  hostMutex_->Release();

  if (log_.is_open()) {
    log_ << command << '\n';
    log_.flush();
  }
  // fetch_add returns the count before this command: with stopAfter 2, commands 0 and 1 are
  // answered and command 2 stops the host.
  std::uint64_t answered = received_.fetch_add(1);
  if (options_.crashAfter && answered >= *options_.crashAfter) {
    // _exit skips all destructors, so the mutex stays owned by the ended process and host-active
    // stays 1.
    hostMutex_->Wait(platform::kInfinite);  // dies owning it, as a crash in mid-reply would
    _exit(70);
  }
  if (options_.stopAfter && answered >= *options_.stopAfter) {
    // Host-active is cleared and the command is left unanswered; the start event is not set.
    SetHostActive(false);
    return false;
  }

  std::optional<std::string> reply = Answer(state_, command);
  // No reply means nothing is written and the start event stays unset, but serving goes on.
  if (!reply) return true;
  if (options_.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(options_.delayMs));
  std::string oem = platform::Utf8ToCodePage(*reply, platform::kOemCodePage);
  // Cut to one byte less than the field so the NUL copied below still fits: if the field held 10
  // bytes, a 12-byte reply would keep 9 bytes plus the NUL.
  if (oem.size() >= xswap::kTextFieldSize) oem.resize(xswap::kTextFieldSize - 1);

  if (hostMutex_->Wait(platform::kInfinite) == WaitResult::kFailed) return false;
  // size() + 1 copies the NUL that c_str() guarantees.
  std::memcpy(area_->text, oem.c_str(), oem.size() + 1);
  hostMutex_->Release();
  // Set only after the reply is written and the mutex released, so whoever it wakes can take the
  // mutex and read the finished reply.
  startEvent_->Set();
  return true;
}

HostThread::HostThread(KernelObjects& objects, PatientData data, HostOptions options)
    : host_(objects, std::move(data), std::move(options)) {
  std::string error;
  // Throwing here happens before the thread exists; a constructor that throws never runs the
  // destructor, so no join is attempted.
  if (!host_.Open(error)) throw std::runtime_error(error);
  thread_ = std::thread([this] { host_.Serve(); });
}

HostThread::~HostThread() {
  // The stop request makes Serve return after at most one more poll step, and join waits for that.
  host_.RequestStop();
  thread_.join();
}

}  // namespace hostsim
