// The clean demo practice: master data, several years of appointments with shifts, day entries
// and booked chains, the change journal and the staff time recording. Every rule that a check of
// the database tool enforces holds here, so that a generated database passes all checks and
// each seeded fault (faults.cpp) stands out alone.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/day_number.h"
#include "runtime/variant.h"
#include "tools/dbgen/dbgen.h"
#include "tools/dbgen/model.h"
#include "tools/dbgen/names.h"
#include "tools/dbgen/sqlite_db.h"

namespace dbgen::detail {

namespace {

// Fills a practice database with consistent demo data. A Generator sized from the requested
// appointment count runs fixed steps: persons, rooms, services with per-practitioner durations,
// timetables, chains, quality documents, patients and the practice row, then the appointment
// calendar and the staff time recording. The steps share state inside the Generator. Staff fills
// the person lists and initials, Services the slot counts, structures and booking weights,
// Patients the name indexes, and Calendar the first day that Journal and TimeRecording read, so
// the order in Run has to stay. Random choices come from one seeded generator, except absences,
// which AbsenceOf hashes from seed, person and day.
struct ServiceDef {
  std::int32_t nr;
  std::string_view name;
  std::int32_t typ;        // 0 single, 1 combined
  std::int32_t minutes;    // usual duration
  std::int32_t weight;     // how often it is booked (0: never on its own)
  std::int32_t offeredBy;  // 0: every practitioner; k: those whose index % k == offset
  std::int32_t offset;
  std::string_view qmTitle;  // document of the quality management, empty when none
  std::string_view qmFile;
};

// Numbers 101 to 103 are combined services with weight 0, so the weighted pick never books them. A
// nonzero offeredBy limits a service to some practitioner indexes: Akupunktur (3, 0) goes to 0, 3,
// 6 and so on, and Allergietest (3, 1) to 1, 4, 7. The sports examination (4, 2) goes to 2, 6, 10,
// so with four practitioners only index 2 offers it.
constexpr std::array<ServiceDef, 27> kServices = {{
    {1, "Erstuntersuchung", 0, 30, 6, 0, 0, "", ""},
    {2, "Kontrolluntersuchung", 0, 15, 20, 0, 0, "", ""},
    {3, "Blutentnahme", 0, 10, 14, 0, 0, "Arbeitsanweisung Blutentnahme", "AA-Blutentnahme.pdf"},
    {4, "EKG", 0, 15, 6, 0, 0, "Arbeitsanweisung Ruhe-EKG", "AA-Ruhe-EKG.pdf"},
    {5, "Ultraschall Abdomen", 0, 20, 5, 0, 0, "", ""},
    {6, "Impfung", 0, 10, 8, 0, 0, "Checkliste Impfung", "CL-Impfung.pdf"},
    {7, "Beratungsgespräch", 0, 20, 8, 0, 0, "", ""},
    {8, "Lungenfunktion", 0, 20, 3, 0, 0, "Arbeitsanweisung Spirometrie", "AA-Spirometrie.pdf"},
    {9, "Langzeit-EKG Anlage", 0, 15, 2, 0, 0, "Anleitung Langzeit-EKG", "AL-Langzeit-EKG.pdf"},
    {10, "Langzeit-Blutdruck Anlage", 0, 10, 2, 0, 0, "", ""},
    {11, "Gesundheits-Check-up", 0, 30, 3, 0, 0, "Ablauf Check-up", "AB-Check-up.pdf"},
    {12, "Hautkrebs-Screening", 0, 20, 3, 0, 0, "", ""},
    {13, "Wundversorgung", 0, 15, 4, 0, 0, "Standard Wundversorgung", "ST-Wundversorgung.pdf"},
    {14, "Verbandswechsel", 0, 10, 4, 0, 0, "", ""},
    {15, "Befundbesprechung", 0, 15, 8, 0, 0, "", ""},
    {16, "Akupunktur", 0, 30, 2, 3, 0, "", ""},
    {17, "Infusion", 0, 45, 1, 0, 0, "Arbeitsanweisung Infusion", "AA-Infusion.pdf"},
    {18, "Jugendgesundheitsuntersuchung", 0, 30, 1, 0, 0, "", ""},
    {19, "DMP Diabetes", 0, 20, 4, 0, 0, "", ""},
    {20, "Reiseimpfberatung", 0, 20, 2, 0, 0, "", ""},
    {21, "Allergietest", 0, 30, 1, 3, 1, "Notfallplan Allergietest", "NP-Allergietest.pdf"},
    {22, "Sportmedizinische Untersuchung", 0, 45, 1, 4, 2, "", ""},
    {23, "Arbeitsunfähigkeit", 0, 10, 6, 0, 0, "", ""},
    {24, "Rezeptbesprechung", 0, 5, 5, 0, 0, "", ""},
    {101, "Vorsorge komplett", 1, 60, 0, 0, 0, "", ""},
    {102, "Chroniker-Quartalstermin", 1, 40, 0, 0, 0, "", ""},
    {103, "Präoperative Diagnostik", 1, 60, 0, 0, 0, "", ""},
}};

// Up to four service numbers booked back to back for one patient.
struct ChainDef {
  std::string_view name;
  std::array<std::int32_t, 4> services;  // 0 ends the list
};

// A chain's id is its position here plus one, both in Chains and in NewItem. Every service number
// used here belongs to a service with offeredBy 0, so each practitioner can book every chain.
constexpr std::array<ChainDef, 5> kChains = {{
    {"Check-up mit Labor", {3, 4, 11, 0}},
    {"Diabetes-Quartal", {3, 19, 0, 0}},
    {"Langzeit-EKG", {9, 15, 0, 0}},
    {"Hautvorsorge mit Beratung", {12, 7, 0, 0}},
    {"Präoperative Diagnostik", {3, 4, 8, 15}},
}};

// Working intervals of a practitioner (time positions, inclusive): long days Monday, Tuesday
// and Thursday, mornings only on Wednesday (team meeting after) and Friday.
struct Interval {
  // One position is one 5-minute slot, since Services turns minutes into positions by dividing by
  // five.
  std::int32_t from;
  std::int32_t to;
};
// A long day has 48 + 48 = 96 positions, a short day 54.
constexpr std::array<Interval, 2> kLongDay = {{{96, 143}, {168, 215}}};
constexpr std::array<Interval, 1> kShortDay = {{{96, 149}}};
// Starts right after the short day ends at 149 and lasts 12 positions.
constexpr Interval kMeeting = {150, 161};
// Mean positions per workday over a week: (3 * 96 + 2 * 54) / 5 = 79.2. It scales the daily
// appointment wish to each day's capacity.
constexpr double kAverageCapacity = (3 * 96 + 2 * 54) / 5.0;
// Share of workdays on which a practitioner is not absent (two weeks of holiday, 2.6 % other).
constexpr double kPresence = 0.934;

// Weekday 0 is Monday, so 2 and 4 are Wednesday and Friday. Any other value, weekends included,
// gets the long day, and callers check IsWorkday first.
std::span<const Interval> WorkIntervals(int weekday) {
  if (weekday == 2 || weekday == 4) return kShortDay;
  return kLongDay;
}

// Sums the inclusive lengths: 96 on a long day, 54 on a short one.
std::int32_t Capacity(int weekday) {
  std::int32_t total = 0;
  for (const Interval& i : WorkIntervals(weekday)) total += i.to - i.from + 1;
  return total;
}

enum class Absence { None, Holiday, AbsentI, AbsentK };

// Stateless, so that the appointment calendar and the time recording agree on every day.
Absence AbsenceOf(std::uint32_t seed, std::int32_t personId, std::int32_t day) {
  const runtime::CivilDate date = runtime::DateFromDayNumber(day);
  const std::int32_t week = (day - runtime::DayNumberFromDate(date.year, 1, 1)) / 7;
  const std::uint64_t h =
      Mix(seed, static_cast<std::uint64_t>(personId), static_cast<std::uint64_t>(date.year), 1);
  // Holidays are two whole weeks per person and year, with the week of January 1 as week 0. w1
  // lies in 2..47 and w2 = (w1 + 18 + 0..9) % 48 + 2; for example w1 10 with offset 3 gives week
  // 33. The offset keeps the two weeks apart.
  const std::int32_t w1 = static_cast<std::int32_t>(h % 46) + 2;
  const std::int32_t w2 = (w1 + 18 + static_cast<std::int32_t>((h >> 20) % 10)) % 48 + 2;
  if (week == w1 || week == w2) return Absence::Holiday;
  // Other absences are drawn per day from a differently salted hash: 16 of 1000 values give
  // AbsentK and the next 10 give AbsentI, 2.6 % together.
  const std::uint64_t r =
      Mix(seed, static_cast<std::uint64_t>(personId), static_cast<std::uint64_t>(day), 2) % 1000;
  if (r < 16) return Absence::AbsentK;
  if (r < 26) return Absence::AbsentI;
  return Absence::None;
}

// Holds indexes into the shared name lists instead of strings; female selects the list that the
// first-name index belongs to.
struct PatientName {
  std::uint8_t surname;
  std::uint8_t first;
  bool female;
};

std::string_view SurnameOf(const PatientName& p) { return Surnames()[p.surname]; }
std::string_view FirstNameOf(const PatientName& p) {
  return p.female ? FemaleFirstNames()[p.first] : MaleFirstNames()[p.first];
}

// The first character of a UTF-8 text, with all its bytes.
std::string_view FirstLetter(std::string_view text) {
  // Starts with the lead byte and adds each following continuation byte of the form 10xxxxxx, so a
  // two-byte letter such as Ö stays whole. An empty text yields an empty result.
  std::size_t length = 1;
  while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
    ++length;
  return text.substr(0, length);
}

// NewPerson appends a number when these two letters clash with existing initials.
std::string Initials(std::string_view first, std::string_view last) {
  return std::string(FirstLetter(first)) + std::string(FirstLetter(last));
}

// One row of termine.
struct Entry {
  std::int32_t nr = 0;
  std::int32_t datum = 0;
  std::int32_t von = 0;
  std::int32_t bis = 0;
  std::int32_t behandler = 0;
  std::int32_t zimmer = 0;
  std::int32_t leistungsnr = 0;
  std::string_view leistungsname;
  std::int32_t patientnr = 0;
  std::string_view patientname;
  std::string_view patientvorname;
  std::string_view status;
  std::string komm;
  std::int32_t typ = 0;
  std::int32_t gruppe = 0;
  // Is 1 on every row except chain appointments, which store the chain's size.
  std::int32_t anzahltermine = 1;
  std::string_view struktur;
  std::int32_t prio1 = 0;
  // Left unset except on chain appointments, where it holds the nr of the chain's first
  // appointment.
  std::optional<std::int32_t> tknr;
  std::int32_t tkvor = 0;
  std::int32_t tknach = 0;
};

// prio2 and prio3 are always written as 0, so the last three placeholders are ?19 to ?21 and
// InsertEntry passes exactly 21 values.
constexpr const char* kInsertEntry =
    "INSERT INTO termine (nr, datum, von, bis, behandler, zimmer, leistungsnr, leistungsname, "
    "patientnr, patientname, patientvorname, status, komm, typ, gruppe, anzahltermine, struktur, "
    "prio1, prio2, prio3, tknr, tkvor, tknach) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, 0, "
    "0, "
    "?19, ?20, ?21)";

// Argument order follows the placeholders ?1 to ?21 of kInsertEntry; a change to either needs the
// same change in the other.
void InsertEntry(Statement& st, const Entry& e) {
  st.Run(e.nr, e.datum, e.von, e.bis, e.behandler, e.zimmer, e.leistungsnr, e.leistungsname,
         e.patientnr, e.patientname, e.patientvorname, e.status, e.komm, e.typ, e.gruppe,
         e.anzahltermine, e.struktur, e.prio1, e.tknr, e.tkvor, e.tknach);
}

class Generator {
 public:
  // Sizes the practice from the target. It gets one practitioner per started 40,000 appointments,
  // held between 4 and 500, and one room each plus two. Patients number one per five appointments,
  // at least 400. For 200,000 appointments that gives 5 practitioners, 7 rooms and 40,000
  // patients.
  Generator(Database& db, std::uint32_t seed, std::int32_t appointments, std::int32_t version,
            std::int32_t today)
      : db_(db), seed_(seed), rng_(seed), target_(appointments) {
    p_.version = version;
    p_.today = today;
    p_.practitioners = std::clamp((appointments + 39999) / 40000, 4, 500);
    p_.rooms = p_.practitioners + 2;
    p_.patients = std::max(400, appointments / 5);
  }

  // Praxis comes after Staff because it names the first practitioner. TimeRecording comes after
  // Calendar because it starts no later than the calendar's first day.
  Practice Run() {
    Staff();
    Rooms();
    Services();
    Timetables();
    Chains();
    QualityDocuments();
    Patients();
    Praxis();
    Calendar();
    TimeRecording();
    return p_;
  }

 private:
  // A person as inserted: id, full name with title for doctors, and unique initials.
  struct PersonRow {
    std::int32_t id;
    std::string name;
    std::string kuerzel;
  };

  // Up to six practitioners, the name uses the first practitioner's full name, title included;
  // larger practices get a fixed name.
  void Praxis() {
    const std::string name = p_.practitioners <= 6
                                 ? "Gemeinschaftspraxis " + practitioners_[0].name + " und Kollegen"
                                 : std::string("Medizinisches Versorgungszentrum am Stadtpark");
    Statement(db_, "INSERT INTO praxis (version, anfang, ende, name) VALUES (?1, ?2, ?3, ?4)")
        .Run(p_.version, kFrameStart, kFrameEnd, name);
  }

  // Draws sex, first name and surname in this order. The initials are checked against kuerzel_,
  // which holds those of practitioners and employees alike, so a taken "AB" becomes "AB2", then
  // "AB3".
  PersonRow NewPerson(std::int32_t id, bool doctor) {
    const bool female = rng_.Chance(600);
    const auto firsts = female ? FemaleFirstNames() : MaleFirstNames();
    const std::string_view first = firsts[rng_.Below(static_cast<std::uint32_t>(firsts.size()))];
    const std::string_view last =
        Surnames()[rng_.Below(static_cast<std::uint32_t>(Surnames().size()))];
    std::string kuerzel = Initials(first, last);
    for (int n = 2; std::find(kuerzel_.begin(), kuerzel_.end(), kuerzel) != kuerzel_.end(); ++n) {
      kuerzel = Initials(first, last) + std::to_string(n);
    }
    kuerzel_.push_back(kuerzel);
    std::string name = doctor ? "Dr. med. " : "";
    name += std::string(first) + " " + std::string(last);
    return {id, name, kuerzel};
  }

  // Practitioners get ids 1..n with typ 0, and employees the following ids with typ 1, n + n / 2 +
  // 1 of them: with 4 practitioners, 7 employees with ids 5 to 11. Appointments refer to a
  // practitioner by index i, which is the id minus one, while employee day entries use the id.
  void Staff() {
    Statement ins(db_, "INSERT INTO person (id, typ, Name, kuerzel) VALUES (?1, ?2, ?3, ?4)");
    std::int32_t id = 1;
    for (std::int32_t i = 0; i < p_.practitioners; ++i, ++id) {
      practitioners_.push_back(NewPerson(id, true));
      ins.Run(id, 0, practitioners_.back().name, practitioners_.back().kuerzel);
    }
    const std::int32_t employees = p_.practitioners + p_.practitioners / 2 + 1;
    for (std::int32_t i = 0; i < employees; ++i, ++id) {
      employees_.push_back(NewPerson(id, false));
      ins.Run(id, 1, employees_.back().name, employees_.back().kuerzel);
    }
  }

  // Counted from 0, room i is practitioner i's consulting room, n is the lab and n + 1 is the
  // meeting room. n + 1 equals p_.rooms - 1, the room used by the Wednesday entry.
  void Rooms() {
    Statement ins(db_, "INSERT INTO raum (bezeichnung) VALUES (?1)");
    for (std::int32_t i = 0; i < p_.practitioners; ++i) {
      ins.Run("Sprechzimmer " + std::to_string(i + 1));
    }
    ins.Run("Labor");
    ins.Run("Besprechungsraum");
  }

  // Example: offeredBy 4 with offset 2 matches indexes 2, 6 and 10.
  static bool Offers(const ServiceDef& s, std::int32_t practitioner) {
    return s.offeredBy == 0 || practitioner % s.offeredBy == s.offset;
  }

  void Services() {
    const std::int32_t n = p_.practitioners;
    Statement leistung(db_,
                       "INSERT INTO leistung (leistungsnr, leistungsname, typ, assistent, dauer) "
                       "VALUES (?1, ?2, ?3, ?4, ?5)");
    Statement zeit(db_,
                   "INSERT INTO leistungzeit (leistung, behandler, dauer, struktur) "
                   "VALUES (?1, ?2, ?3, ?4)");
    // Assistant entries are valid from 0 (none) to the number of practitioners.
    auto assistant = [&](std::int32_t nr) -> std::int32_t {
      // Infusion needs one assistant, spirometry and allergy test two; min with n keeps the value
      // in range.
      if (nr == 17) return 1;
      if (nr == 8 || nr == 21) return std::min(2, n);
      return 0;
    };
    std::vector<std::int32_t> factor(static_cast<std::size_t>(n));
    // Each practitioner works at 80, 100 or 120 percent of the usual duration, with 100 twice as
    // likely.
    for (auto& f : factor) f = std::array{80, 100, 100, 120}[rng_.Below(4)];
    slots_.assign(static_cast<std::size_t>(n), std::vector<std::int32_t>(kServices.size(), 0));
    structure_.assign(static_cast<std::size_t>(n), std::vector<std::string>(kServices.size()));
    for (std::size_t s = 0; s < kServices.size(); ++s) {
      const ServiceDef& def = kServices[s];
      leistung.Run(def.nr, def.name, def.typ, assistant(def.nr), def.minutes);
      for (std::int32_t i = 0; i < n; ++i) {
        if (!Offers(def, i)) continue;
        const auto ui = static_cast<std::size_t>(i);
        // Rounds the scaled duration to the nearest multiple of five, at least 5. Erstuntersuchung
        // at 80 percent is 30 * 80 / 100 = 24, and (24 + 2) / 5 * 5 = 25 minutes, 5 slots.
        const std::int32_t minutes = std::max(5, (def.minutes * factor[ui] / 100 + 2) / 5 * 5);
        const std::int32_t slots = minutes / 5;
        // One letter per slot. The first becomes 'A' for services with an assistant and for
        // Blutentnahme, and PlaceItem copies the string into the appointments.
        std::string structure(static_cast<std::size_t>(slots), 'B');
        if (assistant(def.nr) > 0 || def.nr == 3) structure[0] = 'A';
        // A zero stays for services the practitioner does not offer; the cumulative weights below
        // rely on it.
        slots_[ui][s] = slots;
        structure_[ui][s] = structure;
        zeit.Run(def.nr, i, minutes, structure);
      }
    }
    // Booking weights per practitioner, cumulated for a weighted pick.
    cumulative_.assign(static_cast<std::size_t>(n), {});
    // Each entry is the running total up to that service. Unoffered or weight-0 services repeat
    // the previous total, so upper_bound never lands on them. Erstuntersuchung at index 0 is
    // offered by all with weight 6, so the last total is always positive.
    for (std::int32_t i = 0; i < n; ++i) {
      std::int32_t total = 0;
      for (std::size_t s = 0; s < kServices.size(); ++s) {
        if (slots_[static_cast<std::size_t>(i)][s] > 0) total += kServices[s].weight;
        cumulative_[static_cast<std::size_t>(i)].push_back(total);
      }
    }
    // From version 29, each practitioner gets one row with two service numbers from the first 15
    // table entries and a trailing 2, e.g. "3;15;2".
    if (p_.version >= 29) {
      Statement prio(db_, "INSERT INTO prio2 (beh_idx, prios) VALUES (?1, ?2)");
      for (std::int32_t i = 0; i < n; ++i) {
        prio.Run(i, std::to_string(kServices[rng_.Below(15)].nr) + ";" +
                        std::to_string(kServices[rng_.Below(15)].nr) + ";2");
      }
    }
  }

  // Typ 0 rows repeat the working intervals for wt 2 to 6, Monday to Friday, and typ 1 to 3 add
  // one fixed window each per practitioner; the Friday block 140–149 lies inside the short day.
  // The last row, with beh_idx 999, holds the Wednesday team meeting (wt 4), matching the entry
  // that Calendar writes.
  void Timetables() {
    Statement ins(db_,
                  "INSERT INTO zeitdef (beh_idx, typ, zgrp, wt, von, bis) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    // wt counts Sunday as 1, so Monday is 2.
    for (std::int32_t i = 0; i < p_.practitioners; ++i) {
      for (int weekday = 0; weekday < 5; ++weekday) {
        for (const Interval& iv : WorkIntervals(weekday))
          ins.Run(i, 0, 0, weekday + 2, iv.from, iv.to);
      }
      ins.Run(i, 1, 2, 2, 96, 107);    // acute consultation Monday morning
      ins.Run(i, 2, 11, 3, 168, 191);  // check-ups allowed Tuesday afternoon
      ins.Run(i, 3, 0, 6, 140, 149);   // blocked Friday before noon
    }
    ins.Run(999, 0, 0, 4, kMeeting.from, kMeeting.to);  // the whole practice: team meeting
  }

  // Up to version 40, a chain's services go into k1 to k4 and the other columns get 0. Later
  // versions leave all twenty columns 0 and list the services in chainlink with positions from 1.
  // Parameter 1 is the name and 2 to 21 are the columns; they are bound one by one and run by
  // Finish.
  void Chains() {
    const bool linkTable = p_.version > 40;
    std::string sql = "INSERT INTO kette (kettenname";
    for (int k = 1; k <= 20; ++k) sql += ", k" + std::to_string(k);
    sql += ") VALUES (?1";
    for (int k = 1; k <= 20; ++k) sql += ", ?" + std::to_string(k + 1);
    sql += ")";
    Statement kette(db_, sql);
    Statement link(db_,
                   "INSERT INTO chainlink (fkChain, LinkPosition, fktreatment) "
                   "VALUES (?1, ?2, ?3)");
    // Counts chains from 1 in kChains order, the same id that NewItem stores as gruppe.
    std::int32_t id = 1;
    for (const ChainDef& chain : kChains) {
      kette.Bind(1, chain.name);
      for (int k = 0; k < 20; ++k) {
        const std::int32_t service =
            k < 4 && !linkTable ? chain.services[static_cast<std::size_t>(k)] : 0;
        kette.Bind(k + 2, service);
      }
      kette.Finish();
      if (linkTable) {
        for (std::int32_t k = 0; k < 4 && chain.services[static_cast<std::size_t>(k)] != 0; ++k) {
          link.Run(id, k + 1, chain.services[static_cast<std::size_t>(k)]);
        }
      }
      ++id;
    }
  }

  void QualityDocuments() {
    // Document links of the quality management exist from database version 32 on; from 33 on
    // most of them still hold the server placeholder that the link-correction tool replaces.
    if (p_.version < 32) return;
    Statement ins(db_, "INSERT INTO treatqm (fkleistung, titel, docurl) VALUES (?1, ?2, ?3)");
    int count = 0;
    for (const ServiceDef& s : kServices) {
      if (s.qmTitle.empty()) continue;
      // Of the nine services with a document, counts 3 and 7 keep the server address. From version
      // 33 that makes Lungenfunktion and Infusion real links while the other seven hold the
      // placeholder; below 33 all nine are real.
      const bool placeholder = p_.version >= 33 && count % 4 != 3;
      const std::string base = placeholder ? "::QMURL::" : "http://qm-server:8080/";
      ins.Run(s.nr, s.qmTitle, base + "pelisto/dokumente/" + std::string(s.qmFile));
      ++count;
    }
  }

  // Patient i gets number kFirstPatientNr + i, which PlaceItem recovers from the position in
  // patients_. Birth dates are drawn evenly from 1928 to 2022 and stored as a real number.
  void Patients() {
    Statement ins(db_,
                  "INSERT INTO patient (patientnr, Name, vorname, geburtsdatum) "
                  "VALUES (?1, ?2, ?3, ?4)");
    const std::int32_t firstBirth = runtime::DayNumberFromDate(1928, 1, 1);
    const std::int32_t lastBirth = runtime::DayNumberFromDate(2022, 12, 31);
    patients_.reserve(static_cast<std::size_t>(p_.patients));
    for (std::int32_t i = 0; i < p_.patients; ++i) {
      PatientName name{};
      name.female = rng_.Chance(530);
      name.surname =
          static_cast<std::uint8_t>(rng_.Below(static_cast<std::uint32_t>(Surnames().size())));
      name.first = static_cast<std::uint8_t>(rng_.Below(static_cast<std::uint32_t>(
          (name.female ? FemaleFirstNames() : MaleFirstNames()).size())));
      patients_.push_back(name);
      ins.Run(kFirstPatientNr + i, SurnameOf(name), FirstNameOf(name),
              static_cast<double>(rng_.Between(firstBirth, lastBirth)));
    }
  }

  // The appointment period: about three years up to today unless the size asks for a fuller
  // calendar, plus up to half a year of appointments after today. Sets the first day and
  // returns the number of workdays planned.
  std::int32_t PlanPeriod(std::int32_t& firstDay) const {
    const double n = p_.practitioners;
    // perDay aims at about 780 workdays, held between 4 and 17 per practitioner. For 200,000
    // appointments and 5 practitioners, 200,000 / (5 * 0.934 * 780) is about 54.9, capped at 17.
    // That gives ceil(200,000 / 79.39) = 2520 workdays: min(420, 125) = 125 from today on and 2395
    // before. Small targets hit the floor of 4 and get a shorter period.
    const double perDay = std::clamp(target_ / (n * kPresence * 780.0), 4.0, 17.0);
    const auto workdays = static_cast<std::int32_t>(std::ceil(target_ / (n * kPresence * perDay)));
    const std::int32_t future = std::min(workdays / 6, 125);
    firstDay = p_.today;
    // Walks back from today counting only workdays, so firstDay ends on the earliest planned
    // workday and today does not count as past.
    for (std::int32_t past = 0; past < workdays - future;) {
      --firstDay;
      if (IsWorkday(firstDay)) ++past;
    }
    return workdays;
  }

  // Walks day by day from the first planned day until the target is used up; it calls Fail after
  // 36,600 days. Only appointments reduce remaining, while shifts, absences and meetings are
  // written alongside them.
  void Calendar() {
    if (target_ <= 0) return;
    std::int32_t day = 0;
    std::int32_t workdaysLeft = PlanPeriod(day);
    Statement entry(db_, kInsertEntry);
    Statement journal(db_,
                      "INSERT INTO journal (id, actype, ref1, ref2, unamelist, stname, addtext, "
                      "datum, uhrzeit) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    std::int64_t remaining = target_;
    const std::int32_t guard = day + 36600;
    for (; remaining > 0; ++day) {
      if (day > guard) db_.Fail("der Terminplanung (Zeitraum zu lang)");
      if (!IsWorkday(day)) continue;
      // Relies on firstDay being 0 until the first workday is written.
      if (p_.firstDay == 0) p_.firstDay = day;
      p_.lastDay = day;
      // What is left, spread over the workdays left: the calendar ends where it was planned.
      perDay_ = std::min(22.0, static_cast<double>(remaining) /
                                   (std::max(workdaysLeft, 1) * p_.practitioners * kPresence));
      // The rate above is recomputed each day. With 3000 appointments left, 50 workdays and 5
      // practitioners it is 3000 / (50 * 5 * 0.934), about 12.8, and it never exceeds 22. max(…,
      // 1) keeps the division valid once the planned days run out.
      --workdaysLeft;
      const int weekday = Weekday(day);
      // Stops as soon as the target is reached, so on the last day the later practitioners get no
      // entry.
      for (std::int32_t i = 0; i < p_.practitioners && remaining > 0; ++i) {
        PractitionerDay(entry, journal, day, weekday, i, remaining);
      }
      // Wednesday: one entry for the whole practice, behandler 0, in the last room.
      if (weekday == 2) {
        Entry e = DayEntry(day, kBlockTime, "Teambesprechung", 0, p_.rooms - 1);
        e.von = kMeeting.from;
        e.bis = kMeeting.to;
        InsertEntry(entry, e);
      }
      // Employee absences become day entries with the person id and room 0. They come from the
      // same AbsenceOf that TimeRecording uses.
      for (std::size_t j = 0; j < employees_.size(); ++j) {
        const std::int32_t id = employees_[j].id;
        const Absence a = AbsenceOf(seed_, id, day);
        if (a == Absence::None) continue;
        const std::int32_t code = a == Absence::Holiday   ? kStaffHoliday
                                  : a == Absence::AbsentI ? kStaffAbsentI
                                                          : kStaffAbsentK;
        InsertEntry(entry, DayEntry(day, code, AbsenceName(a), id, 0));
      }
    }
  }

  // Display text of each absence; None yields an empty text.
  static std::string_view AbsenceName(Absence a) {
    switch (a) {
      case Absence::Holiday: return "Urlaub";
      case Absence::AbsentI: return "Fortbildung";
      case Absence::AbsentK: return "Krank";
      case Absence::None: break;
    }
    return "";
  }

  // A whole-frame entry with the next nr and no patient; callers narrow von and bis for shifts and
  // the meeting.
  Entry DayEntry(std::int32_t day, std::int32_t code, std::string_view name, std::int32_t who,
                 std::int32_t room) {
    Entry e;
    e.nr = static_cast<std::int32_t>(p_.nextNr++);
    e.datum = day;
    e.von = kFrameStart;
    e.bis = kFrameEnd;
    e.behandler = who;
    e.zimmer = room;
    e.leistungsnr = code;
    e.leistungsname = name;
    e.status = "";
    return e;
  }

  // One item of a day: a single appointment or the services of a booked chain, back to back.
  struct Item {
    std::array<std::int32_t, 4> services{};  // indexes into kServices
    std::int32_t count = 0;
    // Sum of the practitioner's own slots over all services of the item.
    std::int32_t slots = 0;
    std::int32_t chain = 0;  // kette id, 0 for a single appointment
  };

  // Draws r below the total weight and returns the first index whose running total exceeds r. With
  // totals 6, 26, 40, an r of 5 gives index 0 and an r of 6 gives index 1.
  std::size_t PickService(std::int32_t practitioner) {
    const auto& cum = cumulative_[static_cast<std::size_t>(practitioner)];
    const std::int32_t r =
        static_cast<std::int32_t>(rng_.Below(static_cast<std::uint32_t>(cum.back())));
    return static_cast<std::size_t>(std::upper_bound(cum.begin(), cum.end(), r) - cum.begin());
  }

  // Linear search by service number. It returns 0 for an unknown number, which the numbers in
  // kChains never are.
  static std::size_t ServiceIndex(std::int32_t nr) {
    for (std::size_t s = 0; s < kServices.size(); ++s) {
      if (kServices[s].nr == nr) return s;
    }
    return 0;
  }

  // A Chance(40) draw tries a random chain. The chain is taken only when its service count fits in
  // left, the appointments still unplanned; a four-service chain with three left falls back to one
  // weighted single service.
  Item NewItem(std::int32_t practitioner, std::int64_t left) {
    Item item;
    const auto ui = static_cast<std::size_t>(practitioner);
    if (rng_.Chance(40)) {
      const std::uint32_t c = rng_.Below(static_cast<std::uint32_t>(kChains.size()));
      std::int32_t count = 0;
      while (count < 4 && kChains[c].services[static_cast<std::size_t>(count)] != 0) ++count;
      if (count <= left) {
        item.chain = static_cast<std::int32_t>(c) + 1;
        for (std::int32_t k = 0; k < count; ++k) {
          const std::size_t s = ServiceIndex(kChains[c].services[static_cast<std::size_t>(k)]);
          item.services[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(s);
          item.slots += slots_[ui][s];
        }
        item.count = count;
        return item;
      }
    }
    const std::size_t s = PickService(practitioner);
    item.services[0] = static_cast<std::int32_t>(s);
    item.count = 1;
    item.slots = slots_[ui][s];
    return item;
  }

  // An absent practitioner gets one full-day entry with a day code and nothing else. Otherwise a
  // shift runs from the first interval's start to the last interval's end, followed by
  // appointments interval by interval.
  void PractitionerDay(Statement& entry, Statement& journal, std::int32_t day, int weekday,
                       std::int32_t i, std::int64_t& remaining) {
    const std::int32_t room = i;
    const Absence a = AbsenceOf(seed_, practitioners_[static_cast<std::size_t>(i)].id, day);
    if (a != Absence::None) {
      const std::int32_t code = a == Absence::Holiday   ? kDayHoliday
                                : a == Absence::AbsentI ? kDayAbsentI
                                                        : kDayAbsentK;
      InsertEntry(entry, DayEntry(day, code, AbsenceName(a), i, room));
      return;
    }
    const auto intervals = WorkIntervals(weekday);
    Entry shift = DayEntry(day, kShift, "Sprechstunde", i, room);
    shift.von = intervals.front().from;
    shift.bis = intervals.back().to;
    InsertEntry(entry, shift);

    // Scales the daily rate by the day's capacity over the average and by a random factor from
    // 0.75 up to below 1.25. At perDay_ 12, a long day wants 12 * 96 / 79.2, about 14.5, times
    // that factor.
    const double wanted =
        perDay_ * Capacity(weekday) / kAverageCapacity * (0.75 + 0.5 * rng_.Below(1000) / 1000.0);
    const std::int32_t capacity = Capacity(weekday);
    for (const Interval& iv : intervals) {
      const std::int32_t length = iv.to - iv.from + 1;
      // Each interval gets a share by its length, so both halves of a long day take half.
      const auto share = static_cast<std::int32_t>(std::lround(wanted * length / capacity));
      std::vector<Item> items;
      std::int32_t used = 0;
      std::int64_t planned = 0;
      // Plans at least one item. Planning stops at the first item that does not fit instead of
      // trying a shorter one. planned counts appointments, so a chain counts each of its services.
      while (planned < std::max(share, 1) && planned < remaining) {
        Item item = NewItem(i, remaining - planned);
        if (used + item.slots > length) break;
        used += item.slots;
        planned += item.count;
        items.push_back(item);
      }
      // Spread the free time as gaps before, between and after the items.
      const std::int32_t slack = length - used;
      std::vector<std::int32_t> weights(items.size() + 1);
      std::int32_t sum = 0;
      for (auto& w : weights) sum += (w = rng_.Between(1, 100));
      std::int32_t cursor = iv.from;
      for (std::size_t k = 0; k < items.size(); ++k) {
        // Each item is preceded by its weighted part of the slack, and the last weight stands for
        // the time after the last item. Integer division keeps the gaps at or below slack, so the
        // items end inside the interval. Slack 10 with weights 30, 50, 20 gives gaps 3 and 5 and
        // leaves 2 at the end.
        cursor += slack * weights[k] / sum;
        cursor = PlaceItem(entry, journal, day, i, room, items[k], cursor);
      }
      remaining -= planned;
      // Once the target is reached, the afternoon interval stays empty.
      if (remaining <= 0) return;
    }
  }

  // Writes the appointments of an item from time position `cursor` on; returns the position
  // after it.
  std::int32_t PlaceItem(Statement& entry, Statement& journal, std::int32_t day, std::int32_t i,
                         std::int32_t room, const Item& item, std::int32_t cursor) {
    const auto ui = static_cast<std::size_t>(i);
    // One patient for all services of the item, numbered by its position in patients_. The entry
    // stores PatientRef(patientnr), while Journal gets the number as is.
    const PatientName& patient =
        patients_[rng_.Below(static_cast<std::uint32_t>(patients_.size()))];
    const std::int32_t patientnr =
        kFirstPatientNr + static_cast<std::int32_t>(&patient - patients_.data());
    // Chain rows take consecutive nr values, since nothing else takes a nr inside this loop, so
    // the neighbours are nr - 1 and nr + 1. A chain of three starting at 500 gives tkvor/tknach of
    // 0/501, 500/502 and 501/0, all with tknr 500.
    const std::int32_t firstNr = static_cast<std::int32_t>(p_.nextNr);
    for (std::int32_t k = 0; k < item.count; ++k) {
      const auto s = static_cast<std::size_t>(item.services[static_cast<std::size_t>(k)]);
      Entry e;
      e.nr = static_cast<std::int32_t>(p_.nextNr++);
      e.datum = day;
      e.von = cursor;
      // Each service lasts its slots in this practitioner's table, so the services of an item
      // follow without gaps.
      e.bis = cursor + slots_[ui][s] - 1;
      cursor = e.bis + 1;
      e.behandler = i;
      e.zimmer = room;
      e.leistungsnr = kServices[s].nr;
      e.leistungsname = kServices[s].name;
      e.patientnr = PatientRef(patientnr);
      e.patientname = SurnameOf(patient);
      e.patientvorname = FirstNameOf(patient);
      e.struktur = structure_[ui][s];
      e.prio1 = rng_.Between(1, 3);
      SetStatus(e);
      if (item.chain != 0) {
        e.typ = 1;
        e.gruppe = item.chain;
        e.anzahltermine = item.count;
        e.tknr = firstNr;
        e.tkvor = k > 0 ? e.nr - 1 : 0;
        e.tknach = k + 1 < item.count ? e.nr + 1 : 0;
      }
      InsertEntry(entry, e);
      // Only some appointments get a journal row, and that draw comes after the insert.
      if (rng_.Chance(300)) Journal(journal, e, patientnr);
    }
    return cursor;
  }

  // Past appointments are signed off; on today those that began a little before 10:00 wait,
  // with the time of their arrival in front of the comment.
  void SetStatus(Entry& e) {
    if (rng_.Chance(80)) {
      const auto remarks = AppointmentRemarks();
      e.komm = remarks[rng_.Below(static_cast<std::uint32_t>(remarks.size()))];
    }
    // Positions 114 to 125 on today get "w" and a komm that starts with an arrival time 1 to 3
    // positions earlier: von 120 shows the time of position 117, 118 or 119. Earlier positions on
    // today and all past days get "o"; later ones and future days stay empty.
    if (e.datum < p_.today) {
      e.status = "o";
    } else if (e.datum == p_.today && e.von < 114) {
      e.status = "o";
    } else if (e.datum == p_.today && e.von < 126) {
      e.status = "w";
      e.komm = SlotTime(e.von - rng_.Between(1, 3)) + (e.komm.empty() ? "" : " " + e.komm);
    } else {
      e.status = "";
    }
  }

  void Journal(Statement& journal, const Entry& e, std::int32_t patientnr) {
    // The creation day lies 1 to 60 days before the appointment, no earlier than 30 days before
    // the calendar's first day and no later than today. An appointment at today + 40 with a draw
    // of 10 is noted as today.
    const std::int32_t created =
        std::min(p_.today, std::max(p_.firstDay - 30, e.datum - rng_.Between(1, 60)));
    const PersonRow& user = employees_[rng_.Below(static_cast<std::uint32_t>(employees_.size()))];
    static constexpr std::array<std::string_view, 3> kStations = {"EMPFANG1", "EMPFANG2",
                                                                  "TELEFON"};
    const std::string text = "Termin angelegt: " + std::string(e.leistungsname) + " am " +
                             runtime::FormatDate(e.datum, "dd.mm.yyyy") + " " + SlotTime(e.von) +
                             ", " + std::string(e.patientname) + ", " +
                             std::string(e.patientvorname);
    // Room for ':', two digits and the terminator, which is enough since the value is below 60.
    char seconds[4];
    std::snprintf(seconds, sizeof seconds, ":%02u", rng_.Below(60));
    const std::string time = MinuteTime(rng_.Between(7 * 60 + 30, 18 * 60)) + seconds;
    // actype 1, with ref1 the entry nr and ref2 the patient number. Ids come from a counter of
    // their own, apart from nextNr.
    journal.Run(static_cast<std::int32_t>(p_.nextJournalId++), 1, e.nr, patientnr, user.kuerzel,
                kStations[rng_.Below(3)], text, created, time);
  }

  void TimeRecording() {
    // The practice's time recording runs at least three years back.
    const std::int32_t start =
        p_.firstDay != 0 ? std::min(p_.firstDay, p_.today - 1095) : p_.today - 1095;
    const runtime::CivilDate s = runtime::DateFromDayNumber(start);
    // Starts on the first of the start month. The start is the earlier of the calendar's first day
    // and 1095 days before today.
    const std::int32_t bdeStart = runtime::DayNumberFromDate(s.year, s.month, 1);
    const runtime::CivilDate t = runtime::DateFromDayNumber(p_.today);
    // Months are kept as yyyymm; a step back from January goes to December of the year before,
    // e.g. 202401 to 202312.
    const std::int32_t currentMonth = t.year * 100 + t.month;

    Statement person(db_,
                     "INSERT INTO bdeperson (id, abschlussjm, wochenstunden) VALUES (?1, ?2, ?3)");
    Statement closing(db_,
                      "INSERT INTO bdeabschluss (fkperson, jahrmonat, saldo) VALUES (?1, ?2, ?3)");
    Statement booking(db_,
                      "INSERT INTO bdebuchung (id, bdatum, bzeit, btyp, idtype, kommentar) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    Statement journal(db_, "INSERT INTO bdejournal (pid, datum, eintrag) VALUES (?1, ?2, ?3)");
    Statement calendar(db_, "INSERT INTO bdebskalender (pid, datum, art) VALUES (?1, ?2, ?3)");
    std::optional<Statement> transaction;
    // bdetransaction rows are written only from version 33.
    if (p_.version >= 33) {
      transaction.emplace(db_,
                          "INSERT INTO bdetransaction (pid, datum, minuten, art) "
                          "VALUES (?1, ?2, ?3, ?4)");
    }
    static constexpr std::array<double, 5> kHours = {40.0, 38.5, 30.0, 20.0, 19.5};

    for (std::size_t j = 0; j < employees_.size(); ++j) {
      const std::int32_t id = employees_[j].id;
      // Most have closed last month; every fourth is one month behind.
      std::int32_t lastClosed = currentMonth;
      // Employees 3, 7, 11 … step back twice, the others once: in March the last closed month is
      // February, or January for those.
      for (int back = 0; back < (j % 4 == 3 ? 2 : 1); ++back) {
        lastClosed = lastClosed % 100 == 1 ? (lastClosed / 100 - 1) * 100 + 12 : lastClosed - 1;
      }
      const std::int32_t firstMonth = s.year * 100 + s.month;
      // abschlussjm is 0 only when no month from the start month on is closed.
      person.Run(id, firstMonth <= lastClosed ? lastClosed : 0, kHours[rng_.Below(5)]);
      // Each closed month gets a random balance from -300 to 900 and a journal note dated the 3rd
      // of the following month. From version 33 it also gets a transaction of the same amount.
      for (std::int32_t ym = firstMonth; ym <= lastClosed;
           ym = ym % 100 == 12 ? (ym / 100 + 1) * 100 + 1 : ym + 1) {
        const std::int32_t saldo = rng_.Between(-300, 900);
        closing.Run(id, ym, saldo);
        const std::int32_t next = ym % 100 == 12 ? (ym / 100 + 1) * 100 + 1 : ym + 1;
        const std::int32_t noted = runtime::DayNumberFromDate(next / 100, next % 100, 3);
        char text[64];
        std::snprintf(text, sizeof text, "Monatsabschluss %02d/%04d durchgeführt", ym % 100,
                      ym / 100);
        journal.Run(id, noted, std::string(text));
        if (transaction) transaction->Run(id, noted, saldo, 1);
      }
      // Bookings run up to yesterday, on workdays only. Absences go to bdebskalender with art 1
      // for Holiday, 2 for AbsentI and 3 for AbsentK. They match the calendar's absence entries
      // because AbsenceOf depends only on seed, person and day.
      for (std::int32_t day = bdeStart; day < p_.today; ++day) {
        if (!IsWorkday(day)) continue;
        const Absence a = AbsenceOf(seed_, id, day);
        if (a != Absence::None) {
          calendar.Run(id, day, a == Absence::Holiday ? 1 : a == Absence::AbsentI ? 2 : 3);
          continue;
        }
        const bool longDay = WorkIntervals(Weekday(day)).size() > 1;
        // Times are minutes of the day, with btyp 1 for in and 2 for out. In falls from 7:10 to
        // 7:45; out from 16:00 to 17:30 on long days and from 12:40 to 13:30 on short ones.
        const std::int32_t in = rng_.Between(7 * 60 + 10, 7 * 60 + 45);
        const std::int32_t out = longDay ? rng_.Between(16 * 60, 17 * 60 + 30)
                                         : rng_.Between(12 * 60 + 40, 13 * 60 + 30);
        const bool late = rng_.Chance(30);  // booked afterwards by hand
        booking.Run(id, day, in, 1, late ? 1 : 0, late ? "Nachgetragen" : "");
        if (longDay) {
          // Long days add a break out (btyp 3) between 12:00 and 12:20 and back (btyp 4) 30
          // minutes later.
          const std::int32_t pause = rng_.Between(12 * 60, 12 * 60 + 20);
          booking.Run(id, day, pause, 3, 0, "");
          booking.Run(id, day, pause + 30, 4, 0, "");
        }
        booking.Run(id, day, out, 2, 0, "");
      }
    }
  }

  Database& db_;
  std::uint32_t seed_;
  // All random choices except absences draw from this one generator in call order, so moving or
  // adding a draw changes every value after it.
  Rng rng_;
  // Number of appointments to create; Calendar treats 0 or less as none.
  std::int64_t target_;
  Practice p_;
  double perDay_ = 0;  // appointments per practitioner and workday, adjusted day by day
  std::vector<PersonRow> practitioners_;
  std::vector<PersonRow> employees_;
  // Initials of all persons so far, kept to make each new one unique.
  std::vector<std::string> kuerzel_;
  std::vector<std::vector<std::int32_t>> slots_;       // [practitioner][service] 0: not offered
  std::vector<std::vector<std::string>> structure_;    // [practitioner][service]
  std::vector<std::vector<std::int32_t>> cumulative_;  // [practitioner] booking weights
  std::vector<PatientName> patients_;
};

}  // namespace

// Builds a fresh Generator for each call and returns the Practice that Run filled with sizes,
// calendar days and counters.
Practice GenerateData(Database& db, std::uint32_t seed, std::int32_t appointments,
                      std::int32_t version, std::int32_t today) {
  return Generator(db, seed, appointments, version, today).Run();
}

}  // namespace dbgen::detail
