// Exports of the installation records in the system database "DXSYS".

#include <cstdint>
#include <memory>

#include "instavo/exports_support.h"
#include "instavo/version_tables.h"
#include "platform/clock.h"
#include "platform/host_info.h"
#include "platform/system_info.h"

namespace {

// Gathered once, when the library is loaded, and fixed while it stays loaded.
const instavo::Identity kIdentity = instavo::MakeIdentity(
    platform::ComputerName(), platform::UserName(), platform::HostInfo::Default().Kernel());

// Built on the first call. The clock is made before the tables, so at exit it is destroyed after
// them. Every export below shares this VersionTables.
instavo::VersionTables& Tables() {
  static const std::unique_ptr<platform::Clock> clock = platform::MakeSystemClock();
  // Failure boxes from the tables, such as "Fehler '-1' in SetDXServerVersion", appear on the
  // dialogs from ProcessDialogs.
  static instavo::VersionTables tables("DSN=DXSYS", kIdentity, instavo::ProcessDialogs(), *clock);
  return tables;
}

// The configuration column holds at most 255 characters; the caller's buffer of a value has
// room for them and the NUL.
constexpr std::size_t kConfigValueBuffer = 256;

}  // namespace

extern "C" {

// A null record gives 0 without building Tables().
KALIVO_EXPORT std::int32_t SetServerVersion(instavo::ServerRecord* record) {
  return instavo::Guarded(0, nullptr, instavo::ProcessDialogs, [&]() -> std::int32_t {
    return record != nullptr ? Tables().SetServerVersion(*record) : 0;
  });
}

KALIVO_EXPORT std::int32_t GetServerVersion(instavo::ServerRecord* record) {
  return instavo::Guarded(0, nullptr, instavo::ProcessDialogs, [&]() -> std::int32_t {
    return record != nullptr ? Tables().GetServerVersion(*record) : 0;
  });
}

// The setters that take a mode answer a null record with 1; the getters answer it with 0.
KALIVO_EXPORT std::int32_t SetViewerVersion(std::int32_t mode,
                                             instavo::WorkstationRecord* record) {
  return instavo::Guarded(0, nullptr, instavo::ProcessDialogs, [&]() -> std::int32_t {
    return record != nullptr ? Tables().SetViewerVersion(mode, *record) : 1;
  });
}

KALIVO_EXPORT std::int32_t GetViewerVersion(instavo::WorkstationRecord* record) {
  return instavo::Guarded(0, nullptr, instavo::ProcessDialogs, [&]() -> std::int32_t {
    return record != nullptr ? Tables().GetViewerVersion(*record) : 0;
  });
}

KALIVO_EXPORT std::int32_t SetOptionVersion(std::int32_t mode, instavo::OptionRecord* record) {
  return instavo::Guarded(0, nullptr, instavo::ProcessDialogs, [&]() -> std::int32_t {
    return record != nullptr ? Tables().SetOptionVersion(mode, *record) : 1;
  });
}

KALIVO_EXPORT std::int32_t GetOptionVersion(instavo::OptionRecord* record) {
  return instavo::Guarded(0, nullptr, instavo::ProcessDialogs, [&]() -> std::int32_t {
    return record != nullptr ? Tables().GetOptionVersion(*record) : 0;
  });
}

// The result comes back as it is: 1 for a registered option and 0 for one that is not.
KALIVO_EXPORT std::int32_t IstOptionInstalliert(std::int32_t option) {
  return instavo::Guarded(0, nullptr, instavo::ProcessDialogs,
                          [&]() -> std::int32_t { return Tables().IstOptionInstalliert(option); });
}

// The buffer is assumed to hold kConfigValueBuffer (256) bytes, since the caller passes no size.
KALIVO_EXPORT std::int32_t GetConfig(const char* property, char* buffer) {
  return instavo::Guarded(0, nullptr, instavo::ProcessDialogs, [&]() -> std::int32_t {
    return Tables().GetConfig(property, buffer, kConfigValueBuffer);
  });
}

// Success is nonzero, and setting a property again replaces its value instead of adding a second
// row.
KALIVO_EXPORT std::int32_t SetConfig(const char* property, const char* value) {
  return instavo::Guarded(0, nullptr, instavo::ProcessDialogs,
                          [&]() -> std::int32_t { return Tables().SetConfig(property, value); });
}

}  // extern "C"
