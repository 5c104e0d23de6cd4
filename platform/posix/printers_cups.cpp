#include <cups/cups.h>

#include <new>

#include "platform/printers.h"

namespace platform {
namespace {

// Owns the array cupsGetDests2 allocates.
class Dests {
 public:
  Dests() = default;
  Dests(const Dests&) = delete;
  Dests& operator=(const Dests&) = delete;
  ~Dests() { cupsFreeDests(count_, dests_); }
  int Load() { return count_ = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests_); }
  const cups_dest_t& operator[](int i) const { return dests_[i]; }

 private:
  int count_ = 0;
  cups_dest_t* dests_ = nullptr;
};

class CupsPrinters : public Printers {
 public:
  long Enumerate(std::vector<PrinterInfo>& out) override {
    out.clear();
    Dests dests;
    const int count = dests.Load();
    // No destination is either an empty spooler (client-error-not-found) or no spooler at all
    // (service unavailable, connection failures).
    if (count == 0) {
      const ipp_status_t status = cupsLastError();
      return status == IPP_STATUS_OK || status == IPP_STATUS_ERROR_NOT_FOUND
                 ? kPrintersOk
                 : kPrintersSpoolerUnavailable;
    }
    try {
      for (int i = 0; i < count; ++i) {
        // Instances are the user's saved option sets of a queue, not printers of their own.
        if (dests[i].instance != nullptr) continue;
        const char* uri = cupsGetOption("device-uri", dests[i].num_options, dests[i].options);
        out.push_back({dests[i].name, uri != nullptr ? uri : ""});
      }
    } catch (const std::bad_alloc&) {
      out.clear();
      return kPrintersNoMemory;
    }
    return kPrintersOk;
  }
};

}  // namespace

Printers& Printers::Default() {
  static CupsPrinters printers;
  return printers;
}

}  // namespace platform
