#pragma once
// modMain: the start of Linkfix. SetupTracing opens the trace; Start reads the database version
// and decides between a message and the window.

#include <memory>
#include <string>

#include "dbtools/linkfix/services.h"

namespace platform {
class Clock;
}

namespace linkfix {

inline constexpr const char* kTraceCategory = "KVDBUTIL";

// Creates the tracer with the category "KVDBUTIL" in `programFolder` under `exeName`, writes the
// start line with the program version and registers the tracer with MsgBoxEx (error reports of
// message boxes go to the trace). `clock` null is the system clock.
std::shared_ptr<Tracer> SetupTracing(const std::string& programFolder, const std::string& exeName,
                                     std::shared_ptr<const platform::Clock> clock = nullptr);

enum class StartResult {
  ShowWindow,      // links with the placeholder exist: the window is to be shown
  NoAssignments,   // treatqm is empty; the message was shown
  NoPlaceholders,  // no link holds the placeholder; the message was shown
  VersionTooOld,   // below version 33; the warning was shown
  OpenFailed,      // the database could not be opened; the error was shown
  Failed,          // another error; it was shown
};

// The start routine after SetupTracing: opens the database, reads its version and, from version
// 33 on, whether there is anything to correct. Shows its messages and errors through MsgBoxEx.
StartResult Start(const LinkfixServices& services);

}  // namespace linkfix
