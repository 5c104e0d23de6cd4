#pragma once
// The logic behind the command-line and printer exports, on the platform facilities they are
// given, so that it can be tested with a fake spooler.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {
class Printers;
}

namespace vbalink {

// Copies `commandLine` (length n) with its NUL into `buffer` of `size` bytes and returns n; when
// n >= size returns n + 1 (the size needed) and leaves the buffer alone; a null buffer gives 0.
int CopyCommandLine(const std::string& commandLine, char* buffer, int size);

// The printer call's results besides the count.
inline constexpr int kPrinterNullBuffer = -2;
inline constexpr int kPrinterEnumerationFailed = -1;
inline constexpr int kPrinterNone = 0;

// Longest texts written, each plus its NUL: CUPS queue names have at most 127 bytes and device
// URIs fit in 1,024; a longer text from elsewhere is cut there, so that callers who give
// 128 and 1,024 bytes are always safe.
inline constexpr std::size_t kPrinterNameBufferSize = 128;
inline constexpr std::size_t kPrinterPortBufferSize = 1024;

// Printer `number` (1-based): name and port copied, the number of printers returned; 0 for
// number 0 or past the end; -1 when the spooler cannot be asked; -2 for a null buffer.
int GetPrinter(platform::Printers& printers, std::uint32_t number, char* name, char* port);

}  // namespace vbalink
