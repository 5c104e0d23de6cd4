/*
 * Wrappers over the platform's service control and host information for installer scripts, plus
 * case-insensitive text replacement in a caller's buffer. Null names become empty strings before
 * they reach the services. Functions that write into a caller's buffer first check that the text
 * and its NUL fit, then return 1, or return 0 and leave the buffer untouched.
 */
#include "instavo/system_queries.h"

#include <cstring>
#include <vector>

namespace instavo {

namespace {

// Upper-cases ASCII letters and the two-byte UTF-8 letters that follow 0xC3, so "ä" (C3 A4)
// becomes "Ä" (C3 84); every other byte stays as it is.
std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 0x20);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      // UTF-8 of à..þ (except ÷) to À..Þ: the same length, so positions stay valid.
      unsigned char next = static_cast<unsigned char>(out[i + 1]);
      if (next >= 0xA0 && next <= 0xBE && next != 0xB7) out[i + 1] = static_cast<char>(next - 0x20);
      ++i;
    }
  }
  return out;
}

}  // namespace

// The output pointers are filled only when the query returns 0, and each null one is skipped; a
// nonzero code is passed back unchanged.
long QueryService(platform::Services& services, const char* name, std::uint32_t* type,
                  std::uint32_t* state, std::uint32_t* controls) {
  platform::ServiceStatus status;
  long rc = services.Query(name != nullptr ? name : "", status);
  if (rc != 0) return rc;
  if (type != nullptr) *type = status.serviceType;
  if (state != nullptr) *state = status.currentState;
  if (controls != nullptr) *controls = status.controlsAccepted;
  return 0;
}

long StartService(platform::Services& services, const char* name, const char* arg1,
                  const char* arg2, const char* arg3) {
  std::vector<std::string> args;
  // Arguments stop at the first null or empty one, so "a", "", "b" starts the service with {"a"}
  // alone.
  for (const char* arg : {arg1, arg2, arg3}) {
    if (arg == nullptr || *arg == '\0') break;
    args.emplace_back(arg);
  }
  return services.Start(name != nullptr ? name : "", args);
}

long StopService(platform::Services& services, const char* name) {
  return services.Stop(name != nullptr ? name : "");
}

// Returns 0 when xrdp cannot be queried or is not running, 2 in a remote session and 1 otherwise.
int CheckTerminalServer(platform::Services& services, platform::HostInfo& host) {
  platform::ServiceStatus status;
  if (services.Query("xrdp", status) != 0 || status.currentState != platform::SERVICE_RUNNING)
    return 0;
  return host.RemoteSession() ? 2 : 1;
}

int CopyUserName(const std::string& user, char* buffer, std::size_t size) {
  // The size must exceed the name's length to leave room for the NUL, so "root" needs at least 5
  // bytes; an empty name gives 0.
  if (buffer == nullptr || user.empty() || user.size() >= size) return 0;
  std::memcpy(buffer, user.c_str(), user.size() + 1);
  return 1;
}

std::optional<std::string> ReplaceFirstIgnoringCase(std::string_view text, std::string_view find,
                                                    std::string_view replacement) {
  // A position found in the upper-cased copies is valid in the original because UpperCase keeps
  // the length; an empty find matches at 0 and prepends the replacement.
  size_t at = UpperCase(text).find(UpperCase(find));
  if (at == std::string::npos) return std::nullopt;
  std::string out(text.substr(0, at));
  out.append(replacement).append(text.substr(at + find.size()));
  return out;
}

int ReplaceInBuffer(char* buffer, std::size_t size, const char* find, const char* replacement) {
  if (buffer == nullptr || find == nullptr || replacement == nullptr || size == 0) return 0;
  std::optional<std::string> result =
      ReplaceFirstIgnoringCase(std::string_view(buffer, strnlen(buffer, size)), find, replacement);
  if (!result || result->size() >= size) return 0;
  std::memcpy(buffer, result->c_str(), result->size() + 1);
  return 1;
}

}  // namespace instavo
