#pragma once
// No exception may leave an export of the library: the installer that called it would end with
// it. Guarded runs an export's work and turns an exception into the export's failure value.

#include <cstdint>
#include <exception>
#include <string>

#include "platform/dialogs.h"

namespace instavo {

// Shows `box` ("%s" replaced by `what`) with the caption "Vondra.dll" and the error icon on the
// dialogs `dialogs` gives; never throws (without dialogs the failure value alone reports).
void ShowFailureBox(platform::Dialogs& (*dialogs)(), const char* box,
                    const std::string& what) noexcept;

// Runs `work`; an exception that comes out of it gives `failure` instead, after the box `box`
// when one is given (nullptr: the export reports by its result only).
template <class Work>
std::int32_t Guarded(std::int32_t failure, const char* box, platform::Dialogs& (*dialogs)(),
                     Work&& work) noexcept {
  std::string what;
  try {
    return work();
  } catch (const std::exception& e) {
    try {
      what = e.what();
    } catch (...) {  // no memory for the text: the box names no reason
    }
  } catch (...) {
    what = "unbekannter Fehler";
  }
  if (box != nullptr) ShowFailureBox(dialogs, box, what);
  return failure;
}

}  // namespace instavo
