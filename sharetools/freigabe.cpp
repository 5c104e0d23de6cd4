/*
 * Carries out the Freigabe command. RunFreigabe checks in a fixed order: a lone help word, the
 * length limits, a known system version, the option and its argument count, the path for -RW and
 * -R, and umlauts in the third argument. Only then does it remove or add a share through
 * env.shares. Each refusal returns its exit code and either writes its reason to env.err or shows
 * a message box. NextCodePoint gives both the length limit and the umlaut test the same view of
 * characters.
 */
#include "sharetools/freigabe.h"
#include "runtime/command_line.h"

#include <ostream>

#include "platform/file_system.h"

namespace sharetools {

namespace {

// Usage stands for every option that is not recognised, no option included.
enum class Mode { FullAccess, ReadOnly, Remove, Usage };

// Upper case of the letters a to z only, as the option is compared.
std::string UpperAsciiLetters(std::string text) {
  // Only ASCII letters change, so the comparison never depends on the locale.
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

Mode ModeOf(const std::string& option) {
  const std::string upper = UpperAsciiLetters(option);
  // The match is exact after upper-casing, so "-RWX" and "-RW " both fall to Usage.
  if (upper == "-RW") return Mode::FullAccess;
  if (upper == "-R") return Mode::ReadOnly;
  if (upper == "-D") return Mode::Remove;
  return Mode::Usage;
}

// The next code point of UTF-8 text at `i` (advancing i); a byte that starts no valid sequence
// is returned as itself.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  // extra is the number of continuation bytes the lead announces: F0–F4 three, E0–EF two, C2–DF
  // one. Any other byte, continuation bytes included, starts nothing.
  const std::size_t extra = lead >= 0xF0 && lead <= 0xF4  ? 3
                            : lead >= 0xE0 && lead < 0xF0 ? 2
                            : lead >= 0xC2 && lead < 0xE0 ? 1
                                                          : 0;
  // Such a byte, or a sequence the text's end cuts off, is returned as its bare value and only one
  // byte is consumed. For example, a lone 0xDF comes back as U+00DF ß, which is how code-page text
  // is caught.
  if (extra == 0 || i + extra >= text.size()) {
    ++i;
    return lead;
  }
  // The mask keeps the lead's payload bits: 0x3F >> 1 = 0x1F for one extra byte, 0x0F for two and
  // 0x07 for three.
  char32_t cp = lead & (0x3F >> extra);
  for (std::size_t k = 1; k <= extra; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    // One bad continuation byte drops the whole sequence; only the lead is consumed, so the next
    // byte is read afresh.
    if ((next & 0xC0) != 0x80) {
      ++i;
      return lead;
    }
    // For example, C3 A4 gives (0x03 << 6) | 0x24 = 0xE4, which is ä.
    cp = (cp << 6) | (next & 0x3F);
  }
  i += extra + 1;
  return cp;
}

std::size_t CharacterCount(std::string_view text) {
  std::size_t n = 0;
  // n counts code points, so each undecodable byte counts as one character; 249 letters é (498
  // bytes) count as 249.
  for (std::size_t i = 0; i < text.size(); ++n) NextCodePoint(text, i);
  return n;
}

bool WithinLimits(const std::vector<std::string>& args) {
  // Only the option (limit 19) and the next three arguments (limit 249) are measured; a fifth
  // argument is never used, so it is never measured.
  for (std::size_t i = 0; i < args.size() && i < 4; ++i)
    if (CharacterCount(args[i]) > (i == 0 ? kMaxOptionLength : kMaxArgumentLength)) return false;
  return true;
}

void ShowUsage(platform::Dialogs& dialogs) {
  dialogs.MsgBox(FreigabeUsageText(), platform::mbInformation, kFreigabeCaption);
}

}  // namespace

bool ContainsUmlaut(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // A lone 0xC3 comes back as Ã and matches nothing, while lone 0xC4 or 0xFC match Ä or ü.
    switch (NextCodePoint(text, i)) {
      case U'Ä':
      case U'Ö':
      case U'Ü':
      case U'ß':
      case U'ä':
      case U'ö':
      case U'ü': return true;
      default: break;
    }
  }
  return false;
}

std::string FreigabeUsageText() {
  return "Freigabe.exe\n"
         "Programm zum Einrichten einer Freigabe für Ordner\n\n\n"
         "Aufrufparameter:\n\n\n"
         "-RW Pfad Freigabename [Kommentar]\n(Gibt den genannten Ordner für Vollzugriff frei)\n\n"
         "-R  Pfad Freigabename [Kommentar]\n(Gibt den genannten Ordner für Lesezugriff frei)\n\n"
         "-D  Freigabename\n(Entfernt die Freigabe für den genannten Order)\n\n"
         "-?\n(Zeigt diese Box an)\n\n\n"
         "Achten Sie bitte darauf, für den Freigabenamen keine\n"
         "Sonderzeichen (ä, Ä, ü, Ü, ö, Ö, ß) zu verwenden!.";
}

std::string FreigabeHelpText() {
  return "Aufruf: Freigabe -RW|-R Pfad Freigabename [Kommentar]\n"
         "       Freigabe -D Freigabename\n"
         "       Freigabe --help\n"
         "\n"
         "Gibt einen Ordner im Netzwerk frei (Samba-Benutzerfreigabe) oder entfernt eine "
         "Freigabe.\n"
         "  -RW  Ordner für Vollzugriff freigeben (jedes angemeldete Konto, keine Gäste)\n"
         "  -R   Ordner für Lesezugriff freigeben (ebenso)\n"
         "  -D   Freigabe entfernen (eine Freigabe, die nicht besteht, ist kein Fehler)\n"
         "Die Option darf klein geschrieben werden. Jeder andere Aufruf zeigt die Hilfe als\n"
         "Meldungsfenster. Der Freigabename darf keine Umlaute und kein ß enthalten.\n"
         "\n"
         "Rückgabewerte:\n"
         "   0  Freigabe eingerichtet oder entfernt (oder es gab sie nicht), oder Hilfe angezeigt\n"
         "   1  die Systemversion ist nicht abfragbar\n"
         "   2  ein Argument fehlt oder ist zu lang (Option über 19, sonst über 249 Zeichen)\n"
         "   3  der Pfad existiert nicht\n"
         "   4  die Freigabe konnte nicht eingerichtet oder entfernt werden (Grund auf stderr)\n"
         "  11  der Freigabename enthält Umlaute oder ß\n"
         "Eine Ablehnung ohne eigenes Meldungsfenster nennt ihren Grund auf stderr.\n"
         "\n"
         "Umgebung: KALIVO_SMB_CONF nennt eine eigene smb.conf (sonst die von Samba);\n"
         "KALIVO_UI=console|qt wählt die Form der Meldungen.\n";
}

int RunFreigabe(const std::vector<std::string>& args, FreigabeEnv& env) {
  // Help goes to out only when it is the sole argument, so "--help x" falls through to the usage
  // box.
  if (args.size() == 1 && runtime::IsHelpWord(args[0])) {
    env.out << FreigabeHelpText();
    return kFreigabeOk;
  }
  // Over-long arguments are refused as a whole, never cut to a different name or path.
  if (!WithinLimits(args)) {
    // The length check comes before the version check, so an overlong call ends with 2 even when
    // the version is unknown.
    ShowUsage(env.dialogs);
    env.err << "Freigabe: Ein Argument ist zu lang (die Option höchstens " << kMaxOptionLength
            << ", jedes andere höchstens " << kMaxArgumentLength
            << " Zeichen); es wurde nichts geändert.\n";
    return kFreigabeMissingArgument;
  }
  // Everything below needs a known version; without one, even a call that would show the usage box
  // ends with 1.
  if (!env.versionKnown) {
    env.err << "Freigabe: Die Systemversion ist nicht abfragbar; es wurde nichts geändert.\n";
    return kFreigabeNoVersion;
  }

  const Mode mode = args.empty() ? Mode::Usage : ModeOf(args[0]);
  // args[0] exists here, because empty args is always Usage.
  if (args.size() < 2 && mode != Mode::Usage) {
    env.err << "Freigabe: Nach " << args[0] << " fehlt "
            << (mode == Mode::Remove ? "der Freigabename" : "der Pfad") << ".\n";
    return kFreigabeMissingArgument;
  }
  const bool hasThird = args.size() >= 3;
  // Missing arguments become empty strings; the fourth is the comment, and later arguments are
  // ignored.
  const std::string second = args.size() >= 2 ? args[1] : std::string();
  const std::string third = hasThird ? args[2] : std::string();
  const std::string comment = args.size() >= 4 ? args[3] : std::string();

  if (mode == Mode::FullAccess || mode == Mode::ReadOnly) {
    platform::FileSystem& files = platform::FileSystem::Default();
    // An existing file passes as well as a folder; only an empty path or one that is neither is
    // refused.
    if (second.empty() || !(files.IsFolder(second) || files.IsFile(second))) {
      if (second.empty())
        env.err << "Freigabe: Der Pfad ist leer; die Freigabe wurde nicht eingerichtet.\n";
      else
        env.err << "Freigabe: Der Ordner \"" << second
                << "\" existiert nicht; die Freigabe wurde nicht eingerichtet.\n";
      return kFreigabePathMissing;
    }
  }
  // The check applies in every mode, Usage and Remove included. The third argument is tested even
  // where nothing uses it, while -D's own share name, the second argument, never is.
  if (hasThird && ContainsUmlaut(third)) {
    env.dialogs.MsgBox(
        "Der Freigabename enthält Umlaute oder Sonderzeichen\nDie Freigabe konnte nicht erteilt "
        "werden!",
        platform::mbOKOnly, kFreigabeCaption);
    return kFreigabeUmlaut;
  }

  std::string reason;
  switch (mode) {
    // The usage box comes only after the path and umlaut checks, so -X with an umlaut name ends
    // with 11.
    case Mode::Usage: ShowUsage(env.dialogs); return kFreigabeOk;
    case Mode::Remove: {
      // An installer removes a share before it adds it again: nothing to remove is no failure.
      const long rc = env.shares.Delete(second, &reason);
      // A share that does not exist is reported on out, not err, and counts as success.
      if (rc == platform::share_result::kNetNameNotFound) {
        env.out << "Freigabe: Die Freigabe \"" << second
                << "\" besteht nicht; es gibt nichts zu entfernen.\n";
        return kFreigabeOk;
      }
      if (rc != platform::share_result::kSuccess) {
        env.err << "Freigabe: Die Freigabe \"" << second << "\" konnte nicht entfernt werden. "
                << reason << "\n";
        return kFreigabeShareFailed;
      }
      return kFreigabeOk;
    }
    case Mode::FullAccess:
    case Mode::ReadOnly: break;
  }
  // Only -RW and -R get this far.
  if (!hasThird) {
    env.err << "Freigabe: Der Freigabename fehlt.\n";
    return kFreigabeMissingArgument;
  }
  platform::ShareInfo share;
  share.name = third;
  share.path = second;
  share.comment = comment;
  // Both modes grant to everyone; they differ only in full control versus read-only, and guests
  // are never admitted.
  share.acl = std::string(mode == Mode::FullAccess ? platform::kEveryoneFullControl
                                                   : platform::kEveryoneReadOnly);
  share.guestOk = false;
  if (env.shares.Add(share, &reason) != platform::share_result::kSuccess) {
    env.err << "Freigabe: Die Freigabe \"" << third << "\" konnte nicht eingerichtet werden. "
            << reason << "\n";
    return kFreigabeShareFailed;
  }
  return kFreigabeOk;
}

}  // namespace sharetools
