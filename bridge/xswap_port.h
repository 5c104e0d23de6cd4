#pragma once
// The six calls the transport makes into the transfer library, behind an interface so that
// tests can script the host's answers. The real one binds libXswap.so at run time: first the
// copy beside libvl2ka.so, then the normal library path; each export is looked up on its first
// call. A missing library makes that call raise error 53 ("Datei nicht gefunden: libXswap.so"),
// a missing export error 453, as a declared library function did; both reach the client like
// any other error of the bridge.
//
// Results are as the library gives them; 16-bit results are read from the low 16 bits.

#include <cstdint>
#include <memory>
#include <string>

namespace bridge {

class XswapPort {
 public:
  virtual ~XswapPort() = default;
  virtual std::int16_t BeginXswapping(std::int16_t task) = 0;  // 0 attached, -1 failed
  virtual std::int16_t EndXswapping() = 0;                     // always 0
  virtual std::int32_t SetExcl() = 0;                          // 1 owned, 0 not
  virtual std::int32_t RstExcl() = 0;                          // 1 released, 0 not
  // `count` UTF-16 units including the terminating NUL.
  virtual std::int16_t SendCmd(const char16_t* text, std::int32_t* count) = 0;
  // Fills `buffer` (61,440 units) and stores the reply length in *count (-1: conversion failed).
  virtual std::int16_t GetRstData(char16_t* buffer, std::int32_t* count) = 0;
};

// The library file beside the bridge, then on the library path.
inline constexpr const char* kXswapLibraryName = "libXswap.so";

// Binds the library found as described above. `besideModule` is the folder to look in first
// ("" to use the library path only).
std::unique_ptr<XswapPort> MakeXswapLibraryPort(std::string besideModule);

}  // namespace bridge
