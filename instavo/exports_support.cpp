#include "instavo/exports_support.h"

namespace instavo {

platform::Dialogs& ProcessDialogs() { return platform::Dialogs::Default(); }

}  // namespace instavo
