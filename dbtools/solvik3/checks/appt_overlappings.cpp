#include "dbtools/solvik3/checks/appt_overlappings.h"

#include <array>
#include <optional>
#include <vector>

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/appointment_common.h"
#include "dbtools/solvik3/checks/server_queries.h"
#include "dbtools/solvik3/environment.h"
#include "runtime/app_error.h"

namespace solvik3 {

using runtime::Variant;
using StringTools::FillPlaceholders;
using StringTools::NzText;

namespace {

// Time positions of one day, 0 to 300 inclusive.
constexpr std::int32_t kLastPosition = 300;

// One line of the listing.
std::string Entry(std::int32_t nr, std::int32_t datum, std::int32_t zimmer, std::int32_t von,
                  std::int32_t bis, const Variant& patientvorname, const Variant& patientname,
                  std::int32_t partner) {
  return FillPlaceholders(
      "         nr=[*]; datum=[*] ([*]) zimmer=[*], von=[*], bis=[*]; '[*] [*]' "
      "überlappung mit TerminNr [*]",
      {nr, datum, appointment::DateOfDay(datum), zimmer, von, bis, NzText(patientvorname),
       NzText(patientname), partner});
}

}  // namespace

std::string clsTestApptOverlappings::Name() const { return "Terminüberlappungen im selben Raum"; }

std::string clsTestApptOverlappings::Description() const {
  return "Testet auf zeitlich überlappende Termine im selben Raum. "
         "Solche Termine überlagern sich in allen Termindarstellungen, "
         "der untenliegende Termin verschwindet dabei scheinbar spurlos. "
         "Schwere Seiteneffekte an diversen Stellen sind ebenfalls möglich.";
}

bool clsTestApptOverlappings::UsableForDBVersion(std::int32_t nDBVersion) const {
  return IsAppointmentSchemaVersion(nDBVersion);
}

// No error handler of its own: an error reaches the caller unrecorded.
std::int32_t clsTestApptOverlappings::RunTest() {
  std::int64_t count = 0;
  std::string listing;
  // A server finds the overlaps itself; only a row that stops the walk sends it there.
  std::optional<std::vector<server::Overlap>> onServer;
  if (server::IsPostgres(*env_->cn)) onServer = server::Overlaps(*env_->cn);
  if (onServer) {
    for (const server::Overlap& o : *onServer) {
      ++count;
      listing += kLineBreak;
      listing +=
          Entry(o.nr, o.datum, o.zimmer, o.von, o.bis, o.patientvorname, o.patientname, o.partner);
    }
  } else {
    count = Walk(listing);
  }
  if (count == 0) return trOk;
  env_->Log(FillPlaceholders("[*] Terminüberlappung(en) gefunden.", {count}));
  env_->Log(listing);
  return trSevere;
}

// The walk over every appointment; the number of overlaps, their lines added to `listing`.
std::int64_t clsTestApptOverlappings::Walk(std::string& listing) {
  // Occupancy of one day and room: the appointment number per position, below 1 = free.
  std::array<std::int32_t, kLastPosition + 1> grid{};
  std::int32_t day = -1;
  std::int32_t room = -1;
  std::int64_t count = 0;

  // Read once, forward: only the occupancy of the current day and room is kept.
  auto rs = env_->cn->OpenForwardOnly(
      "SELECT nr,datum,zimmer,von,bis,patientname,patientvorname "
      "FROM termine "
      "WHERE leistungsnr<90000 "
      "ORDER BY datum,zimmer,von");
  // The fields are looked up once; each shows the value of the current row.
  const db::Field& fNr = rs->Fields("nr");
  const db::Field& fDatum = rs->Fields("datum");
  const db::Field& fZimmer = rs->Fields("zimmer");
  const db::Field& fVon = rs->Fields("von");
  const db::Field& fBis = rs->Fields("bis");
  const db::Field& fPatientname = rs->Fields("patientname");
  const db::Field& fPatientvorname = rs->Fields("patientvorname");
  for ([[maybe_unused]] db::Recordset& row : Rows(rs)) {
    const std::int32_t datum = fDatum.Value().ToLong();
    const std::int32_t zimmer = fZimmer.Value().ToLong();
    if (datum != day || zimmer != room) {
      day = datum;
      room = zimmer;
      grid.fill(0);
    }
    const std::int32_t nr = fNr.Value().ToLong();
    const std::int32_t von = fVon.Value().ToLong();
    const std::int32_t bis = fBis.Value().ToLong();
    if (von < 0 || von > kLastPosition || bis < 0 || bis > kLastPosition) {
      throw runtime::AppError(runtime::kErrSubscript);
    }

    // The partner reported is the owner of the last occupied position of the range.
    std::int32_t partner = 0;
    for (std::int32_t p = von; p <= bis; ++p) {
      auto& cell = grid[static_cast<std::size_t>(p)];
      if (cell < 1) {
        cell = nr;
      } else {
        partner = cell;
      }
    }
    if (partner == 0) continue;

    ++count;
    listing += kLineBreak;
    listing +=
        Entry(nr, datum, zimmer, von, bis, fPatientvorname.Value(), fPatientname.Value(), partner);
  }
  return count;
}

}  // namespace solvik3
