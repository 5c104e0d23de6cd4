// Seeds exactly one finding for each check of the database tool that looks at data or column
// properties, into a practice that generate.cpp made clean. Each fault is small, names itself
// in the data where it can (comments, names) and is placed so that no other check sees it.
//
// Check class                     Seeded fault
// ------------------------------  --------------------------------------------------------------
// clsTestStructure                raum.bezeichnung allows Null (clean: NOT NULL): the comparison
//                                 with the reference gives "Feld BEZEICHNUNG unerwartet NULLable"
// clsTestNullable                 the same column, and the room "Labor" holds Null there
// clsTestDoublePerformanceTime    a second leistungzeit row for service 2 and practitioner 0
// clsTestPhysicianSmallerNull     an appointment with behandler -1
// clsTestPhysicianBiggerMax       an appointment with behandler = number of practitioners
// clsTestPhysicianBiggerMaxPrio2  a prio2 row with beh_idx = number of practitioners (from 29)
// clsTestPhysicianBiggerMaxTT     a leistungzeit row of service 6 for practitioner index n
// clsTestInvalidRooms             an appointment in room index = number of rooms
// clsTestApptOutOfRange           an appointment from 20:00 (one step after the frame time)
// clsTestApptOverlappings         two appointments in room 0 of which the later overlaps
// clsTestAssistantWrong           service 13 with assistent = number of practitioners + 1
// clsTestHolidays                 a second day entry (K) of practitioner 0 on a day that has one
// clsTestOrphanHolidays           an employee holiday (600000) of a deleted employee
// clsTestPhysicianTimetables      a zeitdef row (typ 0) with beh_idx = number of practitioners
// clsTestBrokenChains             up to version 40 a kette row using the unknown service 999;
//                                 above 40 a chain in chainlink with positions 1, 2, 4
// clsTestAppointmentHistory       an appointment 180 years after today (a mistyped year)
// clsTestPatientMinusTen          the legacy patient row with patientnr -10
// clsTestWrongPatient             an appointment carrying the surname of another patient
// clsTestOrphanedAppointment      an appointment of a patient number that does not exist
// clsTestFixedChar                an appointment whose patientname is padded with blanks to the
//                                 full column size
// clsTestAllowZeroLength          person.kuerzel with Allow Zero Length False
// clsTestWrongSeeds               the counter of patient three below its highest nr
// clsTestDuplicateApptNrs         an appointment that reuses the nr of an existing appointment
// clsTestDuplicateJournalIDs      a journal row that reuses an existing id
// clsTestDuplicateBDEBuchungIDs   a booking present twice in all six compared columns
// clsTestStrangeAppts             an appointment with typ Null
// clsTestStafftimeOrphans         a bdeperson row of the deleted employee
// clsTestStafftimeClosings        one month taken out of an employee's closings (a gap)
// clsTestWrongStatus              a waiting appointment (status "w") with the comment "OK"
//
// clsTestReportGeneral only reports; it has no finding of its own.
//
// For the link-correction tool, from version 33 on (not findings of any check): a document link
// holding the server placeholder twice, and one holding it in lower case, which is no
// placeholder and must stay as it is.
//
// The appointments lie on the first Saturday after today, when the practice is closed, so that
// they share no room and time with the generated calendar.

#include <string>

#include "runtime/app_error.h"
#include "runtime/day_number.h"
#include "tools/dbgen/dbgen.h"
#include "tools/dbgen/model.h"
#include "tools/dbgen/schema.h"
#include "tools/dbgen/sqlite_db.h"

namespace dbgen::detail {

namespace {

constexpr std::int32_t kFaultSize = 4;  // time positions of a fault appointment (20 minutes)
constexpr std::int32_t kUnknownService = 999;
constexpr std::int32_t kPatientNameSize = 50;  // declared size of termine.patientname

struct Appointment {
  std::int32_t nr = 0;
  std::int32_t datum = 0;
  std::int32_t von = 0;
  std::int32_t behandler = 0;
  std::int32_t zimmer = 0;
  runtime::Variant typ = std::int32_t{0};
  std::int32_t patientnr = 0;
  std::string patientname;
  std::string patientvorname;
  std::string status;
  std::string komm;
};

class Seeder {
 public:
  Seeder(Database& db, Practice& p) : db_(db), p_(p) {
    const int weekday = Weekday(p.today);
    saturday_ = p.today + (weekday == 5 ? 7 : (5 - weekday + 7) % 7);
    Statement patient(db_, "SELECT patientnr, Name, vorname FROM patient ORDER BY nr LIMIT 2");
    for (int i = 0; i < 2 && patient.Step(); ++i) {
      patients_[i] = {static_cast<std::int32_t>(patient.Int(0)), patient.Text(1), patient.Text(2)};
    }
    deletedEmployee_ = static_cast<std::int32_t>(db_.ScalarInt("SELECT MAX(id) FROM person")) + 1;
  }

  std::int32_t Run() {
    std::int32_t n = 0;
    n += Nullable();  // serves clsTestStructure and clsTestNullable
    n += Appointments();
    n += DoublePerformanceTime();
    n += Staff();
    n += Holidays();
    n += Chains();
    n += Patients();
    n += Journal();
    n += TimeRecording();
    n += ColumnProperties();
    QualityLinks();
    return n;
  }

 private:
  struct PatientRow {
    std::int32_t patientnr = 0;
    std::string name;
    std::string vorname;
  };

  // A plain appointment of patient `which` (0 or 1) for practitioner 0 in room 0 on the fault
  // Saturday, `von` chosen by the caller.
  Appointment Plain(int which, std::int32_t von) {
    Appointment a;
    a.nr = static_cast<std::int32_t>(p_.nextNr++);
    a.datum = saturday_;
    a.von = von;
    a.patientnr = PatientRef(patients_[which].patientnr);
    a.patientname = patients_[which].name;
    a.patientvorname = patients_[which].vorname;
    a.status = "";
    return a;
  }

  void Insert(const Appointment& a) {
    Statement st(
        db_,
        "INSERT INTO termine (nr, datum, von, bis, behandler, zimmer, leistungsnr, "
        "leistungsname, patientnr, patientname, patientvorname, status, komm, typ, gruppe, "
        "anzahltermine, struktur, prio1, prio2, prio3, tknr, tkvor, tknach) VALUES (?1, ?2, "
        "?3, ?4, ?5, ?6, 2, 'Kontrolluntersuchung', ?7, ?8, ?9, ?10, ?11, ?12, 0, 1, 'BBBB', "
        "1, 0, 0, NULL, 0, 0)");
    st.Run(a.nr, a.datum, a.von, a.von + kFaultSize - 1, a.behandler, a.zimmer, a.patientnr,
           a.patientname, a.patientvorname, a.status, a.komm, a.typ);
  }

  std::int32_t Nullable() {
    db_.Exec("UPDATE raum SET bezeichnung = NULL WHERE bezeichnung = 'Labor'");
    return 2;
  }

  std::int32_t Appointments() {
    std::int32_t von = 96;
    auto next = [&von]() {
      const std::int32_t at = von;
      von += kFaultSize + 2;
      return at;
    };

    // clsTestApptOverlappings: the second starts before the first has ended.
    const Appointment first = Plain(0, next());
    Insert(first);
    Appointment overlapping = Plain(1, first.von + 2);
    overlapping.komm = "Doppelt vergeben";
    Insert(overlapping);
    von = overlapping.von + kFaultSize + 2;

    // clsTestDuplicateApptNrs: reuses the number of an appointment outside any chain, or of a
    // new one when the calendar is empty.
    Appointment duplicate = Plain(0, next());
    const std::int64_t used = db_.ScalarInt(
        "SELECT MIN(nr) FROM termine WHERE leistungsnr < 90000 AND tknr IS NULL AND datum < " +
            std::to_string(saturday_),
        -1);
    if (used > 0) {
      duplicate.nr = static_cast<std::int32_t>(used);
    } else {
      Appointment original = Plain(1, next());
      Insert(original);
      duplicate.nr = original.nr;
    }
    Insert(duplicate);

    Appointment strange = Plain(0, next());  // clsTestStrangeAppts
    strange.typ = runtime::Variant::Null();
    Insert(strange);

    Appointment bigger = Plain(1, next());  // clsTestPhysicianBiggerMax
    bigger.behandler = p_.practitioners;
    Insert(bigger);

    Appointment negative = Plain(0, next());  // clsTestPhysicianSmallerNull
    negative.behandler = -1;
    Insert(negative);

    Appointment waiting = Plain(1, next());  // clsTestWrongStatus
    waiting.status = "w";
    waiting.komm = "OK";
    Insert(waiting);

    Appointment renamed = Plain(0, next());  // clsTestWrongPatient
    renamed.patientname =
        patients_[1].name != patients_[0].name ? patients_[1].name : patients_[0].name + "-Weber";
    renamed.komm = "Patient verwechselt";
    Insert(renamed);

    Appointment orphan = Plain(0, next());  // clsTestOrphanedAppointment
    orphan.patientnr = PatientRef(kFirstPatientNr + p_.patients + 500);
    orphan.patientname = "Gelöscht";
    orphan.patientvorname = "Patient";
    Insert(orphan);

    Appointment padded = Plain(0, next());  // clsTestFixedChar
    padded.patientnr = 0;
    padded.patientname = "Leerstellen";
    padded.patientname.append(kPatientNameSize - padded.patientname.size(), ' ');
    padded.patientvorname = "Fest";
    Insert(padded);

    Appointment late = Plain(1, kFrameEnd + 1);  // clsTestApptOutOfRange
    Insert(late);

    Appointment elsewhere = Plain(0, 96);  // clsTestInvalidRooms
    elsewhere.zimmer = p_.rooms;
    Insert(elsewhere);

    Appointment future = Plain(1, 96);  // clsTestAppointmentHistory
    const runtime::CivilDate today = runtime::DateFromDayNumber(p_.today);
    future.datum = runtime::DayNumberFromDate(today.year + 180, 3, 15);
    Insert(future);
    return 12;
  }

  std::int32_t DoublePerformanceTime() {
    db_.Exec(
        "INSERT INTO leistungzeit SELECT * FROM leistungzeit WHERE leistung = 2 AND "
        "behandler = 0");
    return 1;
  }

  std::int32_t Staff() {
    const std::int32_t n = p_.practitioners;
    std::int32_t count = 0;
    Statement(db_,
              "INSERT INTO leistungzeit (leistung, behandler, dauer, struktur) "
              "VALUES (6, ?1, 10, 'AB')")
        .Run(n);
    ++count;
    if (p_.version >= 29) {
      Statement(db_, "INSERT INTO prio2 (beh_idx, prios) VALUES (?1, '2;3')").Run(n);
      ++count;
    }
    Statement(db_,
              "INSERT INTO zeitdef (beh_idx, typ, zgrp, wt, von, bis) "
              "VALUES (?1, 0, 0, 2, 96, 143)")
        .Run(n);
    ++count;
    Statement(db_, "UPDATE leistung SET assistent = ?1 WHERE leistungsnr = 13").Run(n + 1);
    ++count;
    return count;
  }

  void DayEntry(std::int32_t day, std::int32_t code, const char* name, std::int32_t who) {
    Statement(db_,
              "INSERT INTO termine (nr, datum, von, bis, behandler, zimmer, leistungsnr, "
              "leistungsname, patientnr, patientname, patientvorname, status, komm, typ, "
              "gruppe, anzahltermine, struktur, prio1, prio2, prio3, tknr, tkvor, tknach) "
              "VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6, ?7, 0, '', '', '', '', 0, 0, 1, '', 0, 0, "
              "0, NULL, 0, 0)")
        .Run(static_cast<std::int32_t>(p_.nextNr++), day, kFrameStart, kFrameEnd, who, code, name);
  }

  std::int32_t Holidays() {
    // clsTestHolidays: practitioner 0 gets a second entry on a day that already has one.
    std::int64_t day = db_.ScalarInt(
        "SELECT MIN(datum) FROM termine WHERE behandler = 0 AND leistungsnr IN "
        "(100000,100002,100003)",
        -1);
    if (day < 0) {
      day = saturday_;
      DayEntry(saturday_, kDayHoliday, "Urlaub", 0);
    }
    DayEntry(static_cast<std::int32_t>(day), kDayAbsentK, "Krank", 0);
    // clsTestOrphanHolidays: the holiday of an employee whose person row is gone.
    DayEntry(saturday_ + 2, kStaffHoliday, "Urlaub", deletedEmployee_);
    return 2;
  }

  std::int32_t Chains() {
    Statement chain(db_,
                    "INSERT INTO kette (kettenname, k1, k2, k3, k4, k5, k6, k7, k8, k9, k10, "
                    "k11, k12, k13, k14, k15, k16, k17, k18, k19, k20) VALUES (?1, ?2, ?3, ?4, "
                    "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)");
    if (p_.version <= 40) {
      chain.Run("Reisemedizin", 20, kUnknownService, 6);
      return 1;
    }
    chain.Run("Reisemedizin", 0, 0, 0);
    const std::int32_t id = static_cast<std::int32_t>(db_.ScalarInt("SELECT MAX(id) FROM kette"));
    Statement link(
        db_, "INSERT INTO chainlink (fkChain, LinkPosition, fktreatment) VALUES (?1, ?2, ?3)");
    link.Run(id, 1, 20);
    link.Run(id, 2, 6);
    link.Run(id, 4, 15);
    return 1;
  }

  std::int32_t Patients() {
    Statement(db_,
              "INSERT INTO patient (patientnr, Name, vorname, geburtsdatum) "
              "VALUES (-10, 'Mustermann', 'Max', NULL)")
        .Run();
    return 1;
  }

  std::int32_t Journal() {
    std::int64_t id = db_.ScalarInt("SELECT MIN(id) FROM journal", -1);
    Statement insert(db_,
                     "INSERT INTO journal (id, actype, ref1, ref2, unamelist, stname, addtext, "
                     "datum, uhrzeit) VALUES (?1, 2, 0, 0, 'ADMIN', 'SERVER', ?2, ?3, '23:59:00')");
    if (id < 0) {
      id = p_.nextJournalId++;
      insert.Run(static_cast<std::int32_t>(id), "Termin verschoben", p_.today);
    }
    insert.Run(static_cast<std::int32_t>(id), "Nach Wiederherstellung doppelt vergeben", p_.today);
    return 1;
  }

  std::int32_t TimeRecording() {
    // clsTestDuplicateBDEBuchungIDs
    db_.Exec(
        "INSERT INTO bdebuchung (id, bdatum, bzeit, btyp, idtype, kommentar) SELECT id, bdatum, "
        "bzeit, btyp, idtype, kommentar FROM bdebuchung WHERE rowid = (SELECT MIN(rowid) FROM "
        "bdebuchung)");
    // clsTestStafftimeOrphans
    Statement(db_, "INSERT INTO bdeperson (id, abschlussjm, wochenstunden) VALUES (?1, 0, 20)")
        .Run(deletedEmployee_);
    // clsTestStafftimeClosings: the second latest closing of the first employee disappears.
    Statement gap(db_,
                  "SELECT fkperson, jahrmonat FROM bdeabschluss WHERE fkperson = (SELECT "
                  "MIN(fkperson) FROM bdeabschluss) ORDER BY jahrmonat DESC LIMIT 1 OFFSET 1");
    if (!gap.Step()) db_.Fail("dem Einbau der Abschlusslücke (keine Monatsabschlüsse)");
    const std::int64_t person = gap.Int(0);
    const std::int64_t month = gap.Int(1);
    gap.Reset();
    Statement(db_, "DELETE FROM bdeabschluss WHERE fkperson = ?1 AND jahrmonat = ?2")
        .Run(person, month);
    return 3;
  }

  void QualityLinks() {
    if (p_.version < 33) return;
    const std::int64_t service = db_.ScalarInt("SELECT MIN(leistungsnr) FROM leistung");
    Statement ins(db_, "INSERT INTO treatqm (fkleistung, titel, docurl) VALUES (?1, ?2, ?3)");
    ins.Run(service, std::string("Hygieneplan (Spiegelserver)"),
            std::string(
                "::QMURL::pelisto/weiterleitung?ziel=::QMURL::pelisto/dokumente/Hygieneplan.pdf"));
    ins.Run(service, std::string("Notfallplan (Kleinschreibung)"),
            std::string("::qmurl::pelisto/dokumente/Notfallplan.pdf"));
  }

  std::int32_t ColumnProperties() {
    db_.Exec(
        "UPDATE kalivo_column_properties SET allow_zero_length = 0 WHERE tname = 'person' AND "
        "cname = 'kuerzel'");
    // Last, after every insert into patient.
    db_.Exec("UPDATE sqlite_sequence SET seq = seq - 3 WHERE name = 'patient'");
    return 2;
  }

  Database& db_;
  Practice& p_;
  std::int32_t saturday_ = 0;
  std::int32_t deletedEmployee_ = 0;
  PatientRow patients_[2];
};

}  // namespace

void ApplySchemaFaults(std::vector<TableDef>& tables) {
  for (TableDef& table : tables) {
    if (table.name == "raum") table.Column("bezeichnung").notNull = false;
  }
}

std::int32_t SeedFaults(Database& db, Practice& practice) { return Seeder(db, practice).Run(); }

}  // namespace dbgen::detail
