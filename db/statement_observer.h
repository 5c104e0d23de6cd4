#pragma once
// Diagnostics hook: the engine time of every statement a connection runs, for benchmarks and
// service diagnostics. Product code does not register an observer; it costs nothing while none
// is registered.

#include <cstdint>
#include <functional>
#include <string_view>

namespace db {

class Connection;

// Called once per finished statement, on the thread that runs it, with the statement's text as
// the engine received it (after translation) and the engine's time for it in nanoseconds. For
// the file database this is SQLite's profile measure: the time from the statement's first step
// to its end or reset, which includes the caller's work between two steps of a statement that is
// read row by row. For an ODBC data source it is the time spent in the driver's calls that run
// the statement and fetch its rows (the server's work, the round trips and the driver's reading
// of the rows), reported when the statement's result is closed. The observer must not use the
// connection.
using StatementObserver = std::function<void(std::string_view sql, std::int64_t nanoseconds)>;

// Registers `observer` for the statements `cn` runs from now on, replacing an earlier one; an
// empty function removes it. Returns false when the connection is closed or its provider cannot
// report statements.
bool ObserveStatements(Connection& cn, StatementObserver observer);

}  // namespace db
