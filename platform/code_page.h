#pragma once
// 8-bit Windows code pages where a peer or a file format needs them (the transfer area speaks
// the OEM code page 850; ANSI 1252 for 8-bit exports), and UTF-16 for the formats that are
// UTF-16. Text inside the programs is UTF-8.
//
// Conversions never fail on content: as Windows does, every character that the target cannot
// hold becomes one "?", and every byte of an invalid UTF-8 sequence becomes one "?" (towards a
// code page) or U+FFFD (towards UTF-16).

#include <string>
#include <string_view>

#include "runtime/text.h"

namespace platform {

inline constexpr int kOemCodePage = 850;
inline constexpr int kAnsiCodePage = 1252;

// The conversions between the 8-bit code pages and UTF-8. The tables are built on first use
// and never change after; safe from several threads.
class CodePage {
 public:
  virtual ~CodePage() = default;
  // Throws runtime::AppError 5 for a code page other than 850 and 1252, or when the system's
  // iconv lacks it. In 1252 the five bytes without a character (0x81, 0x8D, 0x8F, 0x90, 0x9D)
  // stand for the C1 control characters of the same number (U+0081 ...), as on Windows, so
  // that they survive a round trip.
  virtual std::string ToUtf8(std::string_view bytes, int codePage) = 0;
  virtual std::string FromUtf8(std::string_view utf8, int codePage) = 0;

  // The Linux implementation (iconv) for this process (created on first use, lives until exit).
  static CodePage& Default();
};

// Forwards every call to a target; a test derives from it and overrides one call.
class CodePageWrapper : public CodePage {
 public:
  explicit CodePageWrapper(CodePage& target) : target_(target) {}
  std::string ToUtf8(std::string_view bytes, int codePage) override {
    return target_.ToUtf8(bytes, codePage);
  }
  std::string FromUtf8(std::string_view utf8, int codePage) override {
    return target_.FromUtf8(utf8, codePage);
  }

 protected:
  CodePage& target() const { return target_; }

 private:
  CodePage& target_;
};

// CodePage::Default().ToUtf8 and .FromUtf8.
inline std::string CodePageToUtf8(std::string_view bytes, int codePage) {
  return CodePage::Default().ToUtf8(bytes, codePage);
}
inline std::string Utf8ToCodePage(std::string_view utf8, int codePage) {
  return CodePage::Default().FromUtf8(utf8, codePage);
}

std::u16string Utf8ToUtf16(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// The UTF-8 helpers live in runtime/text.h; these names stay for the callers of this layer.
using runtime::AppendUtf8;
using runtime::DecodeUtf8;
using runtime::IsValidUtf8;
using runtime::Utf8Step;

}  // namespace platform
