// The command line of kalivo-dbgen.

#include <charconv>
#include <ostream>
#include <string>
#include <string_view>

#include "runtime/app_error.h"
#include "runtime/day_number.h"
#include "runtime/variant.h"
#include "tools/dbgen/dbgen.h"
#include "runtime/command_line.h"

namespace dbgen {

namespace {

constexpr const char* kHelp =
    "kalivo-dbgen – erzeugt eine Terminplanungs-Datenbank (SQLite) für Tests und Vorführungen.\n"
    "\n"
    "Aufruf: kalivo-dbgen --out DATEI [Optionen]\n"
    "        kalivo-dbgen --odbc VERBINDUNG [Optionen]\n"
    "\n"
    "  --out DATEI            die zu erzeugende Datei; eine frühere Ausgabe von kalivo-dbgen\n"
    "                         wird ersetzt, jede andere Datei bleibt unberührt\n"
    "  --odbc VERBINDUNG      statt einer Datei eine leere PostgreSQL-Datenbank füllen, über\n"
    "                         ODBC (\"DSN=...\" oder \"Driver=...;Servername=...;Database=...\");\n"
    "                         gleiche Zeilen wie in einer Datei mit denselben Optionen\n"
    "  --seed N               Startwert der Zufallsdaten (Standard 1): gleicher Startwert,\n"
    "                         gleiche Daten\n"
    "  --size TERMINE         Zahl der Termine (Standard 20000, höchstens 10000000); Praxisgröße,\n"
    "                         Patientenzahl und Zeitraum wachsen mit\n"
    "  --version V            Datenbankversion in praxis.version (Standard 35)\n"
    "  --stichtag DATUM       der Tag, den die Daten als heute ansehen, als TT.MM.JJJJ oder\n"
    "                         JJJJ-MM-TT (Standard 14.12.2026)\n"
    "  --faults               für jede Prüfung von Solvik3 genau einen erkennbaren Fehler "
    "einbauen\n"
    "  --empty                nur das Schema und die Praxiszeile, keine weiteren Daten\n"
    "  --help                 diese Hilfe\n"
    "\n"
    "Rückgabewert: 0 erledigt, 1 Datenbank nicht geschrieben, 2 fehlerhafter Aufruf.\n";

// Thrown for any faulty invocation; RunCommandLine prints the text with a hint to --help and
// returns 2.
struct UsageError {
  std::string text;
};

// from_chars accepts an optional leading minus but no plus sign or whitespace, the whole text must
// be consumed, and out-of-range numbers fail with a non-zero error code.
bool ParseWhole(std::string_view text, std::int64_t& out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, out);
  return result.ec == std::errc() && result.ptr == end;
}

std::int64_t Number(const std::string& option, const std::string& text, std::int64_t lo,
                    std::int64_t hi) {
  std::int64_t value = 0;
  // Both bounds are inclusive; any failure produces the same German message naming the allowed
  // range.
  if (!ParseWhole(text, value) || value < lo || value > hi) {
    throw UsageError{"Die Option " + option + " erwartet eine ganze Zahl von " +
                     std::to_string(lo) + " bis " + std::to_string(hi) + ", nicht '" + text + "'."};
  }
  return value;
}

// "TT.MM.JJJJ" or "JJJJ-MM-TT".
std::int32_t Day(const std::string& option, const std::string& text) {
  std::int64_t y = 0;
  std::int64_t m = 0;
  std::int64_t d = 0;
  bool ok = false;
  // The separator positions choose the format: "14.12.2026" yields d = 14, m = 12, y = 2026, and
  // "2026-12-14" the same date.
  if (text.size() == 10 && text[2] == '.' && text[5] == '.') {
    ok = ParseWhole(std::string_view(text).substr(0, 2), d) &&
         ParseWhole(std::string_view(text).substr(3, 2), m) &&
         ParseWhole(std::string_view(text).substr(6, 4), y);
  } else if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    ok = ParseWhole(std::string_view(text).substr(0, 4), y) &&
         ParseWhole(std::string_view(text).substr(5, 2), m) &&
         ParseWhole(std::string_view(text).substr(8, 2), d);
  }
  // IsValidDate rejects well-formed but impossible dates such as 31.02.2026.
  if (!ok || !runtime::IsValidDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d))) {
    throw UsageError{"Die Option " + option +
                     " erwartet ein Datum als TT.MM.JJJJ oder JJJJ-MM-TT, "
                     "nicht '" +
                     text + "'."};
  }
  return runtime::DayNumberFromDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
}

std::string DateText(std::int32_t day) { return runtime::FormatDate(day, "dd.mm.yyyy"); }

std::string Amount(std::int64_t n, const char* one, const char* many) {
  // Only exactly 1 takes the singular, so zero uses the plural: "0 Termine".
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string SummaryLine(const Options& o, const Summary& s) {
  // The file name is shown for --out and a fixed word for an ODBC target; an empty run stops after
  // the version.
  std::string line =
      "kalivo-dbgen: " + (o.odbc.empty() ? o.out : std::string("Serverdatenbank")) +
      " geschrieben (Version " + std::to_string(o.version);
  if (o.empty) return line + "): leeres Schema mit Praxiszeile.";
  line +=
      ", Startwert " + std::to_string(o.seed) + "): " + Amount(s.appointments, "Termin", "Termine");
  // The date range is only printed when there is at least one appointment, since firstDay and
  // lastDay mean nothing otherwise.
  if (s.appointments > 0) line += " vom " + DateText(s.firstDay) + " bis " + DateText(s.lastDay);
  line += ", " + Amount(s.shifts, "Schichteintrag", "Schichteinträge") + ", " +
          Amount(s.otherEntries, "weiterer Kalendereintrag", "weitere Kalendereinträge") + ", " +
          Amount(s.patients, "Patient", "Patienten") + ", " +
          Amount(s.practitioners, "Behandler", "Behandler") + ", " +
          Amount(s.employees, "Mitarbeiter", "Mitarbeiter") + ", " +
          Amount(s.rooms, "Raum", "Räume") + ", " + Amount(s.services, "Leistung", "Leistungen") +
          ", " + Amount(s.journal, "Journaleintrag", "Journaleinträge") + ", " +
          Amount(s.bookings, "Zeitbuchung", "Zeitbuchungen");
  if (o.faults) line += ", " + Amount(s.faults, "eingebauter Fehler", "eingebaute Fehler");
  return line + ".";
}

}  // namespace

// Works in two phases: parsing, where a UsageError returns 2, then generation, where an AppError
// returns 1; other exceptions are not caught here.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options options;
  try {
    for (std::size_t i = 0; i < args.size(); ++i) {
      std::string option = args[i];
      std::string value;
      bool hasValue = false;
      // Only arguments starting with "--" are split, at the first '=': "--seed=7" becomes option
      // "--seed" with value "7", and "--out=" gives an empty value that the --out check rejects.
      if (const auto eq = option.find('='); option.rfind("--", 0) == 0 && eq != std::string::npos) {
        value = option.substr(eq + 1);
        option = option.substr(0, eq);
        hasValue = true;
      }
      // Without an inline value the next argument is consumed and i advances past it, so "--out
      // --seed" takes "--seed" as the file name.
      auto takeValue = [&]() -> std::string {
        if (hasValue) return value;
        if (i + 1 >= args.size()) throw UsageError{"Zur Option " + option + " fehlt der Wert."};
        return args[++i];
      };
      // Flags reject inline values such as "--faults=1".
      auto noValue = [&]() {
        if (hasValue) throw UsageError{"Die Option " + option + " erwartet keinen Wert."};
      };
      // Help ends parsing at once with exit code 0, so arguments after it are never checked.
      if (runtime::IsHelpWord(option)) {
        noValue();
        out << kHelp;
        return 0;
      } else if (option == "--out") {
        options.out = takeValue();
        if (options.out.empty()) throw UsageError{"Die Option --out erwartet einen Dateinamen."};
      } else if (option == "--odbc") {
        options.odbc = takeValue();
        if (options.odbc.empty())
          throw UsageError{"Die Option --odbc erwartet eine ODBC-Verbindungszeichenfolge."};
      } else if (option == "--seed") {
        // The range is the whole uint32, so the cast never truncates.
        options.seed = static_cast<std::uint32_t>(Number(option, takeValue(), 0, 4294967295LL));
      } else if (option == "--size") {
        // A size of 0 is accepted; the upper bound is kMaxAppointments.
        options.appointments =
            static_cast<std::int32_t>(Number(option, takeValue(), 0, kMaxAppointments));
      } else if (option == "--version") {
        options.version = static_cast<std::int32_t>(Number(option, takeValue(), 1, 99));
      } else if (option == "--stichtag") {
        // Each value option may repeat and the last occurrence wins.
        options.today = Day(option, takeValue());
      } else if (option == "--faults") {
        noValue();
        options.faults = true;
      } else if (option == "--empty") {
        noValue();
        options.empty = true;
      } else {
        // The message quotes the argument as given, including any "=value" part.
        throw UsageError{"Unbekannte Option '" + args[i] + "'."};
      }
    }
    // The cross-checks run after the loop, so the order of options does not matter.
    if (options.out.empty() && options.odbc.empty())
      throw UsageError{"Die Ausgabedatei fehlt (--out DATEI oder --odbc VERBINDUNG)."};
    if (!options.out.empty() && !options.odbc.empty())
      throw UsageError{"Die Optionen --out und --odbc schließen einander aus."};
    if (options.empty && options.faults) {
      throw UsageError{"Die Optionen --empty und --faults schließen einander aus."};
    }
  } catch (const UsageError& e) {
    err << "kalivo-dbgen: " << e.text << "\nHilfe: kalivo-dbgen --help\n";
    return 2;
  }
  try {
    Summary summary;
    // Generate fills summary, which SummaryLine only reads after a successful run.
    Generate(options, &summary);
    out << SummaryLine(options, summary) << "\n";
    return 0;
  } catch (const runtime::AppError& e) {
    err << "kalivo-dbgen: " << e.description << "\n";
    return 1;
  }
}

}  // namespace dbgen
