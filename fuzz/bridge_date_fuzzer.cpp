// The bridge's date rules on any field text: a date, the sentinel or error 13, never anything
// else; the display form always has the eight characters of dd.mm.yy.
#include <cmath>

#include "bridge/data_layer.h"
#include "fuzz/fuzz_support.h"
#include "runtime/app_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::Bytes(data, size);
  for (double (*rule)(std::string_view) : {&bridge::FourDigitDate, &bridge::TwoDigitDate}) {
    try {
      if (!std::isfinite(rule(text))) std::abort();
    } catch (const runtime::AppError& e) {
      if (e.number != 13) std::abort();
    }
  }
  if (bridge::DisplayDate(text).size() != 8) std::abort();
  const std::size_t half = text.size() / 2;
  bridge::RemoveText(text.substr(0, half), text.substr(half));
  return 0;
}
