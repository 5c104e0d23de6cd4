#pragma once
// The exports of libVbalink.so for word-processor macros, with plain C names. Text is the
// locale's encoding (UTF-8); results are 32-bit.

#include <cstdint>

extern "C" {

// The calling process's command line, built from its arguments so that the Windows splitting
// rules give them back (see platform::JoinCommandLine). Returns its length n after copying it
// with its NUL; n + 1 (the size needed) without touching the buffer when n >= size; 0 for a
// null buffer.
int OVGetCommandLine(char* buffer, int size);

// Printer `number` (1-based) of the spooler: its name into `name` and its port (the device URI)
// into `port`, returning the number of printers; 0 for number 0 or past the end; -1 when the
// spooler cannot be asked; -2 for a null buffer. `unused1` and `unused2` are not read. The
// buffers need 128 bytes for the name and 1,024 for the port: longer texts are cut to fit those.
int OVGetPrinter(std::uint32_t number, std::int32_t unused1, std::int32_t unused2, char* name,
                 char* port);

// The information window: code -1 opens it, -2 closes it, -3 sets texts, 0..100 sets texts and
// progress. Returns 0 done, 1 code out of range, 2 nothing to close, 3 no window (see
// vbalink::InfoWindowModel). A Qt window when a display is there, else one line per change on
// standard error.
int OVTextStatusBar(const char* caption, const char* mainText, const char* subText, int code);
}
