/*
 * Builds the name of each kernel object of a task as "T", the task number padded to four digits,
 * an underscore and a fixed suffix per object.
 */
#include "xswap/transfer_area.h"

#include <cstdio>

namespace xswap {

std::string TaskObjectName(std::int16_t task, TaskObject object) {
  const char* suffix = "";
  switch (object) {
    case TaskObject::kArea: suffix = "VelmoraDdeXferArea"; break;
    case TaskObject::kStartEvent: suffix = "VelmoraDdeStart"; break;
    case TaskObject::kReadyEvent: suffix = "VelmoraDdeReady"; break;
    case TaskObject::kHostMutex: suffix = "VelmoraDdeMutex"; break;
    case TaskObject::kClientMutex: suffix = "VcsMutex"; break;
    case TaskObject::kClientState: suffix = "VcsState"; break;
  }
  char name[64];
  // For example, task 42 with kArea gives "T0042_VelmoraDdeXferArea", and task -5 gives "T-005_…",
  // because the width of 4 includes the sign.
  std::snprintf(name, sizeof name, "T%04d_%s", static_cast<int>(task), suffix);
  return name;
}

}  // namespace xswap
