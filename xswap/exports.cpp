// The seven exports of libXswap.so over the one connection record of the process.

#include "xswap/xswap.h"

#include "platform/export.h"
#include "platform/kernel_objects.h"
#include "xswap/xswap_client.h"

namespace {

// Created on first use; what is still open closes when the process ends.
xswap::XswapClient& Connection() {
  static xswap::XswapClient client(platform::KernelObjects::Default());
  return client;
}

}  // namespace

extern "C" {

KALIVO_EXPORT int16_t BeginXswapping(int32_t task) {
  return Connection().Begin(static_cast<int16_t>(static_cast<uint32_t>(task) & 0xFFFFu));
}

KALIVO_EXPORT int16_t EndXswapping(void) { return Connection().End(); }

KALIVO_EXPORT int32_t SetExcl(void) { return Connection().SetExcl(); }

KALIVO_EXPORT int32_t RstExcl(void) { return Connection().RstExcl(); }

KALIVO_EXPORT int16_t SendCmd(const xswap_char16* text, const int32_t* count) {
  return Connection().SendCmd(text, count);
}

KALIVO_EXPORT int16_t GetRstData(xswap_char16* buffer, int32_t* count) {
  return Connection().GetRstData(buffer, count);
}

KALIVO_EXPORT int16_t NoForeGroundLockTimeout(void) { return 1; }

}  // extern "C"
