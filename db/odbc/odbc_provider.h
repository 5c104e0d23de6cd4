#pragma once
// The "SQLOLEDB" and "MSDASQL" providers: server databases reached through unixODBC.

#include <memory>

#include "db/connection_string.h"
#include "db/provider.h"

namespace db::detail {

// Connects with `target.odbcString`; the provider reports `target.provider` as its name.
std::unique_ptr<Provider> OpenOdbc(const ConnectionTarget& target, ErrorSink& errors);

}  // namespace db::detail
