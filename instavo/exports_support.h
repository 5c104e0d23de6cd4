#pragma once
// What the export files share: the public declarations, the export marker and the process's
// dialogs.

#include "instavo/export_guard.h"
#include "instavo/instavo.h"
#include "platform/dialogs.h"
#include "platform/export.h"


namespace instavo {

// The message boxes of this process: platform::Dialogs::Default().
platform::Dialogs& ProcessDialogs();

}  // namespace instavo
