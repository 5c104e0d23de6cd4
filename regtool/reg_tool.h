#pragma once
// kalivo-reg: the command line through which service partners read and change the KALIVO
// registry while programs run, in the manner of the Windows "reg" tool. Every change goes
// through platform::Registry, so it takes the hive lock and replaces the file atomically like
// any program does.
//
//   query  KEY [/v NAME | /ve]
//   add    KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]
//   delete KEY [/v NAME | /ve] [/f]
//   export KEY FILE [/y]
//   import FILE
//
// Results go to `out`, messages of failures to `err`; questions (overwrite, delete) are written
// to `out` and answered by one line of `in`. Returns the exit status: 0 done, 1 failed,
// refused by the user or wrong command line.

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace regtool {

int RunRegTool(const std::vector<std::string>& args, const platform::Registry& registry,
               std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace regtool
