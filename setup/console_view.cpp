/*
 * Serves the start page from a terminal. Run initialises the dialog and lists the offered
 * elements. It then reads one line at a time, turns a number or an id into an element id and
 * clicks it on the view, until EndDialog has set ended_. Entries asks the view which of the fixed
 * offers exist and takes their captions from label elements, so the list follows the page's
 * current language. A restart goes through ConfirmRestart before its click.
 */
#include "setup/console_view.h"

#include <cctype>
#include <iostream>

#include "runtime/text.h"

namespace setup {

namespace {

struct Offer {
  const char* id;
  const char* label;     // the element whose text is the caption, or nullptr
  const char* fallback;  // caption when there is no label text
};
// The order of this table is the order and numbering of the listed entries.
constexpr Offer kOffers[] = {
    {"ButtonStart", "Btn_Start_Label", "Start"},
    {"ButtonB", "Btn_B_Label", "Schaltfläche B"},
    {"ButtonC", "Btn_C_Label", "Schaltfläche C"},
    {"ButtonD", "Btn_D_Label", "Schaltfläche D"},
    {"De", nullptr, "Sprache: Deutsch"},
    {"En", nullptr, "Sprache: Englisch"},
    {"Fr", nullptr, "Sprache: Französisch"},
    {"It", nullptr, "Sprache: Italienisch"},
    {"Se", nullptr, "Sprache: Schwedisch"},
    {"No", nullptr, "Sprache: Norwegisch"},
    {"Da", nullptr, "Sprache: Dänisch"},
    {"ButtonHelp", nullptr, "Hilfe (Handbuch Setup.pdf)"},
    {"ButtonRestart", nullptr, "Rechner neu starten"},
    {"ButtonOK", "Btn_OK_Label", "OK"},
    {"ButtonCancel", nullptr, "Abbrechen"},
};

}  // namespace

std::vector<ConsoleView::Entry> ConsoleView::Entries() {
  std::vector<Entry> entries;
  for (const Offer& offer : kOffers) {
    // Offers missing from the page are left out, so the numbers count only the elements that are
    // present.
    if (view_.FindElement(offer.id) != platform::kBrowserOk) continue;
    std::string caption;
    if (offer.label != nullptr) view_.GetElementText(offer.label, caption);
    // Trimming means a label holding only blanks falls back to the built-in caption.
    caption = runtime::Trim(caption, runtime::kLineBlanks);
    entries.push_back({offer.id, caption.empty() ? offer.fallback : caption});
  }
  return entries;
}

void ConsoleView::Show(const std::vector<Entry>& entries) {
  out_ << "\n=== " << title_ << " ===\n";
  // Numbers start at 1, and Run subtracts one to index the entries.
  for (size_t i = 0; i < entries.size(); ++i)
    out_ << "  " << (i + 1) << ") " << entries[i].caption << " [" << entries[i].id << "]\n";
  out_ << "Auswahl (Nummer oder Element-Id; Ende der Eingabe bricht ab)\n";
}

bool ConsoleView::ConfirmRestart() {
  out_ << "Rechner jetzt neu starten? (j/n)\n> " << std::flush;
  std::string line;
  if (!std::getline(in_, line)) {
    out_ << "\n";
    return false;
  }
  // The answer is lower-cased, so "Ja" and "YES" count as yes; anything else, including an empty
  // line, is no.
  const std::string answer = runtime::ToLowerText(runtime::Trim(line, runtime::kLineBlanks));
  return answer == "j" || answer == "ja" || answer == "y" || answer == "yes";
}

int ConsoleView::Run(CLumoDlg& dlg) {
  // When initialisation fails, no list is shown and result_ is returned as it stands, which
  // EndDialog may have set during initialisation.
  if (!dlg.OnInitDialog()) return result_;
  std::vector<Entry> entries = Entries();
  Show(entries);
  while (!ended_) {
    out_ << "> " << std::flush;
    std::string line;
    if (!std::getline(in_, line)) {
      out_ << "\n";
      // End of input closes the dialog with Cancel and leaves the loop even if the window did not
      // end.
      dlg.Close(kResultCancel);
      break;
    }
    line = runtime::Trim(line, runtime::kLineBlanks);
    if (line.empty()) continue;
    std::string chosen;
    size_t digits = 0;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
    // Only all-digit lines of up to four digits count as numbers, which keeps stoul in range. 0,
    // or a number past the list (such as 7 with four entries), leaves chosen empty.
    if (digits == line.size() && digits <= 4) {
      size_t number = std::stoul(line);
      if (number >= 1 && number <= entries.size()) chosen = entries[number - 1].id;
    } else {
      // An exact id always wins; otherwise the first case-insensitive match is kept, so "en"
      // selects "En".
      for (const Entry& e : entries)
        if (e.id == line || (chosen.empty() && runtime::EqualsIgnoreCase(e.id, line)))
          chosen = e.id;
    }
    if (chosen.empty()) {
      out_ << "Unbekannte Auswahl \"" << line << "\": bitte eine Nummer von 1 bis "
           << entries.size() << " oder eine Element-Id eingeben.\n";
      continue;
    }
    // One line must not restart the machine: the console asks first, and anything but yes
    // (an empty line, the end of input) keeps it running.
    if (chosen == "ButtonRestart" && !ConfirmRestart()) {
      out_ << "Kein Neustart.\n";
      continue;
    }
    view_.Click(chosen);
    // The dialog keeps why the restart failed, and that reason is read after the click.
    if (chosen == "ButtonRestart" && !dlg.RestartError().empty())
      out_ << "Der Rechner wird nicht neu gestartet: " << dlg.RestartError() << "\n";
    // A click can end the window (OK, Cancel), and then the list is not rebuilt.
    if (ended_) break;
    // The list is shown again only when the page changed (a language switch).
    std::vector<Entry> now = Entries();
    // Entries are compared one by one on both id and caption, so a language switch that only
    // changes captions also shows the list again.
    bool changed = now.size() != entries.size();
    for (size_t i = 0; !changed && i < now.size(); ++i)
      changed = now[i].id != entries[i].id || now[i].caption != entries[i].caption;
    entries = std::move(now);
    if (changed) Show(entries);
  }
  return result_;
}

}  // namespace setup
