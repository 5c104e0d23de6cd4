#pragma once
// The print spooler's list of printers, as the Windows printer enumeration gave it (local
// printers and connections, each with its name and port). On Linux the spooler is CUPS: the
// printers are its queues (without lpoptions instances) in the order CUPS gives them, and the
// port is the queue's device URI. The server is the one the CUPS client library finds
// (CUPS_SERVER, client.conf, the local socket).
//
// Thread rules: not meant to be shared between threads. Results keep the Windows meanings.

#include <string>
#include <vector>

namespace platform {

// Result codes (Windows system error codes).
inline constexpr long kPrintersOk = 0;                     // ERROR_SUCCESS
inline constexpr long kPrintersNoMemory = 8;               // ERROR_NOT_ENOUGH_MEMORY
inline constexpr long kPrintersSpoolerUnavailable = 1722;  // RPC_S_SERVER_UNAVAILABLE

struct PrinterInfo {
  std::string name;  // the printer's (queue's) name
  std::string port;  // where it prints to; "" when the spooler does not say
};

class Printers {
 public:
  virtual ~Printers() = default;
  // Replaces `out` with the printers. kPrintersOk also for a spooler without printers;
  // kPrintersSpoolerUnavailable when the spooler cannot be asked (out is then empty).
  virtual long Enumerate(std::vector<PrinterInfo>& out) = 0;

  // The CUPS implementation for this process (created on first use, lives until exit). Defined
  // in the kalivo_platform_cups library.
  static Printers& Default();
};

// Forwards every call to a target; a test overrides one call to inject a fault.
class PrintersWrapper : public Printers {
 public:
  explicit PrintersWrapper(Printers& target) : target_(target) {}
  long Enumerate(std::vector<PrinterInfo>& out) override { return target_.Enumerate(out); }

 protected:
  Printers& target() const { return target_; }

 private:
  Printers& target_;
};

}  // namespace platform
