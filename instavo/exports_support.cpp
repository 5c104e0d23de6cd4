/*
 * Builds the process's one dialogs object on first use, kept until exit.
 */
#include "instavo/exports_support.h"

#include <memory>

namespace instavo {

platform::Dialogs& ProcessDialogs() {
  static std::unique_ptr<platform::Dialogs> dialogs = platform::MakeDialogs();
  return *dialogs;
}

}  // namespace instavo
