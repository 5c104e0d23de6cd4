#pragma once
// Services and questions about the machine for installer scripts. Each is a thin synchronous
// wrapper: no messages, no waiting for a state change.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host_info.h"
#include "platform/services.h"

namespace instavo {

// 0 or the service manager's error code; non-null out-pointers receive the status fields.
long QueryService(platform::Services& services, const char* name, std::uint32_t* type,
                  std::uint32_t* state, std::uint32_t* controls);
// The start arguments are taken in order up to the first null or empty one.
long StartService(platform::Services& services, const char* name, const char* arg1,
                  const char* arg2, const char* arg3);
long StopService(platform::Services& services, const char* name);

// 0 no terminal server, 1 this machine serves remote desktop sessions (its xrdp service
// runs), 2 it does and the caller's session is remote.
int CheckTerminalServer(platform::Services& services, platform::HostInfo& host);

// The process's user name into `buffer` of `size` bytes; 1, or 0 when it does not fit.
int CopyUserName(const std::string& user, char* buffer, std::size_t size);

// `text` with the first occurrence of `find` replaced, compared ignoring case (ASCII letters
// and the Latin-1 letters such as the umlauts); std::nullopt when there is none. The text
// around the match keeps its case.
std::optional<std::string> ReplaceFirstIgnoringCase(std::string_view text, std::string_view find,
                                                    std::string_view replacement);
// The same in place in a caller's buffer of `size` bytes: 1 replaced, 0 not found or the
// result (with its NUL) does not fit; the buffer is then unchanged.
int ReplaceInBuffer(char* buffer, std::size_t size, const char* find, const char* replacement);

}  // namespace instavo
