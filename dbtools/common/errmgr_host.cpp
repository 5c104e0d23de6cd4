// The error manager's surroundings on the platform: the Default() facilities, the program
// version of the build and the version of the database layer.

#include <memory>

#include "db/ado.h"
#include "dbtools/common/errmgr.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "runtime/version.h"

namespace errmgr {

Host MakeDefaultHost() {
  Host h;
  h.clock = &platform::Clock::Default();
  h.system = &platform::SystemInfo::Default();
  h.registry = &platform::Registry::Default();
  h.files = &platform::FileSystem::Default();
  h.programVersion = runtime::kProgramVersion;
  h.adoVersion = [] { return std::make_shared<db::Connection>()->Version(); };
  return h;
}

}  // namespace errmgr
