#include "xswap/xswap_client.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/code_page.h"
#include "runtime/app_error.h"

namespace xswap {

using platform::KernelObjects;
using platform::WaitResult;

namespace {

bool Owns(WaitResult r) { return r == WaitResult::kSignalled || r == WaitResult::kAbandoned; }

// The host mutex came abandoned: a client died holding it (go on, the text field is ours), or
// the host itself died (give it back: nobody will answer).
bool HostGoneWithTheMutex(WaitResult r, platform::SharedMemory& mapping, platform::Mutex& mutex) {
  if (r != WaitResult::kAbandoned || mapping.CreatorAlive()) return false;
  mutex.Release();
  return true;
}

bool IsAscii(char16_t c) { return c < 0x80; }
bool IsAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Converts `command` into the text field in the OEM code page, one byte per character ("?" for
// what the code page lacks; a surrogate pair is one character). False, with the field as it
// was, when the conversion fails. Commands are nearly always ASCII, which the code page keeps as
// it is: those are copied without the detour over UTF-8.
bool WriteOem(std::u16string_view command, char* field) {
  if (std::all_of(command.begin(), command.end(), [](char16_t c) { return IsAscii(c); })) {
    std::copy(command.begin(), command.end(), field);
    return true;
  }
  std::string oem;
  try {
    oem = platform::Utf8ToCodePage(platform::Utf16ToUtf8(command), platform::kOemCodePage);
  } catch (const runtime::AppError&) {
    return false;
  }
  if (oem.size() > kTextFieldSize) return false;
  std::memcpy(field, oem.data(), oem.size());
  return true;
}

// Converts a reply from the OEM code page into `buffer`; false when it cannot.
bool ReadOem(std::string_view reply, char16_t* buffer) {
  if (std::all_of(reply.begin(), reply.end(), [](char c) { return IsAscii(c); })) {
    std::copy(reply.begin(), reply.end(), buffer);
    return true;
  }
  try {
    const std::u16string utf16 =
        platform::Utf8ToUtf16(platform::CodePageToUtf8(reply, platform::kOemCodePage));
    if (utf16.size() != reply.size()) return false;
    std::memcpy(buffer, utf16.data(), utf16.size() * sizeof(char16_t));
    return true;
  } catch (const runtime::AppError&) {
    return false;
  }
}

}  // namespace

bool XswapClient::HostActive() const {
  return std::atomic_ref<std::uint16_t>(view_->hostActive).load(std::memory_order_acquire) != 0;
}

std::int16_t XswapClient::Begin(std::int16_t task) {
  End();
  long error = 0;
  mapping_ = objects_.OpenSharedMemory(TaskObjectName(task, TaskObject::kArea), kAreaSize, error);
  // The area outlives a crashed host while other clients still hold it: nobody serves it.
  if (!mapping_ || !mapping_->CreatorAlive()) {
    mapping_.reset();
    return -1;
  }
  view_ = reinterpret_cast<TransferArea*>(mapping_->Data());
  startEvent_ = objects_.OpenEvent(TaskObjectName(task, TaskObject::kStartEvent), error);
  if (startEvent_)
    readyEvent_ = objects_.OpenEvent(TaskObjectName(task, TaskObject::kReadyEvent), error);
  if (readyEvent_)
    hostMutex_ = objects_.OpenMutex(TaskObjectName(task, TaskObject::kHostMutex), error);
  if (hostMutex_) {
    clientMutex_ =
        objects_.CreateMutex(TaskObjectName(task, TaskObject::kClientMutex), false, error);
    if (clientMutex_ && error != 0 && error != KernelObjects::kErrorAlreadyExists)
      clientMutex_.reset();
  }
  if (clientMutex_) {
    self_ = objects_.CurrentProcess();  // once: it reads /proc, too slow for every send
    host_ = mapping_->Creator();
    clientStateMapping_ = objects_.CreateRecord(TaskObjectName(task, TaskObject::kClientState),
                                                sizeof(ClientState), error);
    if (clientStateMapping_)
      clientState_ = reinterpret_cast<ClientState*>(clientStateMapping_->Data());
    else
      clientMutex_.reset();
  }
  std::uint16_t mark =
      std::atomic_ref<std::uint16_t>(view_->protocolMark).load(std::memory_order_acquire);
  if (!clientMutex_ || mark != kProtocolMark) {
    End();
    return -1;
  }
  return 0;
}

std::int16_t XswapClient::End() {
  view_ = nullptr;
  clientState_ = nullptr;
  clientStateMapping_.reset();
  clientMutex_.reset();
  hostMutex_.reset();
  readyEvent_.reset();
  startEvent_.reset();
  mapping_.reset();
  return 0;
}

namespace {

// The record is written by the owner of the client mutex and read by its next owner, so the
// mutex orders them; release and acquire keep the fields of a record that a dying owner left
// behind in order (owner and host before the phase).
template <typename T>
T Load(T& field) {
  return std::atomic_ref<T>(field).load(std::memory_order_acquire);
}
template <typename T>
void Store(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_release);
}

}  // namespace

void XswapClient::SetPhase(std::uint32_t phase) {
  if (!clientState_) return;
  if (phase == kSignalling) {
    Store(clientState_->ownerPid, self_.pid);
    Store(clientState_->ownerStart, self_.startTime);
    Store(clientState_->hostPid, host_.pid);
    Store(clientState_->hostStart, host_.startTime);
  }
  Store(clientState_->phase, phase);
}

std::int32_t XswapClient::SetExcl() {
  if (!clientMutex_) return 0;
  const WaitResult r = clientMutex_->Wait(kClientMutexWaitMs);
  if (r != WaitResult::kSignalled && r != WaitResult::kAbandoned) return 0;
  DrainExchangeOfADeadClient(r == WaitResult::kAbandoned);
  return r == WaitResult::kSignalled ? 1 : 0;
}

void XswapClient::DrainExchangeOfADeadClient(bool abandoned) {
  if (!view_ || !clientState_) return;
  const std::uint32_t phase = Load(clientState_->phase);
  if (phase == kIdle) return;
  const platform::ProcessStamp owner{Load(clientState_->ownerPid), Load(clientState_->ownerStart)};
  const platform::ProcessStamp host{Load(clientState_->hostPid), Load(clientState_->hostStart)};
  // A live owner released the mutex after its exchange (a "$END" has no reply to read); a
  // record of an earlier host is nothing this host will answer.
  const bool ownerDied = abandoned || !objects_.ProcessAlive(owner);
  if (ownerDied && host == host_ &&
      readyEvent_->Wait(0) != WaitResult::kSignalled) {
    // Taking the ready event back is atomic against the host's wait: exactly one of us got it.
    // Otherwise the host has the command (or, in phase kSignalling, perhaps never got it): its
    // reply is the start event, which every send resets.
    const auto limit =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(phase == kSignalled ? kSignalledDrainMs : kUncertainDrainMs);
    while (HostActive() && mapping_->CreatorAlive()) {
      if (startEvent_->Wait(kPollStepMs) == WaitResult::kSignalled) break;
      if (std::chrono::steady_clock::now() > limit) break;
    }
    startEvent_->Reset();
  }
  SetPhase(kIdle);
}

std::int32_t XswapClient::RstExcl() {
  if (!clientMutex_) return 0;
  return clientMutex_->Release() ? 1 : 0;
}

std::int16_t XswapClient::SendCmd(const char16_t* text, const std::int32_t* count) {
  if (!view_) return 0;
  bool owned = false;
  while (!owned && HostActive()) {
    WaitResult r = hostMutex_->Wait(kPollStepMs);
    if (r == WaitResult::kFailed) return 0;
    if (HostGoneWithTheMutex(r, *mapping_, *hostMutex_)) return 0;
    owned = Owns(r);
    if (!owned && !mapping_->CreatorAlive()) return 0;
  }
  if (!owned) return 0;

  const bool fits =
      text && count && *count > 0 && static_cast<std::size_t>(*count) <= kTextFieldSize;
  const std::u16string_view command(text, fits ? static_cast<std::size_t>(*count) : 0);
  if (!fits || !WriteOem(command, view_->text)) {
    hostMutex_->Release();
    return 0;
  }
  view_->text[kTextFieldSize - 1] = '\0';
  startEvent_->Reset();  // a reply set for the previous command must not answer this one
  hostMutex_->Release();
  SetPhase(kSignalling);
  readyEvent_->Set();
  SetPhase(kSignalled);
  return 1;
}

std::int16_t XswapClient::GetRstData(char16_t* buffer, std::int32_t* count) {
  if (!view_ || !buffer || !count) return 0;
  while (HostActive()) {
    WaitResult r = startEvent_->Wait(kPollStepMs);
    if (r == WaitResult::kFailed) return 0;
    if (r == WaitResult::kTimeout) {
      if (!mapping_->CreatorAlive()) return 0;
      continue;
    }
    for (;;) {
      if (!HostActive()) return 0;
      r = hostMutex_->Wait(kPollStepMs);
      if (HostGoneWithTheMutex(r, *mapping_, *hostMutex_)) return 0;
      if (Owns(r)) break;
      if (r == WaitResult::kFailed || !mapping_->CreatorAlive()) return 0;
    }
    const std::string_view reply(view_->text, strnlen(view_->text, kTextFieldSize));
    *count = ReadOem(reply, buffer) ? static_cast<std::int32_t>(reply.size()) : -1;
    hostMutex_->Release();
    SetPhase(kIdle);
    return 1;
  }
  return 0;
}

}  // namespace xswap
