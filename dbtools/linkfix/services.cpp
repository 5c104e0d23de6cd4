#include "dbtools/linkfix/services.h"

#include "dbtools/common/db_backup.h"
#include "dbtools/common/db_locator.h"
#include "dbtools/common/registry_tools.h"
#include "platform/clock.h"

namespace linkfix {

LinkfixServices MakeProgramServices(const std::string& dbOption, std::shared_ptr<Tracer> tracer) {
  LinkfixServices s;
  s.locateDatabase = [dbOption] {
    DbLocator locator;
    locator.RaiseWhenMissing = true;
    locator.ExplicitValue = dbOption;
    return locator.ConnectionString();
  };
  s.readRegistry = [](const std::string& path) { return RegistryTools().GetValue(path); };
  s.tracer = std::move(tracer);
  s.clock = platform::MakeSystemClock();
  s.backupDatabase = [](const std::string& file, double now) {
    return dbtools::BackupSqliteDatabase(file, now);
  };
  return s;
}

}  // namespace linkfix
