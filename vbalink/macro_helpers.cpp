/*
 * Implements the command-line copy and the printer lookup behind the library's exports. The
 * printer service is passed in, so tests can substitute a fake spooler.
 */
#include "vbalink/macro_helpers.h"

#include <cstring>
#include <vector>

#include "platform/printers.h"

namespace vbalink {

int CopyCommandLine(const std::string& commandLine, char* buffer, int size) {
  if (buffer == nullptr) return 0;
  // The comparison is done as a signed 64-bit value, so a size of 0 or a negative size counts as
  // too small. For example, size -5 with n = 16 returns 17 and copies nothing.
  const long long n = static_cast<long long>(commandLine.size());
  if (n >= size) return static_cast<int>(n + 1);
  std::memcpy(buffer, commandLine.c_str(), commandLine.size() + 1);
  return static_cast<int>(n);
}

namespace {

void CopyCut(const std::string& text, char* out, std::size_t bufferSize) {
  // The length is capped at one below the buffer size to leave room for the NUL. A 200-byte name
  // in a 128-byte buffer keeps 127 bytes.
  const std::size_t length = std::min(text.size(), bufferSize - 1);
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

}  // namespace

int GetPrinter(platform::Printers& printers, std::uint32_t number, char* name, char* port) {
  // Buffers are checked before the spooler is asked, so a null buffer gives -2 even when the
  // spooler is unavailable.
  if (name == nullptr || port == nullptr) return kPrinterNullBuffer;
  std::vector<platform::PrinterInfo> list;
  if (printers.Enumerate(list) != platform::kPrintersOk) return kPrinterEnumerationFailed;
  // number is 1-based, so 0 and any value above the count are rejected before list[number - 1] is
  // indexed.
  if (number == 0 || number > list.size()) return kPrinterNone;
  CopyCut(list[number - 1].name, name, kPrinterNameBufferSize);
  CopyCut(list[number - 1].port, port, kPrinterPortBufferSize);
  return static_cast<int>(list.size());
}

}  // namespace vbalink
