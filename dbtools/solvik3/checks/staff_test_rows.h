#pragma once
// Rows for the fixture databases of the staff, room and time-definition check tests.

#include <string>
#include <vector>

#include "runtime/variant.h"
#include "tools/dbgen/dbgen.h"

namespace solvik3::staff_test {

using runtime::Variant;

// n practitioners with ids 1..n and the names in `names` (or "Behandler 01", ...), plus one
// employee, who must never count as a practitioner.
inline void AddStaff(dbgen::Fixture& db, int n, const std::vector<std::string>& names = {}) {
  for (int i = 1; i <= n; ++i) {
    std::string name = i <= static_cast<int>(names.size())
                           ? names[static_cast<std::size_t>(i - 1)]
                           : (i < 10 ? "Behandler 0" : "Behandler ") + std::to_string(i);
    db.Insert("person", {{"id", i}, {"typ", 0}, {"Name", name}});
  }
  db.Insert("person", {{"id", 100}, {"typ", 1}, {"Name", "Frau Empfang"}});
}

inline void AddRooms(dbgen::Fixture& db, int m) {
  for (int i = 1; i <= m; ++i) db.Insert("raum", {{"id", i}});
}

struct Appointment {
  int nr = 0;
  Variant behandler = 0;
  int leistungsnr = 100;
  Variant zimmer = 0;
  Variant datum = 45000;  // 15.03.2023
  Variant leistungsname = "Kontrolle";
  Variant patientname = "Huber";
  Variant patientvorname = "Eva";
};

inline void AddAppointment(dbgen::Fixture& db, const Appointment& a) {
  db.Insert("termine", {{"nr", a.nr},
                        {"behandler", a.behandler},
                        {"leistungsnr", a.leistungsnr},
                        {"zimmer", a.zimmer},
                        {"datum", a.datum},
                        {"leistungsname", a.leistungsname},
                        {"patientname", a.patientname},
                        {"patientvorname", a.patientvorname},
                        {"von", 40},
                        {"bis", 44}});
}

// "nr:behandler:zimmer" of every appointment, ordered by nr and joined by ",".
inline std::string Appointments(dbgen::Fixture& db) {
  return db
      .Scalar("SELECT ifnull(group_concat(s, ','), '') FROM (SELECT nr || ':' || "
              "ifnull(behandler, 'NULL') || ':' || ifnull(zimmer, 'NULL') AS s FROM termine "
              "ORDER BY nr)")
      .ToString();
}

}  // namespace solvik3::staff_test
