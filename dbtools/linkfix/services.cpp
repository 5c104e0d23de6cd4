/*
 * Fills LinkfixServices for the real program: the database lookup, registry reads, the clock,
 * backup copies and the undo folder, each bound to this machine's platform objects. The lambdas
 * capture their inputs by value, so they stay valid after this function returns.
 */
#include "dbtools/linkfix/services.h"

#include "dbtools/common/db_backup.h"
#include "dbtools/common/db_locator.h"
#include "dbtools/common/registry_tools.h"
#include "dbtools/common/tracer.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/system_info.h"

namespace linkfix {

LinkfixServices MakeProgramServices(const std::string& dbOption, std::shared_ptr<Tracer> tracer) {
  LinkfixServices s;
  const DbLocatorServices locatorServices{&platform::SystemInfo::Default(),
                                          &platform::Registry::Default(),
                                          &platform::FileSystem::Default()};
  // A new DbLocator is made for each call. With RaiseWhenMissing set it raises when no database is
  // found, and `value()` takes the located target.
  s.locateDatabase = [dbOption, locatorServices] {
    DbLocator locator(locatorServices);
    locator.RaiseWhenMissing = true;
    locator.ExplicitValue = dbOption;
    return locator.Locate().value();
  };
  s.readRegistry = [](const std::string& path) { return RegistryTools().GetValue(path); };
  s.tracer = std::move(tracer);
  // The undo folder is the trace file's folder, trailing '/' included: "/x/kv.log" gives "/x/". A
  // path without '/' gives "", because npos + 1 wraps to 0. Without a trace path, the program
  // folder is used.
  s.undoFolder = [tracer = s.tracer] {
    const std::string trace = tracer ? tracer->FilePath() : std::string();
    if (trace.empty()) return platform::ProgramFolder();
    return trace.substr(0, trace.rfind('/') + 1);
  };
  s.clock = platform::MakeSystemClock();
  s.backupDatabase = [](const std::string& file, double now) {
    return dbtools::BackupSqliteDatabase(file, now);
  };
  return s;
}

}  // namespace linkfix
