/*
 * The start sequence of Linkfix. SetupTracing creates the tracer, writes the version line and
 * registers the tracer with MsgBoxEx. Start then opens the database, checks its version against
 * kFirstCorrectableVersion and checks whether any assignments, and any with placeholders, exist.
 * It returns ShowWindow only when there is something to correct; every other result has already
 * shown its message. Exceptions are reported through ErrorInAt and ShowUnexpected, then mapped to
 * OpenFailed or Failed by the statement number reached.
 */
#include "dbtools/linkfix/startup.h"

#include "dbtools/common/msgbox_ex.h"
#include "dbtools/common/string_tools.h"
#include "dbtools/common/tracer.h"
#include "dbtools/linkfix/db_access.h"
#include "dbtools/linkfix/handler.h"
#include "platform/dialogs.h"
#include "runtime/variant.h"

#ifndef KALIVO_VERSION_MAJOR
// Without a build-supplied version, the trace start line reads "Version 0.0.0".
#define KALIVO_VERSION_MAJOR 0
#define KALIVO_VERSION_MINOR 0
#define KALIVO_VERSION_REVISION 0
#endif

namespace linkfix {

namespace {

using runtime::Variant;
using StringTools::FillPlaceholders;

// Used as the method name in trace lines and in error reports.
constexpr const char* kMainMethod = "modMain.main";
// Statement numbers of Start; an error before kLineVersion is one of opening the database.
constexpr std::int32_t kLineOpen = 20;
constexpr std::int32_t kLineVersion = 30;

}  // namespace

std::shared_ptr<Tracer> SetupTracing(const std::string& programFolder, const std::string& exeName,
                                     std::shared_ptr<const platform::Clock> clock) {
  auto tracer = std::make_shared<Tracer>(std::move(clock));
  // AddBackslash ensures the folder ends with a separator before the tracer uses it.
  tracer->Initialise(kTraceCategory, StringTools::AddBackslash(programFolder), exeName);
  tracer->Write(FillPlaceholders("ORV KALIVO Pelisto URL Korrektur, Version [*].[*].[*]",
                                 {Variant(std::int32_t{KALIVO_VERSION_MAJOR}),
                                  Variant(std::int32_t{KALIVO_VERSION_MINOR}),
                                  Variant(std::int32_t{KALIVO_VERSION_REVISION})}),
                0, "modMain.SetupTracing", 0);
  msgbox_ex::RegisterMsgBoxEx(tracer, "");
  return tracer;
}

StartResult Start(const LinkfixServices& s) {
  // Tracing is optional: with a null tracer, trace lines are dropped; otherwise they are written
  // at level 5.
  auto trace = [&](const std::string& text) {
    if (s.tracer) s.tracer->Write(text, 5, kMainMethod, 0);
  };
  std::int32_t line = 0;
  try {
    line = 10;
    clsKalivoDb db(s.locateDatabase, s.tracer);
    line = kLineOpen;
    db.OpenDB();
    line = kLineVersion;
    const std::int32_t version = db.GetDBVersion();
    const std::string versionText = db.DBVersionToString(version);
    // The checks run in this order: no assignments at all is reported before missing placeholders,
    // and only when both checks pass is the window shown.
    if (version >= kFirstCorrectableVersion) {
      line = 40;
      if (!db.HasQmAssignments()) {
        trace("No QM Assignments, aborting");
        msgbox_ex::MsgBoxEx(
            "Die aktuelle ORV KALIVO-Datenbank enthält keine Pelisto-Dokumentzuordnungen zu ORV "
            "KALIVO-Leistungen. Eine Korrektur ist daher nicht erforderlich.",
            platform::mbInformation);
        return StartResult::NoAssignments;
      }
      line = 50;
      if (!db.HasQmAssignmentsWithPlaceholders()) {
        trace("No QM Assignments with placeholders, aborting");
        msgbox_ex::MsgBoxEx(
            "Alle Pelisto-Dokumentzuordnungen liegen bereits im korrekten Format vor. Eine "
            "Korrektur "
            "ist daher nicht erforderlich.",
            platform::mbInformation);
        return StartResult::NoPlaceholders;
      }
      return StartResult::ShowWindow;
    }
    line = 60;
    trace(FillPlaceholders("actual DBVersion=[*] ('[*]'), aborting",
                           {Variant(version), Variant(versionText)}));
    msgbox_ex::MsgBoxEx(
        FillPlaceholders(
            "Die aktuelle ORV KALIVO-Datenbank hat eine Version '[*]'. Dieses Utility kann "
            "jedoch nur für Datenbanken ab Version 33 (KV 4.0, 10/2008) eingesetzt werden.",
            {Variant(versionText)}),
        platform::mbExclamation);
    return StartResult::VersionTooOld;
  } catch (...) {
    // Only errMarkHandled is passed, not errReraise.
    ErrorInAt(line, kMainMethod, {}, errmgr::errMarkHandled);
    ShowUnexpected(kMainMethod);
    // An error at statement 10 (building the database object) or 20 (opening it) gives OpenFailed;
    // from 30 on, such as reading the version, it gives Failed.
    return line <= kLineOpen ? StartResult::OpenFailed : StartResult::Failed;
  }
}

}  // namespace linkfix
