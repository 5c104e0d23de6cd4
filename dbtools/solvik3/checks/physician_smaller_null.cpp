/*
 * Lists appointments whose practitioner index is negative. TheTest returns trSevere when any exist
 * and trOk otherwise, and RunTest only forwards to it. Each row goes through staff::ListRows as
 * one line with number, service, date and its text form, index, and the patient's first and last
 * name. Errors go to PassOn with the procedure name.
 */
#include "dbtools/solvik3/checks/physician_smaller_null.h"

#include <string>

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/staff_common.h"
#include "dbtools/solvik3/environment.h"

namespace solvik3 {

using runtime::Variant;
using StringTools::FillPlaceholders;
using StringTools::NzValue;

std::string clsTestPhysicianSmallerNull::Name() const { return "Behandlerindex < 0 "; }

std::string clsTestPhysicianSmallerNull::Description() const {
  return "Testet, ob in der DB Behandlerindexe/Verweise vorkommen, die < 0 sind. Dies kann zu "
         "Programmfehlern, speziell Fehler 9 ('Index außerhalb des gültigen Bereichs') führen.";
}

bool clsTestPhysicianSmallerNull::UsableForDBVersion(std::int32_t nDBVersion) const {
  return IsAppointmentSchemaVersion(nDBVersion);
}

std::int32_t clsTestPhysicianSmallerNull::RunTest() { return TheTest(); }

std::int32_t clsTestPhysicianSmallerNull::TheTest() {
  try {
    const std::int64_t found = staff::ListRows(
        *env_, "SELECT * FROM termine WHERE behandler<0", [](const db::Recordset& rs) {
          const Variant& datum = rs["datum"];
          // A row without a day is listed all the same, with no date after "datumstr=".
          const Variant datumstr = datum.IsNull() ? Variant("") : staff::DateOfDay(datum, 0);
          // Every NULL column prints as empty text. A patient without names therefore gives
          // patient=' ', with only the separating space between the quotes.
          return FillPlaceholders(
              "nr=[*];leistungsnr=[*];leistungsname='[*]';datum=[*];datumstr=[*];behandler=[*];"
              "patient='[*] [*]'",
              {NzValue(rs["nr"], ""), NzValue(rs["leistungsnr"], ""),
               NzValue(rs["leistungsname"], ""), NzValue(datum, ""), datumstr,
               NzValue(rs["behandler"], ""), NzValue(rs["patientvorname"], ""),
               NzValue(rs["patientname"], "")});
        });
    // A single negative row already makes the result trSevere.
    return found == 0 ? trOk : trSevere;
  } catch (...) {
    PassOn("clsTestPhysicianSmallerNull.TheTest");
  }
}

}  // namespace solvik3
