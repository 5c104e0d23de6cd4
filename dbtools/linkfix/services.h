#pragma once
// What the start routine and the window of Linkfix reach outside themselves. The program takes
// MakeProgramServices(); tests set single members.

#include <functional>
#include <memory>
#include <string>

#include "db/connection_target.h"

class Tracer;

namespace platform {
class Clock;
}

namespace linkfix {

struct LinkfixServices {
  // DbLocator with its first property True: the database; raises when none is set.
  std::function<db::ConnectionTarget()> locateDatabase;
  // RegistryTools.GetValue: a registry value by its full path, "" when missing.
  std::function<std::string(const std::string& fullValuePath)> readRegistry;
  std::shared_ptr<Tracer> tracer;  // may be null (no tracing)
  std::shared_ptr<const platform::Clock> clock;
  // Copies the database file beside itself before the correction; returns the copy's path.
  // Throws when no copy can be made.
  std::function<std::string(const std::string& dbFile, double nowSerial)> backupDatabase;
  // The folder for the undo file of a server database, of which no copy can be made: the
  // folder of the trace file (the program's report). Empty = the current folder.
  std::function<std::string()> undoFolder;
};

// The program's services: DbLocator with `dbOption` (--db) before its own sources, the
// registry of this machine, the system clock, the backup copy of the database tools, the undo
// file beside the trace file (beside the program when tracing is off).
LinkfixServices MakeProgramServices(const std::string& dbOption, std::shared_ptr<Tracer> tracer);

}  // namespace linkfix
