/*
 * Answers the simulated host's commands. Answer walks a table of prefixes in order and hands the
 * rest of the command to the first handler whose prefix matches. The handlers read the patient
 * list in HostState; "$PLD" moves the current patient/practice pair, which later field queries,
 * "#pnr" and "#prx" read back. SearchLine formats one row of a name-search reply and is used by
 * "$IPN". Every command gets a string reply except "$END", which gets none.
 */
#include "tools/hostsim/host_commands.h"

#include <QString>

#include <charconv>
#include <cstdio>
#include <vector>

namespace hostsim {

namespace {

using Reply = std::optional<std::string>;

// A decimal number without sign, blanks or leading zeros, as the bridge writes them.
bool ParseNumber(std::string_view text, std::int32_t& out) {
  // At most 9 digits keeps any accepted text below the int32 limit. "0" alone is accepted but
  // "007" is not, and the end check rejects text such as "12x".
  if (text.empty() || text.size() > 9 || (text[0] == '0' && text.size() > 1)) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// A prx of 0 matches the first patient in list order with that number, whatever its practice.
const Patient* Find(const HostState& state, std::int32_t pnr, std::int32_t prx) {
  for (const Patient& p : state.data.patients)
    if (p.pnr == pnr && (prx == 0 || p.prx == prx)) return &p;
  return nullptr;
}

std::string FieldOf(const Patient* patient, const std::string& id) {
  if (!patient) return "";
  auto it = patient->fields.find(id);
  return it == patient->fields.end() ? "" : it->second;
}

// Comparing as QString works on Unicode characters, so case folding also covers letters such as Ü.
// An empty part is contained in any text.
bool ContainsIgnoringCase(const std::string& text, std::string_view part) {
  return QString::fromStdString(text).contains(
      QString::fromUtf8(part.data(), static_cast<qsizetype>(part.size())), Qt::CaseInsensitive);
}

// "$PLD" [patient ["-" practice]]: makes the patient current. Alone it keeps the current one.
Reply LoadPatient(HostState& state, std::string_view argument) {
  // Without an argument, the reply only tells whether the current pair names a patient.
  if (argument.empty()) return std::string(state.Current() ? kReplyOk : kReplyNoPatient);
  std::int32_t pnr = 0, prx = 0;
  // "1234-2" gives pnr 1234 and prx 2. "815" has no dash, so the whole text is the number and prx
  // stays 0, meaning any practice. Text that does not parse leaves the current patient as it was.
  std::size_t dash = argument.find('-');
  if (!ParseNumber(argument.substr(0, dash), pnr) ||
      (dash != std::string_view::npos && !ParseNumber(argument.substr(dash + 1), prx)))
    return std::string(kReplyNoPatient);
  const Patient* patient = Find(state, pnr, prx);
  if (!patient) return std::string(kReplyNoPatient);
  state.currentPatient = patient->pnr;
  state.currentPraxis = patient->prx;
  return std::string(kReplyOk);
}

Reply LockPatient(HostState& state, std::string_view) {
  return std::string(state.lockBusy ? kReplyLockBusy : kReplyOk);
}

// "$IPN" last ";" first ";;" practice ";PM": the patients whose "#ptn" contains last and whose
// "#ptv" contains first, ignoring case, in the practice when one is given.
Reply SearchByName(HostState& state, std::string_view argument) {
  std::vector<std::string_view> parts;
  // "meier;ann;;2;PM" splits into "meier", "ann", "", "2" and "PM"; the last part keeps whatever
  // follows the final semicolon, and parts[3] is the practice.
  for (std::size_t start = 0;;) {
    std::size_t semicolon = argument.find(';', start);
    parts.push_back(argument.substr(start, semicolon - start));
    if (semicolon == std::string_view::npos) break;
    start = semicolon + 1;
  }
  // Empty name parts match every patient, and an empty practice searches all practices.
  if (parts.size() < 4) return std::string(kReplyNoMatch);
  std::int32_t prx = 0;
  if (!parts[3].empty() && !ParseNumber(parts[3], prx)) return std::string(kReplyNoMatch);
  std::string reply;
  for (const Patient& p : state.data.patients) {
    if ((prx != 0 && p.prx != prx) || !ContainsIgnoringCase(FieldOf(&p, "#ptn"), parts[0]) ||
        !ContainsIgnoringCase(FieldOf(&p, "#ptv"), parts[1]))
      continue;
    // Reply lines follow the order of the patient list.
    reply += SearchLine(p);
  }
  return reply.empty() ? std::string(kReplyNoMatch) : reply;
}

// nullopt tells the caller that no reply is to be sent.
Reply EndConversation(HostState&, std::string_view) { return std::nullopt; }

Reply CurrentPatientNumber(HostState& state, std::string_view) {
  return std::to_string(state.currentPatient);
}

Reply CurrentPraxisNumber(HostState& state, std::string_view) {
  return std::to_string(state.currentPraxis);
}

// Any other field identifier: the current patient's value, empty when it has none.
Reply FieldValue(HostState& state, std::string_view argument) {
  // The table matched only "#", so it is put back in front of the identifier. With no current
  // patient the reply is empty.
  return FieldOf(state.Current(), "#" + std::string(argument));
}

struct Command {
  std::string_view prefix;
  bool whole;  // the command must be exactly the prefix (a field identifier)
  Reply (*handle)(HostState& state, std::string_view argument);
};

// Order matters: "#pnr" and "#prx" must come before the catch-all "#". A whole-only row such as
// "$LCK" lets "$LCKx" fall through to the unknown-command reply.
const Command kCommands[] = {
    {"$PLD", false, LoadPatient},
    {"$LCK", true, LockPatient},
    {"$IPN", false, SearchByName},
    {"$END", true, EndConversation},
    {"#pnr", true, CurrentPatientNumber},
    {"#prx", true, CurrentPraxisNumber},
    {"#", false, FieldValue},
};

}  // namespace

const Patient* HostState::Current() const {
  // Both numbers must match, so a pair left at 0/0 or naming a missing patient gives null.
  for (const Patient& p : data.patients)
    if (p.pnr == currentPatient && p.prx == currentPraxis) return &p;
  return nullptr;
}

std::optional<std::string> Answer(HostState& state, std::string_view command) {
  for (const Command& c : kCommands) {
    if (c.whole ? command == c.prefix : command.starts_with(c.prefix))
      return c.handle(state, command.substr(c.prefix.size()));
  }
  return std::string(kReplyUnknownCommand);
}

std::string SearchLine(const Patient& patient) {
  // Stays "00.00.00" unless "#ptd4" is exactly dd.mm.yyyy with digits. The size check runs first,
  // so the digit tests never index past the text.
  std::string date = "00.00.00";
  std::string d4 = FieldOf(&patient, "#ptd4");
  auto digits = [&](std::size_t at) {
    return d4[at] >= '0' && d4[at] <= '9' && d4[at + 1] >= '0' && d4[at + 1] <= '9';
  };
  if (d4.size() == 10 && d4[2] == '.' && d4[5] == '.' && digits(0) && digits(3) && digits(6) &&
      digits(8)) {
    std::string century = d4.substr(6, 2);
    // "07.03.1955" has century "19" and so becomes "07.03.55"; "24.12.2003" becomes "24.12/03"; a
    // century such as 17 gives mark 0 and keeps the zero date.
    char mark = century == "20" ? '/' : century == "19" ? '.' : century == "18" ? '-' : 0;
    if (mark) date = d4.substr(0, 2) + "." + d4.substr(3, 2) + mark + d4.substr(8, 2);
  }
  char number[16];
  // "%6d" pads 4711 to "  4711". With numbers up to 999999 and one practice digit, the text fits
  // the buffer.
  std::snprintf(number, sizeof number, "%6d %d ", static_cast<int>(patient.pnr),
                static_cast<int>(patient.prx));
  return number + FieldOf(&patient, "#ptn") + ", " + FieldOf(&patient, "#ptv") + " " + date +
         "\r\n";
}

}  // namespace hostsim
