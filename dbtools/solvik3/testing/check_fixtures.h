#pragma once
// Fixture rows, fixtures and error capture shared by the tests of several checks. Each group
// lives in its own namespace; a test file takes what it needs with using-declarations.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dbtools/common/errmgr.h"
#include "dbtools/solvik3/schema_reference.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/app_error.h"
#include "runtime/variant.h"
#include "tools/dbgen/dbgen.h"

namespace solvik3::testing {

// What became of an error that a check let out.
struct CaughtError {
  bool thrown = false;
  std::int32_t number = 0;
  bool recorded = false;  // the error manager holds it as its current error
  std::string report;     // the error manager's report text
};

inline CaughtError CatchAppError(const std::function<void()>& action) {
  errmgr::ClearError();
  errmgr::ClearCurrentError();
  CaughtError out;
  try {
    action();
  } catch (const runtime::AppError& e) {
    out.thrown = true;
    out.number = e.number;
    out.recorded = errmgr::Err().number != 0;
    out.report = errmgr::ErrorReport();
  }
  errmgr::ClearError();
  errmgr::ClearCurrentError();
  return out;
}

}  // namespace solvik3::testing

// ---- appointments ------------------------------------------------------------------------

namespace solvik3::appointment_test {

using runtime::Variant;
using testing::CheckHarness;

inline constexpr std::int32_t kToday = 45366;  // 15.03.2024, the harness's default today

// A complete, plausible appointment on 15.03.2024 in room 0 from 40 to 50 for internal patient 1
// (patientnr 11), with the given columns replaced.
inline void AddAppointment(dbgen::Fixture& db, const dbgen::Fixture::Row& changes) {
  dbgen::Fixture::Row row{{"nr", 1},
                          {"datum", kToday},
                          {"leistungsnr", 100},
                          {"leistungsname", "Kontrolle"},
                          {"behandler", 0},
                          {"zimmer", 0},
                          {"patientnr", 11},
                          {"patientname", "Muster"},
                          {"patientvorname", "Anna"},
                          {"von", 40},
                          {"bis", 50},
                          {"typ", 0},
                          {"gruppe", 0},
                          {"anzahltermine", 1},
                          {"struktur", "x"},
                          {"prio1", 0},
                          {"prio2", 0},
                          {"prio3", 0},
                          {"status", "o"},
                          {"komm", ""}};
  for (const auto& [column, value] : changes) {
    bool replaced = false;
    for (auto& entry : row) {
      if (entry.first == column) {
        entry.second = value;
        replaced = true;
      }
    }
    if (!replaced) row.emplace_back(column, value);
  }
  db.Insert("termine", row);
}

// Error capture is shared by all check tests.
using testing::CatchAppError;
using testing::CaughtError;

// The number of appointments (termine rows) matching `where`.
inline std::int64_t Count(CheckHarness& h, const std::string& where) {
  return h.db().Scalar("SELECT COUNT(*) FROM termine WHERE " + where).ToLongLong();
}

// An internal patient; appointments refer to it by 10 * patientnr + 1.
inline void AddPatient(CheckHarness& h, std::int32_t patientnr, std::int32_t nr,
                       const Variant& name) {
  h.db().Insert("patient",
                {{"patientnr", patientnr}, {"nr", nr}, {"Name", name}, {"vorname", "Anna"}});
}

}  // namespace solvik3::appointment_test

// ---- staff, rooms and time definitions --------------------------------------------------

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
      .Scalar(
          "SELECT ifnull(group_concat(s, ','), '') FROM (SELECT nr || ':' || "
          "ifnull(behandler, 'NULL') || ':' || ifnull(zimmer, 'NULL') AS s FROM termine "
          "ORDER BY nr)")
      .ToString();
}

}  // namespace solvik3::staff_test

// ---- day entries (holidays, absences) ---------------------------------------------------

namespace solvik3::day_entry_test {

using testing::CheckHarness;

inline constexpr std::int32_t kDay = 45366;  // 15.03.2024

inline void AddDayEntry(CheckHarness& h, std::int32_t nr, std::int32_t leistungsnr,
                        std::int32_t behandler, std::int32_t datum = kDay) {
  h.db().Insert("termine", {{"nr", nr},
                            {"datum", datum},
                            {"leistungsnr", leistungsnr},
                            {"behandler", behandler},
                            {"von", 0},
                            {"bis", 10}});
}

inline bool Exists(CheckHarness& h, std::int32_t nr) {
  return h.db().Scalar("SELECT COUNT(*) FROM termine WHERE nr=" + std::to_string(nr)).ToLongLong() >
         0;
}

}  // namespace solvik3::day_entry_test

// ---- time recording ---------------------------------------------------------------------

namespace solvik3::stafftime_test {

using runtime::Variant;
using testing::CheckHarness;

// The time-recording tables with the column that names the person.
inline const std::vector<std::pair<std::string, std::string>> kPersonTables = {
    {"bdeperson", "id"},      {"bdeabschluss", "fkperson"}, {"bdebuchung", "id"},
    {"bdebskalender", "pid"}, {"bdejournal", "pid"},        {"bdetransaction", "pid"},
};

inline void AddStaff(CheckHarness& h, std::int32_t id) {
  h.db().Insert("person", {{"id", id}, {"typ", 1}, {"kuerzel", "P" + std::to_string(id)}});
}

inline void AddBdePerson(CheckHarness& h, std::int32_t id, Variant abschlussjm) {
  h.db().Insert("bdeperson", {{"id", id}, {"abschlussjm", std::move(abschlussjm)}});
}

inline void AddClosings(CheckHarness& h, std::int32_t person,
                        const std::vector<std::int32_t>& months) {
  for (std::int32_t ym : months) {
    h.db().Insert("bdeabschluss", {{"fkperson", person}, {"jahrmonat", ym}});
  }
}

// One row in every time-recording table of the person (closings and bookings included).
inline void AddTimeRecordingRows(CheckHarness& h, std::int32_t id, bool withTransactions = true) {
  AddBdePerson(h, id, 200601);
  AddClosings(h, id, {200601});
  h.db().Insert("bdebuchung", {{"id", id},
                               {"bdatum", 38718},
                               {"bzeit", 480},
                               {"btyp", 1},
                               {"idtype", 0},
                               {"kommentar", "Dienstbeginn"}});
  h.db().Insert("bdebskalender", {{"pid", id}});
  h.db().Insert("bdejournal", {{"pid", id}});
  if (withTransactions) h.db().Insert("bdetransaction", {{"pid", id}});
}

inline std::int64_t RowsOf(CheckHarness& h, const std::string& table, const std::string& column,
                           std::int32_t id) {
  return h.db()
      .Scalar("SELECT COUNT(*) FROM " + table + " WHERE " + column + "=" + std::to_string(id))
      .ToLongLong();
}

}  // namespace solvik3::stafftime_test

// ---- schema reference -------------------------------------------------------------------

namespace solvik3::schema_test {

// A small table of our own next to the scheduling tables, so that each case can change one
// property of it against the reference.
inline constexpr const char* kProbeTable =
    "CREATE TABLE probe (id LONG NOT NULL, name TEXT(20) NOT NULL, kurz SHORT, lang LONG, "
    "wert DOUBLE, notiz MEMO NOT NULL)";

// A scheduling database with the probe table and its schema reference beside it.
struct ProbeDatabase {
  ProbeDatabase() {
    refPath = (h.Folder() / "Solvik3.refdb").string();
    h.env().referenceDbPath = refPath;
    h.db().Exec(kProbeTable);
    h.db().Exec("CREATE INDEX probe_name ON probe(name)");
  }

  // Writes the reference of the current database for its version.
  void BuildReference() {
    CreateReferenceDbIfMissing(refPath);
    clsCreateStructInfo builder(refPath);
    builder.OpenConfigDB();
    builder.OpenKalivoDB(h.env().cn);
    std::int32_t v = 0;
    builder.GetKalivoDbBaseData(v);
    builder.BuildTableInfo();
    builder.BuildIndexInfo();
  }

  void ReplaceProbe(const std::string& ddl) {
    h.db().Exec("DROP TABLE probe");
    h.db().Exec(ddl);
  }

  testing::CheckHarness h{35};
  std::string refPath;
};

class StructureTest : public ::testing::Test {
 protected:
  void BuildReference() { p_.BuildReference(); }
  void ReplaceProbe(const std::string& ddl) { p_.ReplaceProbe(ddl); }

  ProbeDatabase p_;
  testing::CheckHarness& h_ = p_.h;
  const std::string& refPath_ = p_.refPath;
};

}  // namespace solvik3::schema_test
