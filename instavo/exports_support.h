#pragma once
// What the export files share: the export marker and the process's dialogs.

#include "platform/dialogs.h"

#define INSTAVO_EXPORT __attribute__((visibility("default")))

namespace instavo {

// The message boxes of this process: platform::Dialogs::Default().
platform::Dialogs& ProcessDialogs();

}  // namespace instavo
