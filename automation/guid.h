#pragma once
// Class, interface and library identities: 128-bit GUIDs in the registry form
// "{ECF3495C-7755-11D8-AB0C-00104B651A7D}".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace automation {

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};

  // Accepts the form with or without braces, hex digits in any case; std::nullopt otherwise.
  static std::optional<Guid> Parse(std::string_view text);
  // The registry form: braces, upper-case hex digits.
  std::string ToString() const;

  friend bool operator==(const Guid&, const Guid&) = default;
};

// Parse for identities written in the code; an invalid literal is a programming error and
// terminates at start-up rather than registering a wrong identity.
Guid GuidLiteral(std::string_view text);

inline constexpr Guid kIidUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid kIidDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid kIidClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// The proxy/stub class that dual interfaces are registered with.
inline constexpr Guid kClsidDispatchProxy{
    0x00020424, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

}  // namespace automation
