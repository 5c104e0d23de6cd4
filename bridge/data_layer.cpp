/*
 * Reads patient records from the host through transport_ and shapes them into runtime
 * dictionaries, together with the date and text helpers those records use. Single-record reads
 * take the transport's exclusive section, read each field by identifier, and release the section
 * on success and on failure. A name search fetches a reply of fixed-layout lines and parses each
 * line into a hit kept in searchList_; GetPatientFirst fills that list and GetPatientNext steps
 * through it with position_. Patient and practice numbers out of range raise 100 and 101, invalid
 * dates raise type mismatch, and dates with zero parts become kDateSentinel.
 */
#include "bridge/data_layer.h"

#include <iterator>

#include "platform/code_page.h"
#include "runtime/app_error.h"
#include "runtime/day_number.h"
#include "runtime/text.h"

namespace bridge {
namespace {

// GetPatientData rejects patient numbers outside 1..399999 with error 100.
constexpr std::int32_t kLastPatient = 399999;
// SetPraxisId and GetPatientData accept practices 1..8 and reject others with error 101.
constexpr std::int32_t kLastPractice = 8;

// One key of the patient record and the field identifier the host answers it from.
struct FieldKey {
  const char* key;
  const char* field;
};

// The keys between "patgeb" and "patvip", in record order; all plain texts of the host.
constexpr FieldKey kTextFields[] = {
    {"patanr", "#anr"},   {"patstr", "#str"},     {"patlkz", "#lkz"}, {"patplz", "#plz"},
    {"patort", "#pot"},   {"pattel", "#tel"},     {"pattl2", "#tl2"}, {"pattl3", "#tl3"},
    {"patmobil", "#tmo"}, {"patfax", "#fax"},     {"patema", "#ema"}, {"patkkb", "#kkb"},
    {"patvsa", "#vsa"},   {"patvnr", "#vnr"},     {"patvnw", "#vnw"}, {"patabg", "#abg"},
    {"patber", "#job"},   {"patsex", "#mw(M/W)"}, {"patbem", "#bem"}, {"patest", "#est"},
    {"patesi", "#esi"},   {"prxesi", "#esp"},
};
// The keys after "patvip".
constexpr FieldKey kTrailingFields[] = {
    {"patpic", "#pic"},
    {"patcav", "#cav"},
    {"patdoc", "#uba"},
    {"patrec", "#rec"},
};

// Numbers other than 100 and 101 get a generic text; all carry kErrorSource.
[[noreturn]] void RaiseDataError(std::int32_t number) {
  const char* text = number == 100   ? "Fehlerhafte Patientenummer"
                     : number == 101 ? "Fehlerhafte Praxisnummer"
                                     : "Undefinierter Fehler";
  throw runtime::AppError(number, text, kErrorSource);
}

// A number as the runtime converts text (error 13 when it is none).
std::int32_t ToLong(std::string_view text) { return runtime::Variant(text).ToLong(); }

double DateOf(std::string_view day, std::string_view month, int year) {
  const int d = ToLong(day);
  const int m = ToLong(month);
  // Day and month are checked against the year, so "31.02.1990" raises type mismatch.
  if (!runtime::IsValidDate(year, m, d)) throw runtime::AppError(runtime::kErrTypeMismatch);
  return runtime::DayNumberFromDate(year, m, d);
}

// Characters `from` (counted from 1) on, at most `count`; shorter or empty past the end.
std::string_view Mid(std::string_view text, std::size_t from, std::size_t count) {
  if (from - 1 >= text.size()) return {};
  return text.substr(from - 1, count);
}

std::shared_ptr<runtime::Dictionary> ParseHit(std::u16string_view line) {
  // patient number | sep | practice | sep | display text | birth date (last 8 characters)
  const std::string number = platform::Utf16ToUtf8(line.substr(0, 6));
  const std::string practice = platform::Utf16ToUtf8(line.substr(7, 1));
  // The caller guarantees at least 17 characters, so the length never underflows: a 30-character
  // line gives 13 display characters from index 9 and the date from index 22.
  const std::string display = platform::Utf16ToUtf8(line.substr(9, line.size() - 17));
  const std::string date =
      runtime::Trim(platform::Utf16ToUtf8(line.substr(line.size() - 8)), runtime::kBlank);
  auto hit = std::make_shared<runtime::Dictionary>();
  hit->Add("patnum", runtime::Variant(ToLong(number)));
  hit->Add("prxnum", runtime::Variant(ToLong(practice)));
  hit->Add("ipanz", runtime::Variant(runtime::Trim(display, runtime::kBlank)));
  hit->Add("patgb2", runtime::Variant(DisplayDate(date)));
  hit->Add("patgeb", runtime::Variant::Date(TwoDigitDate(date)));
  return hit;
}

}  // namespace

double FourDigitDate(std::string_view text) {
  // Expects "dd.mm.ccyy": "24.12.1987" gives day 24, month 12, century 19 and year 87, so 1987.
  const std::string_view day = Mid(text, 1, 2), month = Mid(text, 4, 2), century = Mid(text, 7, 2),
                         year = Mid(text, 9, 2);
  // A zero day, month or century marks an unknown date and gives the sentinel instead of an error.
  if (day == "00" || month == "00" || century == "00") return kDateSentinel;
  return DateOf(day, month, ToLong(century) * 100 + ToLong(year));
}

double TwoDigitDate(std::string_view text) {
  const std::string_view day = Mid(text, 1, 2), month = Mid(text, 4, 2), year = Mid(text, 7, 2);
  // The separator between month and year sets the century: "05.03/21" means 2021, "05.03.87" 1987
  // and "05.03-99" 1899; any other separator gives the sentinel.
  const std::string_view mark = Mid(text, 6, 1);
  int century;
  if (mark == "/") {
    century = 20;
  } else if (mark == ".") {
    century = 19;
  } else if (mark == "-") {
    century = 18;
  } else {
    return kDateSentinel;
  }
  if (day == "00" || month == "00") return kDateSentinel;
  return DateOf(day, month, century * 100 + ToLong(year));
}

std::string DisplayDate(std::string_view trimmedField) {
  // Any other length, the empty field included, gives the zero date; otherwise positions 2 and 5
  // become dots, so "05.03/21" shows as "05.03.21".
  if (trimmedField.size() != 8) return "00.00.00";
  std::string out(trimmedField);
  out[2] = '.';
  out[5] = '.';
  return out;
}

// Trims, removes only the first occurrence of part, and trims again: " Anna Dr. " with "Dr." gives
// "Anna".
std::string RemoveText(std::string_view text, std::string_view part) {
  std::string trimmed = runtime::Trim(text, runtime::kBlank);
  if (part.empty()) return trimmed;
  const auto at = trimmed.find(part);
  if (at == std::string::npos) return trimmed;
  return runtime::Trim(trimmed.substr(0, at) + trimmed.substr(at + part.size()), runtime::kBlank);
}

void clsVlPrivat::SetPraxisId(std::int32_t practice) {
  if (practice < 1 || practice > kLastPractice) RaiseDataError(101);
  practice_ = practice;
}

std::int32_t clsVlPrivat::GetActualPraxisNr() {
  const std::int32_t r = ToLong(transport_.FeldLaden("#prx"));
  // A host practice below 1 counts as practice 1.
  return r < 1 ? 1 : r;
}

std::int32_t clsVlPrivat::GetActualPatientNr(std::int32_t& prx) {
  try {
    // A setting such as "1234-2" answers without the host: patient 1234, practice 2. The dash must
    // not come first, and the practice is used as read.
    const std::string recent = runtime::Trim(
        transport_.Settings().Read("Kalivo", "RecentlySelectedPatient"), runtime::kBlank);
    const auto dash = recent.find('-');
    if (!recent.empty() && dash != std::string::npos && dash > 0) {
      const std::int32_t patient = ToLong(std::string_view(recent).substr(0, dash));
      prx = ToLong(std::string_view(recent).substr(dash + 1));
      return patient;
    }
  } catch (const runtime::AppError&) {
    prx = 0;
    throw;
  }
  // Without a usable setting, patient and practice come from the host inside the exclusive
  // section.
  transport_.ExklusivSetzen();  // raises without holding the section
  try {
    const std::int32_t patient = ToLong(transport_.FeldLaden("#pnr"));
    prx = ToLong(transport_.FeldLaden("#prx"));
    transport_.NichtExklusivSetzen();
    if (prx < 1) prx = 1;
    return patient;
  } catch (const runtime::AppError&) {
    // Any host error releases the section quietly and then propagates with prx 0.
    transport_.ReleaseQuietly();
    prx = 0;
    throw;
  }
}

std::shared_ptr<runtime::Dictionary> clsVlPrivat::GetPatientData(std::int32_t pnr,
                                                                 std::int32_t prx) {
  if (pnr < 1 || pnr > kLastPatient) RaiseDataError(100);
  if (prx == 0) prx = practice_;
  if (prx < 1 || prx > kLastPractice) RaiseDataError(101);
  transport_.ExklusivSetzen();  // raises without holding the section
  try {
    transport_.LoadPatient(pnr, prx);
    auto record = BuildRecord(pnr, prx);
    transport_.NichtExklusivSetzen();
    return record;
  } catch (const runtime::AppError& e) {
    // The section is released before the error number is checked, so the nothing case also leaves
    // it free.
    transport_.ReleaseQuietly();
    if (e.number == 15) return nullptr;  // the host could not load the patient: "nothing"
    throw;
  }
}

std::shared_ptr<runtime::Dictionary> clsVlPrivat::BuildRecord(std::int32_t pnr, std::int32_t prx) {
  auto record = std::make_shared<runtime::Dictionary>();
  // The eight keys besides the two tables.
  record->Reserve(8 + std::size(kTextFields) + std::size(kTrailingFields));
  auto field = [&](const char* id) { return transport_.FeldLaden(id); };
  record->Add("patnum", runtime::Variant(pnr));
  record->Add("prxnum", runtime::Variant(prx));
  // Title and suffix are read first because they are stripped from the last and first names below.
  const std::string title = field("#ptt");
  const std::string suffix = field("#pnz");
  record->Add("pattit", runtime::Variant(title));
  record->Add("patnzs", runtime::Variant(suffix));
  record->Add("patnam", runtime::Variant(RemoveText(field("#ptn"), suffix)));
  record->Add("patvnm", runtime::Variant(RemoveText(field("#ptv"), title)));
  record->Add("patgeb", runtime::Variant::Date(FourDigitDate(field("#ptd4"))));
  for (const FieldKey& f : kTextFields) record->Add(f.key, runtime::Variant(field(f.field)));
  // 1 only when the host field is exactly "VIP", otherwise 0, as a 16-bit integer.
  record->Add("patvip",
              runtime::Variant(static_cast<std::int16_t>(field("#vip") == "VIP" ? 1 : 0)));
  for (const FieldKey& f : kTrailingFields) record->Add(f.key, runtime::Variant(field(f.field)));
  return record;
}

std::shared_ptr<runtime::Dictionary> clsVlPrivat::GetPatientFirst(const std::string& sLastName,
                                                                  const std::string& sFirstName,
                                                                  std::int32_t nPrxNr) {
  try {
    // 0 uses practice_, a negative number leaves the practice empty, and a positive one is sent as
    // given; the query reads "last;first;;practice;PM".
    const std::string practice = nPrxNr == 0  ? std::to_string(practice_)
                                 : nPrxNr < 0 ? std::string()
                                              : std::to_string(nPrxNr);
    const std::u16string reply = platform::Utf8ToUtf16(
        transport_.IPliste(sLastName + ";" + sFirstName + ";;" + practice + ";PM"));
    // Every search replaces the list, also one without hits: a short reply ("ENoMatch") must
    // not leave the previous search's hits to be handed out as this one's.
    searchList_.emplace();
    position_ = 0;
    std::size_t pos = 0;
    // Each line must end in CRLF and hold at least 17 characters, or the search fails; parsing
    // stops once fewer than two characters remain.
    while (pos + 1 < reply.size()) {
      const auto end = reply.find(u"\r\n", pos);
      if (end == std::u16string::npos) throw runtime::AppError(runtime::kErrInvalidCall);
      const std::u16string_view line(reply.data() + pos, end - pos);
      if (line.size() < 17) throw runtime::AppError(runtime::kErrInvalidCall);
      searchList_->push_back(ParseHit(line));
      pos = end + 2;
    }
    // Hands out the first hit, or null when the reply held none.
    return GetPatientNext();
  } catch (const runtime::AppError&) {
    // Any failure drops the whole list, so a later GetPatientNext returns null instead of partial
    // hits.
    searchList_.reset();
    position_ = 0;
    throw;
  }
}

std::shared_ptr<runtime::Dictionary> clsVlPrivat::GetPatientNext() {
  // position_ counts the hits already returned: after three of three it equals the size, and
  // further calls return null.
  if (!searchList_ || position_ >= static_cast<std::int32_t>(searchList_->size())) return nullptr;
  ++position_;
  return (*searchList_)[static_cast<std::size_t>(position_ - 1)];
}

}  // namespace bridge
