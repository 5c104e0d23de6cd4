#pragma once
// What the launcher asks about the machine before it shows its start page: the language of the
// user's regional format and the operating-system version in the shape of the classic version
// record. One implementation for this process (Default), and a wrapper for tests that change
// one answer.
//
// Thread rules: the calls are independent and keep no state; any thread.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct OsVersionInfo {
  int major = 0;
  int minor = 0;
  std::uint16_t servicePackMajor = 0;
  std::uint8_t productType = 1;  // 1 workstation, 2 domain controller, 3 server
  std::uint16_t suiteMask = 0;
};

class SystemProbe {
 public:
  virtual ~SystemProbe() = default;

  // The language identifier of the user's regional format as the classic locale query gives it:
  // four hexadecimal digits ("0407" for German, Germany). std::nullopt when the query is not
  // available.
  virtual std::optional<std::string> LocaleLanguageText() = 0;

  // The version record; false when the query fails (`out` is then unchanged).
  virtual bool QueryVersion(OsVersionInfo& out) = 0;

  // True on x86-64 and Itanium machines, the two 64-bit processor types the classic test knew.
  virtual bool Is64BitSystem() = 0;

  // The Linux implementation: the language of LC_ALL, LC_TIME or LANG (SystemInfo's mapping),
  // the version that every Windows after 8 reports to a program without a compatibility
  // declaration (6.2, no service pack, workstation), and the machine type of uname.
  static SystemProbe& Default();
};

// Forwards every call to a target; a test overrides the one answer it changes.
class SystemProbeWrapper : public SystemProbe {
 public:
  explicit SystemProbeWrapper(SystemProbe& target) : target_(target) {}
  std::optional<std::string> LocaleLanguageText() override { return target_.LocaleLanguageText(); }
  bool QueryVersion(OsVersionInfo& out) override { return target_.QueryVersion(out); }
  bool Is64BitSystem() override { return target_.Is64BitSystem(); }

 protected:
  SystemProbe& target() const { return target_; }

 private:
  SystemProbe& target_;
};

}  // namespace platform
