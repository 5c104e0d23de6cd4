#pragma once
// Test support: the number of the runtime::AppError a call raises, 0 when it raises none.

#include <cstdint>
#include <utility>

#include "runtime/app_error.h"

namespace runtime::testing {

template <class F>
std::int32_t ErrorOf(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const AppError& e) {
    return e.number;
  }
  return 0;
}

}  // namespace runtime::testing
