#include "dbtools/solvik3/checks/wrong_patient.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/mman.h>

#include "db/ado.h"
#include "db/sqlite/functions.h"
#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/appointment_common.h"
#include "dbtools/solvik3/checks/server_queries.h"
#include "dbtools/solvik3/checks/two_sessions.h"
#include "dbtools/solvik3/environment.h"
#include "runtime/text.h"

namespace solvik3 {

using runtime::Variant;
using StringTools::NzText;
using StringTools::NzValue;

namespace {

// Column positions of the statement below: both tables have a column "nr", so the fields are
// read by position.
enum Column : int {
  kApptNr = 0,
  kDatum = 1,
  kLeistungsname = 2,
  kPatientPatientnr = 3,
  kPatientNr = 4,
  kPatientname = 5,
  kName = 6,
};

std::string WrongPatientEntry(const db::Recordset& row) {
  auto value = [&row](Column c) -> const Variant& { return row.Fields(c).Value(); };
  const Variant datum = NzValue(value(kDatum), Variant("1000"));
  return StringTools::FillPlaceholders(
      "nr=[*];leistungsname='[*]';datum=[*];datumstr=[*];patientnr=[*];termine.patient='[*]';"
      "patient.patient='[*]'",
      {value(kApptNr), NzText(value(kLeistungsname), "NULL"), datum, appointment::DateOfDay(datum),
       NzText(value(kPatientPatientnr), "NULL"), NzText(value(kPatientname), "NULL"),
       NzText(value(kName), "NULL")});
}

}  // namespace

std::string clsTestWrongPatient::Name() const { return "Falsche Patientennamen-Zuordnungen"; }

std::string clsTestWrongPatient::Description() const {
  return "Test auf falsche, interne Patientenname-Zuordnungen. Dieser Test ist nur sinnvoll, "
         "wenn der Kalivo stand-alone, also ohne AIS/ZIS-Anbindung betrieben wurde!";
}

bool clsTestWrongPatient::UsableForDBVersion(std::int32_t nDBVersion) const {
  return IsAppointmentSchemaVersion(nDBVersion);
}

// An appointment refers to internal patient p by the number 10 * p + 1. As written, the join
// can only be served from the appointment side's index: the engine walks the patients and
// fetches every appointment row from its index entry, one random read per appointment. Any join
// that looks rows up in an index in an order unrelated to that index reads it at random, and
// once the index outgrows the page cache every lookup is a read from disk.
//
// So the file database streams the join (ReadFileDatabaseRows): the patients are read once in
// storage order into a table in memory, ordered by the number their appointments carry (the
// engine computes patientnr * 10 + 1, so its arithmetic holds), and the appointments are read
// once in storage order and looked up in it. What differs goes into a table of the temporary
// database (patient, appointment number and name, see kFoundTable), and one statement reads the
// rows of the findings from it in the order of the statement as written. Both tables are read
// once, whatever the size of the page cache; only the findings are looked up by index.
//
// The streamed join compares as the engine does:
// - The key: termine.patientnr has numeric affinity and the key expression none, so whole
//   numbers on both sides compare as numbers; Null joins nothing. Any other kind of value on
//   either side (text, a fraction, a key too large for whole numbers) leaves the join to the
//   statement.
// - The names: the statement compares "patientname COLLATE NOCASE_DE <> Name" (the data layer
//   adds the collation to a comparison of two columns for inequality; the explicit collation
//   wins over any the columns are declared with). Two texts are compared by the function behind
//   that collation, on the bytes the engine hands it (UTF-8; the streamed join requires the
//   database's text to be UTF-8). Null on either side is no finding. Both columns must have
//   text affinity (so no affinity converts a side and neither holds numbers), else the
//   statement runs; a blob leaves the join to the statement as soon as it meets a patient.
// - Every patient with the key joins the appointment: equal keys stay in the table side by side.
//
// The order: as written, the engine's stable sort meets equal days in the order of the patient
// walk (storage order of patient) and, within one patient, in the order of the index entries,
// which is storage order of termine; the sort keys day, patient position and appointment
// position give that order again.
//
// Where the streamed join cannot be exact, the statement form kSqlFileDatabase runs; where a
// table does not address its rows by _rowid_ (which both forms use), the statement as written.
//
// The statement form (kSqlFileDatabase) is a sort-merge join. The appointments are read once in
// storage order and sorted into their distinct pairs of patient number and name (g); the
// patients are sorted by the number their appointments carry (p). Each pair then looks its
// patients up in a temporary index of p in ascending order, so each page of that index is read
// once, and only the pairs whose name differs fetch their appointments again through the
// patient-number index. The sorts run in the engine's external sorter (GROUP BY), whose memory is
// bounded; a GROUP BY on a unique position keeps every patient row. The unary plus keeps the
// sorts from reading the tables through their indexes and the grouping from being dropped, and
// CROSS JOIN fixes the order of the loops. A pair stands for every appointment with that number
// and that exact name (the comparison is repeated per appointment), a Null patient number joins
// nothing in both forms, the key comparison has no affinity on either side, and the name
// comparison is unchanged.
const char* const clsTestWrongPatient::kSqlAsWritten =
    "SELECT termine.nr,datum,leistungsname,patient.patientnr,"
    "       patient.nr,patientname,name "
    "FROM termine INNER JOIN patient "
    "ON termine.patientnr=(patient.patientnr * 10 + 1) "
    "WHERE patientname <> Name AND termine.leistungsnr<90000 "
    "ORDER BY datum";
const char* const clsTestWrongPatient::kSqlFileDatabase =
    "SELECT t.nr,t.datum,t.leistungsname,p.patientnr,p.nr,t.patientname,p.name "
    "FROM (SELECT patientnr,patientname FROM termine WHERE leistungsnr<90000 "
    "      GROUP BY +patientnr,patientname) AS g "
    "CROSS JOIN (SELECT patientnr * 10 + 1 AS pnr,_rowid_ AS pos,patientnr,nr,name "
    "      FROM patient GROUP BY 1,+_rowid_) AS p "
    "CROSS JOIN termine AS t "
    "WHERE +g.patientnr=p.pnr AND g.patientname <> p.name "
    "  AND t.patientnr=g.patientnr AND t.patientname=g.patientname AND t.leistungsnr<90000 "
    "ORDER BY +t.datum,p.pos,t._rowid_";

namespace {

// What the database allows (see Prerequisites): the patients' count, the bytes of a text
// ("C3A4" in UTF-8), the declared types of the two name columns, and how many of the two tables
// are ordinary tables whose rows are addressed by _rowid_ (no column of that name, not WITHOUT
// ROWID, not a view).
constexpr const char* kSqlPrerequisites =
    "SELECT (SELECT count(*) FROM patient),hex(CAST('ä' AS BLOB)),"
    "(SELECT type FROM pragma_table_info('termine') WHERE name='patientname'),"
    "(SELECT type FROM pragma_table_info('patient') WHERE name='name'),"
    "(SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN ('termine','patient') "
    "   AND sql NOT LIKE '%rowid%')";

// A name as the streamed join takes it: text as its stored bytes, Null, or 0 for a blob. A
// column of text affinity holds no other kinds (numbers are stored as text), and every text sorts
// before every blob, so one comparison tells them apart (typeof() costs a function call a row).
#define KALIVO_NAME_AS_READ(column) \
  "CASE WHEN " column ">=X'' THEN 0 ELSE CAST(" column " AS BLOB) END"

constexpr const char* kSqlPatients =
    "SELECT patientnr * 10 + 1,_rowid_," KALIVO_NAME_AS_READ("name") " FROM patient";
constexpr const char* kSqlAppointments =
    "SELECT patientnr," KALIVO_NAME_AS_READ("patientname") " FROM termine "
    "WHERE leistungsnr<90000";
#undef KALIVO_NAME_AS_READ

// The table of the temporary database with what the streamed join found: each patient (row p)
// with an appointment number k and the bytes n of an appointment name that differs from the
// patient's. It stands for every appointment with that number and exactly that name, which the
// statement reading the rows finds again through the index of the patient number; only the
// numbers with findings are looked up there.
constexpr const char* kFoundTable = "temp.solvik3_wrong_patient";
constexpr const char* kSqlFound =
    "SELECT t.nr,t.datum,t.leistungsname,p.patientnr,p.nr,t.patientname,p.name "
    "FROM temp.solvik3_wrong_patient AS w CROSS JOIN termine AS t CROSS JOIN patient AS p "
    "WHERE t.patientnr=w.k AND CAST(t.patientname AS BLOB)=w.n AND t.leistungsnr<90000 "
    "  AND p._rowid_=w.p "
    "ORDER BY +t.datum,w.p,t._rowid_";

// Memory the patients may take in the streamed join; more and the statement runs instead.
constexpr std::size_t kPatientBudget = std::size_t{48} << 20;

// The value of a whole number; false for every other kind.
bool WholeNumber(const Variant& v, std::int64_t& out) {
  if (const auto* l = std::get_if<std::int32_t>(&v.Raw())) {
    out = *l;
    return true;
  }
  if (const auto* ll = std::get_if<std::int64_t>(&v.Raw())) {
    out = *ll;
    return true;
  }
  return false;
}

// Whether a column declared with `type` has text affinity, by the engine's rules in their order:
// INT gives integer affinity, then CHAR, CLOB or TEXT give text.
bool TextAffinity(std::string_view type) {
  const std::string up = runtime::ToUpperAscii(type);
  auto has = [&up](const char* part) { return up.find(part) != std::string::npos; };
  return !has("INT") && (has("CHAR") || has("CLOB") || has("TEXT"));
}

// Asks the processor to fetch the cache line at `p`. GCC 12 with optimisation left
// __builtin_prefetch out of the loops below (none in its output), so x86 gets the instruction
// itself.
inline void Prefetch(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
#endif
}

// Memory for the large tables of the lookups, in huge pages where the system gives them: the
// lookups read them at random, and with small pages nearly each one also misses the address
// cache of the processor.
template <typename T>
struct HugePages {
  using value_type = T;
  HugePages() = default;
  template <typename U>
  HugePages(const HugePages<U>&) {}

  T* allocate(std::size_t n) {
    const std::size_t bytes = Rounded(n);
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    madvise(p, bytes, MADV_HUGEPAGE);  // a hint; without it the pages stay small
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) { munmap(p, Rounded(n)); }

  template <typename U>
  bool operator==(const HugePages<U>&) const {
    return true;
  }

 private:
  static std::size_t Rounded(std::size_t n) {
    constexpr std::size_t kPage = 4096;
    return (n * sizeof(T) + kPage - 1) / kPage * kPage;
  }
};

// The patients of the streamed join, ordered by key and then storage position, with a
// directory of key ranges so that a lookup reads one or two cache lines of the table.
class PatientTable {
 public:
  static constexpr std::uint32_t kNullName = 0xFFFFFFFF;
  static constexpr std::uint32_t kOtherName = 0xFFFFFFFE;  // a value that is no text

  struct Patient {
    std::int64_t key;
    std::uint32_t rowid;
    std::uint32_t name;  // offset in the name store, or kNullName / kOtherName
  };

  void Reserve(std::size_t n) { patients_.reserve(n); }

  // False when the table would outgrow kPatientBudget.
  bool Add(std::int64_t key, std::uint32_t rowid, const Variant& name) {
    std::uint32_t ref = kOtherName;
    if (name.IsNull()) {
      ref = kNullName;
    } else if (const auto* text = std::get_if<std::string>(&name.Raw())) {
      ref = StoreName(*text);
    }
    patients_.push_back({key, rowid, ref});
    return Bytes() <= kPatientBudget;
  }

  // Sorts the patients and builds the directory; call once after the last Add.
  void Finish() {
    auto before = [](const Patient& a, const Patient& b) {
      return a.key != b.key ? a.key < b.key : a.rowid < b.rowid;
    };
    // Patients are mostly stored in the order of their numbers: a short unsorted tail is sorted
    // and merged into the sorted part, with a buffer of the tail's size.
    const auto tail = std::is_sorted_until(patients_.begin(), patients_.end(), before);
    if (static_cast<std::size_t>(patients_.end() - tail) <= patients_.size() / 16) {
      std::sort(tail, patients_.end(), before);
      std::inplace_merge(patients_.begin(), tail, patients_.end(), before);
    } else {
      std::sort(patients_.begin(), patients_.end(), before);
    }
    recent_.clear();
    recent_.shrink_to_fit();
    if (patients_.empty()) return;
    min_ = patients_.front().key;
    const std::uint64_t span = Offset(patients_.back().key);
    // About two patients per directory entry.
    const std::uint64_t entries = std::max<std::uint64_t>(1, patients_.size() / 2);
    while (shift_ < 63 && (span >> shift_) >= entries) ++shift_;
    first_.assign(static_cast<std::size_t>((span >> shift_) + 2), 0);
    for (const Patient& p : patients_) ++first_[static_cast<std::size_t>(Bucket(p.key)) + 1];
    for (std::size_t b = 1; b < first_.size(); ++b) first_[b] += first_[b - 1];
  }

  // Lookups in two steps ahead of WithKey, so that the reads of many lookups overlap: the
  // directory entry of `key`, then (once that is read) the first and last patient it points to.
  void PrefetchDirectory(std::int64_t key) const {
    if (InRange(key)) Prefetch(first_.data() + Bucket(key));
  }
  void PrefetchPatients(std::int64_t key) const {
    if (!InRange(key)) return;
    const std::size_t b = static_cast<std::size_t>(Bucket(key));
    const std::uint32_t first = first_[b];
    const std::uint32_t end = first_[b + 1];
    if (end == first) return;
    Prefetch(patients_.data() + first);
    if (end > first + 1) Prefetch(patients_.data() + end - 1);
  }

  // The patients with `key`, in storage order.
  std::span<const Patient> WithKey(std::int64_t key) const {
    if (!InRange(key)) return {};
    const std::size_t b = static_cast<std::size_t>(Bucket(key));
    const Patient* lo = patients_.data() + first_[b];
    const Patient* hi = patients_.data() + first_[b + 1];
    auto byKey = [](const Patient& p, std::int64_t k) { return p.key < k; };
    lo = std::lower_bound(lo, hi, key, byKey);
    const Patient* end = lo;
    while (end != hi && end->key == key) ++end;
    return {lo, end};
  }

  // The name of a patient whose name is text.
  std::string_view Name(const Patient& p) const { return NameAt(p.name); }

 private:
  bool InRange(std::int64_t key) const {
    return !patients_.empty() && key >= min_ && key <= patients_.back().key;
  }

  std::string_view NameAt(std::uint32_t offset) const {
    const char* at = names_.data() + offset;
    std::uint32_t length = 0;
    std::memcpy(&length, at, sizeof length);
    return {at + sizeof length, length};
  }

  std::uint64_t Offset(std::int64_t key) const {
    return static_cast<std::uint64_t>(key) - static_cast<std::uint64_t>(min_);
  }
  std::uint64_t Bucket(std::int64_t key) const { return Offset(key) >> shift_; }

  std::size_t Bytes() const {
    return patients_.capacity() * sizeof(Patient) + names_.capacity() +
           recent_.size() * sizeof(std::uint32_t);
  }

  // Each name once per run of repeats: the store keeps the last offset of each hash slot, and
  // a name equal to the one there shares it.
  std::uint32_t StoreName(std::string_view text) {
    if (recent_.empty()) recent_.assign(kRecentSlots, kNullName);
    std::uint32_t& slot = recent_[std::hash<std::string_view>{}(text) % kRecentSlots];
    if (slot != kNullName && NameAt(slot) == text) return slot;
    if (names_.size() + sizeof(std::uint32_t) + text.size() >= kOtherName) return kOtherName;
    const auto offset = static_cast<std::uint32_t>(names_.size());
    const auto length = static_cast<std::uint32_t>(text.size());
    names_.append(reinterpret_cast<const char*>(&length), sizeof length);
    names_.append(text);
    slot = offset;
    return offset;
  }

  static constexpr std::size_t kRecentSlots = 4096;
  std::vector<Patient, HugePages<Patient>> patients_;
  std::string names_;  // each name: its length (4 bytes) and its bytes
  std::vector<std::uint32_t> recent_;
  std::vector<std::uint32_t, HugePages<std::uint32_t>>
      first_;  // first patient of each directory entry, and the end
  std::int64_t min_ = 0;
  int shift_ = 0;
};

// What the database allows: the statement forms and the streamed join need rows addressed by
// _rowid_; the streamed join also text of text affinity in UTF-8 and patients that fit memory.
struct Prerequisites {
  bool rowids = false;
  bool streamed = false;
  std::int64_t patients = 0;
};

Prerequisites ReadPrerequisites(db::Connection& cn) {
  auto probe = cn.OpenForwardOnly(kSqlPrerequisites);
  Prerequisites p;
  p.patients = probe->Fields(0).Value().ToLongLong();
  p.rowids = probe->Fields(4).Value().ToLongLong() == 2;
  p.streamed =
      p.rowids && NzText(probe->Fields(1).Value()) == "C3A4" &&
      TextAffinity(NzText(probe->Fields(2).Value())) &&
      TextAffinity(NzText(probe->Fields(3).Value())) &&
      static_cast<std::uint64_t>(p.patients) <= kPatientBudget / sizeof(PatientTable::Patient);
  probe->Close();
  return p;
}

// Reads the patients; nullopt when the streamed join cannot be exact or would take too much
// memory.
std::optional<PatientTable> ReadPatients(db::Connection& cn, std::int64_t count) {
  PatientTable table;
  table.Reserve(static_cast<std::size_t>(count));
  auto rs = cn.OpenForwardOnly(kSqlPatients);
  const db::Field& fKey = rs->Fields(0);
  const db::Field& fRowid = rs->Fields(1);
  const db::Field& fName = rs->Fields(2);
  for ([[maybe_unused]] db::Recordset& row : Rows(rs)) {
    if (fKey.Value().IsNull()) continue;  // joins nothing
    std::int64_t key = 0;
    std::int64_t rowid = 0;
    if (!WholeNumber(fKey.Value(), key) || !WholeNumber(fRowid.Value(), rowid) || rowid < 0 ||
        rowid > std::numeric_limits<std::uint32_t>::max())
      return std::nullopt;
    if (!table.Add(key, static_cast<std::uint32_t>(rowid), fName.Value())) return std::nullopt;
  }
  table.Finish();
  return table;
}

// The table of the temporary database with what was found (kFoundTable), made empty at the
// start and dropped at the end. What is found is written in batches of one statement each; the
// same finding again (another appointment with that number and name) is kept once.
class Findings {
 public:
  explicit Findings(db::Connection& cn) : cn_(cn) {
    Drop();
    cn_.Execute(std::string("CREATE TABLE ") + kFoundTable +
                " (k INTEGER, n BLOB, p INTEGER, PRIMARY KEY (k, n, p)) WITHOUT ROWID");
  }
  ~Findings() {
    try {
      Drop();
    } catch (...) {  // a failing drop must not hide the error being handled
    }
  }
  Findings(const Findings&) = delete;
  Findings& operator=(const Findings&) = delete;

  void Add(std::int64_t key, std::string_view name, std::uint32_t patient) {
    static const char* const kHex = "0123456789ABCDEF";
    batch_ += batch_.empty() ? std::string("INSERT OR IGNORE INTO ") + kFoundTable + " VALUES "
                             : std::string(",");
    batch_ += "(" + std::to_string(key) + ",X'";
    for (const char c : name) {
      batch_ += kHex[static_cast<unsigned char>(c) >> 4];
      batch_ += kHex[static_cast<unsigned char>(c) & 15];
    }
    batch_ += "'," + std::to_string(patient) + ")";
    if (++batched_ == kBatch || batch_.size() >= kBatchBytes) Flush();
  }
  void Flush() {
    if (batch_.empty()) return;
    cn_.Execute(batch_);
    batch_.clear();
    batched_ = 0;
  }

 private:
  void Drop() { cn_.Execute(std::string("DROP TABLE IF EXISTS ") + kFoundTable); }

  static constexpr int kBatch = 500;
  static constexpr std::size_t kBatchBytes = std::size_t{1} << 20;  // names may be long
  db::Connection& cn_;
  std::string batch_;
  int batched_ = 0;
};

// How a stream of appointments ended: every one compared, a value met that the streamed join
// does not compare exactly, or the sink would take no more.
enum class Stream { kDone, kInexact, kFull };

// Streams the appointments that `sql` reads (kSqlAppointments, perhaps with a range of rows)
// against the patients and hands `sink(key, name, patient)` each patient whose name differs from
// an appointment's; a sink that returns false ends the stream (kFull).
//
// The lookups read the patient table at random, and at this size nearly each read misses the
// processor's caches. So the appointments go through in batches: while a batch is read, the
// directory entries of its keys are fetched ahead; then the patients they point to; and a batch
// is compared only after the next one has been read, when its patients have arrived. The order
// in which findings are made does not matter: the reading statement sorts them.
template <typename Sink>
Stream StreamAppointments(db::Connection& cn, const std::string& sql,
                          const PatientTable& patients, Sink&& sink) {
  struct Appointment {
    std::int64_t key = 0;
    bool text = false;  // otherwise a blob
    std::string name;
  };
  constexpr std::size_t kBatch = 64;
  std::array<std::array<Appointment, kBatch>, 2> batches;
  std::array<std::size_t, 2> sizes{0, 0};

  auto compare = [&](const std::array<Appointment, kBatch>& batch, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      const Appointment& a = batch[i];
      for (const PatientTable::Patient& p : patients.WithKey(a.key)) {
        if (p.name == PatientTable::kNullName) continue;  // Null is no finding
        if (!a.text || p.name == PatientTable::kOtherName) return Stream::kInexact;
        const std::string_view name = patients.Name(p);
        // Equal bytes are equal in every collation; the comparison is for the rest.
        if (a.name != name && db::sqlite::CompareNoCase(a.name, name) != 0 &&
            !sink(a.key, std::string_view(a.name), p.rowid))
          return Stream::kFull;
      }
    }
    return Stream::kDone;
  };

  auto rs = cn.OpenForwardOnly(sql);
  const db::Field& fKey = rs->Fields(0);
  const db::Field& fName = rs->Fields(1);
  std::size_t current = 0;
  bool more = !rs->IsEOF();
  while (more) {
    auto& batch = batches[current];
    std::size_t& size = sizes[current];
    size = 0;
    for (; size < kBatch && (more = !rs->IsEOF()); rs->MoveNext()) {
      const Variant& keyValue = fKey.Value();
      const Variant& name = fName.Value();
      if (keyValue.IsNull() || name.IsNull()) continue;  // joins nothing, or no finding
      Appointment& a = batch[size];
      if (!WholeNumber(keyValue, a.key)) return Stream::kInexact;
      patients.PrefetchDirectory(a.key);
      const auto* text = std::get_if<std::string>(&name.Raw());
      a.text = text != nullptr;
      if (text) a.name.assign(*text);
      ++size;
    }
    for (std::size_t i = 0; i < size; ++i) patients.PrefetchPatients(batch[i].key);
    current = 1 - current;
    if (const Stream s = compare(batches[current], sizes[current]); s != Stream::kDone) return s;
    sizes[current] = 0;
  }
  return compare(batches[1 - current], sizes[1 - current]);
}

// The first row of the later half of the appointments by row number, for a table of at least
// `splitFrom` rows.
std::optional<std::int64_t> MiddleRow(db::Connection& cn, std::int64_t splitFrom) {
  // Each in a statement of its own: the engine reads a minimum or a maximum of the row number from
  // the end of the table only where it is the statement's single aggregate.
  auto rs = cn.OpenForwardOnly(
      "SELECT (SELECT min(_rowid_) FROM termine),(SELECT max(_rowid_) FROM termine)");
  std::int64_t first = 0;
  std::int64_t last = 0;
  if (!WholeNumber(rs->Fields(0).Value(), first) || !WholeNumber(rs->Fields(1).Value(), last) ||
      last - first + 1 < splitFrom)
    return std::nullopt;
  return first + (last - first) / 2 + 1;
}

// What a second session found in its half, for this session to write into the table of
// findings; kept in memory up to kSecondHalfBudget bytes.
struct Finding {
  std::int64_t key;
  std::string name;
  std::uint32_t patient;
};
constexpr std::size_t kSecondHalfBudget = std::size_t{8} << 20;

// Streams every appointment against the patients into `found`; false where a value meets the
// join that it does not compare exactly. A table of `splitFrom` rows or more is read in two
// halves at once (InTwoHalves; the lookups are independent), `inHalves` then true; what the
// second session finds comes back in memory, and where that outgrows its budget, this session
// reads that half again itself.
bool StreamAllAppointments(db::Connection& cn, const PatientTable& patients, Findings& found,
                           std::int64_t splitFrom, bool& inHalves) {
  auto toTable = [&found](std::int64_t key, std::string_view name, std::uint32_t patient) {
    found.Add(key, name, patient);
    return true;
  };
  inHalves = false;
  const std::optional<std::int64_t> middle = MiddleRow(cn, splitFrom);
  if (!middle) {
    const bool exact = StreamAppointments(cn, kSqlAppointments, patients, toTable) == Stream::kDone;
    found.Flush();
    return exact;
  }
  const std::string earlier =
      std::string(kSqlAppointments) + " AND _rowid_<" + std::to_string(*middle);
  const std::string later =
      std::string(kSqlAppointments) + " AND _rowid_>=" + std::to_string(*middle);
  bool onSecond = false;  // where the later half was read last; the future orders the write
  auto [ofEarlier, ofLater] = InTwoHalves(
      cn, [&](db::Connection& on) { return StreamAppointments(on, earlier, patients, toTable); },
      [&](db::Connection& on) {
        std::pair<Stream, std::vector<Finding>> result;
        onSecond = &on != &cn;
        if (!onSecond) {
          result.first = StreamAppointments(on, later, patients, toTable);
          return result;
        }
        std::size_t bytes = 0;
        result.first = StreamAppointments(
            on, later, patients, [&](std::int64_t key, std::string_view name, std::uint32_t p) {
              bytes += sizeof(Finding) + name.size();
              if (bytes > kSecondHalfBudget) return false;
              result.second.push_back({key, std::string(name), p});
              return true;
            });
        return result;
      });
  if (ofEarlier != Stream::kDone) return false;
  Stream rest = ofLater.first;
  if (rest == Stream::kFull) {
    rest = StreamAppointments(cn, later, patients, toTable);
  } else {
    for (const Finding& f : ofLater.second) found.Add(f.key, f.name, f.patient);
    inHalves = onSecond;
  }
  found.Flush();
  return rest == Stream::kDone;
}

}  // namespace

clsTestWrongPatient::FileForm clsTestWrongPatient::ReadFileDatabaseRows(
    db::Connection& cn, const std::function<void(const std::string& sql)>& read,
    std::int64_t splitFrom) {
  const Prerequisites prerequisites = ReadPrerequisites(cn);
  if (!prerequisites.rowids) {
    read(kSqlAsWritten);
    return FileForm::Statement;
  }
  std::optional<PatientTable> patients;
  if (prerequisites.streamed) patients = ReadPatients(cn, prerequisites.patients);
  if (patients) {
    Findings found(cn);
    bool inHalves = false;
    const bool streamed = StreamAllAppointments(cn, *patients, found, splitFrom, inHalves);
    patients.reset();
    if (streamed) {
      read(kSqlFound);
      return inHalves ? FileForm::StreamedInHalves : FileForm::Streamed;
    }
  }
  read(kSqlFileDatabase);
  return FileForm::Statement;
}

// No error handler of its own: an error reaches the caller unrecorded.
std::int32_t clsTestWrongPatient::RunTest() {
  db::Connection& cn = *env_->cn;
  std::int64_t found = 0;
  auto list = [&](const std::string& sql) {
    found = appointment::ListFoundRows(*env_, sql, WrongPatientEntry);
  };
  if (cn.Target().IsFileDatabase()) {
    ReadFileDatabaseRows(cn, list);
  } else {
    list(server::IsPostgres(cn) ? server::kWrongPatientSql : kSqlAsWritten);
  }
  return found > 0 ? trWarning : trOk;
}

}  // namespace solvik3
