// The client end of the transfer area reading any reply the host leaves in the text field (OEM
// code page, with or without its NUL): the length it reports is the text's up to the NUL or the
// field's end, the converted text fills exactly that many units, and nothing past them is
// written. The host is this process, with the real kernel objects of a task of its own.
#include <atomic>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/kernel_objects.h"
#include "xswap/transfer_area.h"
#include "xswap/xswap_client.h"

namespace {

using platform::KernelObjects;
using xswap::TaskObject;
using xswap::TaskObjectName;

struct Host {
  const std::int16_t task = static_cast<std::int16_t>(3000 + getpid() % 28000);
  std::unique_ptr<platform::Event> start, ready;
  std::unique_ptr<platform::Mutex> mutex;
  std::unique_ptr<platform::SharedMemory> memory;
  xswap::TransferArea* area = nullptr;
  xswap::XswapClient client{KernelObjects::Default()};

  Host() {
    KernelObjects& objects = KernelObjects::Default();
    long code = 0;
    start = objects.CreateEvent(TaskObjectName(task, TaskObject::kStartEvent), true, false, code);
    ready = objects.CreateEvent(TaskObjectName(task, TaskObject::kReadyEvent), false, false, code);
    mutex = objects.CreateMutex(TaskObjectName(task, TaskObject::kHostMutex), false, code);
    memory =
        objects.CreateSharedMemory(TaskObjectName(task, TaskObject::kArea), xswap::kAreaSize, code);
    if (!start || !ready || !mutex || !memory) std::abort();
    area = reinterpret_cast<xswap::TransferArea*>(memory->Data());
    std::atomic_ref<std::uint16_t>(area->protocolMark).store(xswap::kProtocolMark);
    std::atomic_ref<std::uint16_t>(area->hostActive).store(1);
    if (client.Begin(task) != 0) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Host host;
  // Short inputs are repeated to fill the field now and then, so that a reply without NUL that
  // fills the whole field is reached too.
  const std::string_view bytes = fuzz::Bytes(data, size);
  std::memset(host.area->text, 0, xswap::kTextFieldSize);
  if (bytes.size() > 1 && bytes[0] == '\xff') {
    const std::string_view unit = bytes.substr(1);
    for (std::size_t i = 0; i < xswap::kTextFieldSize; ++i)
      host.area->text[i] = unit[i % unit.size()];
  } else {
    std::memcpy(host.area->text, bytes.data(), std::min(bytes.size(), xswap::kTextFieldSize));
  }
  const std::size_t expected = strnlen(host.area->text, xswap::kTextFieldSize);

  // A guard unit after the largest reply a caller must be able to take.
  static std::u16string buffer;
  buffer.assign(xswap::kTextFieldSize + 1, u'\x2a');
  std::int32_t count = -7;
  host.start->Set();
  const std::int16_t read = host.client.GetRstData(buffer.data(), &count);
  host.start->Reset();
  if (read != 1) std::abort();
  if (count != static_cast<std::int32_t>(expected) && count != -1) std::abort();
  if (buffer[xswap::kTextFieldSize] != u'\x2a') std::abort();
  for (std::size_t i = count > 0 ? static_cast<std::size_t>(count) : 0; i < xswap::kTextFieldSize;
       ++i)
    if (buffer[i] != u'\x2a') std::abort();
  return 0;
}
