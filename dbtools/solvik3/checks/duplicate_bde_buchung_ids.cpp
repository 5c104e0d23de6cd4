#include "dbtools/solvik3/checks/duplicate_bde_buchung_ids.h"

#include <string>
#include <vector>

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/environment.h"

namespace solvik3 {
namespace {

// The six values that all rows of one duplicate group share.
struct BookingGroup {
  runtime::Variant id, bdatum, bzeit, btyp, idtype, kommentar;
};

}  // namespace

std::string clsTestDuplicateBDEBuchungIDs::Name() const {
  return "Doppelte BDEBuchung-ID's/Schlüsselverletzung";
}

std::string clsTestDuplicateBDEBuchungIDs::Description() const {
  return "Durch Reparaturen mit AAR/Kernel Recovery können die Schlüssel und "
         "Indizes gelöscht werden. Nachfolgende Buchungen führen dann evtl. zu duplizierten "
         "BDEBuchung-ID's. Nach Reparatur unbedingt erneuten Test durchführen!";
}

bool clsTestDuplicateBDEBuchungIDs::UsableForDBVersion(std::int32_t nDBVersion) const {
  return IsAppointmentSchemaVersion(nDBVersion);
}

std::string clsTestDuplicateBDEBuchungIDs::GetRepairQuestionPrompt() const {
  return "Die Reparatur ist EXTREM KRITISCH. Sämtliche duplizierten BDEBuchung-ID's werden "
         "gelöscht. ";
}

std::int32_t clsTestDuplicateBDEBuchungIDs::TheTest(bool blRepair) {
  try {
    std::vector<BookingGroup> groups;
    std::string listing;
    auto rs = env_->cn->OpenRecordset(
        "SELECT id, bdatum, bzeit, btyp, idtype, kommentar FROM bdebuchung GROUP BY id, bdatum, "
        "bzeit, btyp, idtype, kommentar HAVING COUNT (*) > 1",
        db::CursorType::Static, db::LockType::ReadOnly);
    for (const db::Recordset& row : Rows(rs)) {
      groups.push_back(
          {row["id"], row["bdatum"], row["bzeit"], row["btyp"], row["idtype"], row["kommentar"]});
      const BookingGroup& g = groups.back();
      const runtime::Variant zero(0);
      listing += "         ";
      listing += StringTools::FillPlaceholders(
          "id=[*];bdatum=[*];bzeit=[*];btyp=[*];kommentar=[*];idtype=[*]",
          {g.id, StringTools::NzValue(g.bdatum, zero), StringTools::NzValue(g.bzeit, zero),
           StringTools::NzValue(g.btyp, zero), StringTools::NzValue(g.kommentar, zero),
           StringTools::NzValue(g.idtype, zero)});
      listing += kLineBreak;
    }

    if (blRepair) {
      // Every value is bound, so a comment with an apostrophe cannot break the statement, and
      // the day restricts the deletion to the group's own rows: an equal booking of another
      // day stays. A NULL in a group compares unequal and leaves the group's rows alone.
      for (const BookingGroup& g : groups) {
        if (env_->DoEvents) env_->DoEvents();
        env_->cn->Execute(
            "DELETE FROM BDEBuchung WHERE id=? AND bzeit=? AND btyp=? AND kommentar=? AND "
            "idtype=? AND bdatum=?",
            {g.id, g.bzeit, g.btyp, g.kommentar, g.idtype, g.bdatum});
      }
      return trOk;
    }
    if (groups.empty()) return trOk;
    env_->Log(std::to_string(groups.size()) + " doppelte ID's in BDEBuchung gefunden");
    env_->Log(listing);
    return trSevere;
  } catch (...) {
    PassOn("clsTestDuplicateBDEBuchungIDs.TheTest");
  }
}

}  // namespace solvik3
