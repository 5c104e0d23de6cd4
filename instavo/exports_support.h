#pragma once
// What the export files share: the export marker and the process's dialogs.

#include "instavo/export_guard.h"
#include "platform/dialogs.h"

#define INSTAVO_EXPORT __attribute__((visibility("default")))

namespace instavo {

// The message boxes of this process (Qt or console, as platform::MakeDialogs chooses),
// created on first use.
platform::Dialogs& ProcessDialogs();

}  // namespace instavo
