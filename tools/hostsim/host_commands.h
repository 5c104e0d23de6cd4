#pragma once
// What the simulated VELMORA task answers to each command of the bridge's vocabulary. Commands
// and replies are UTF-8 here; the transfer area's CP850 is the server's business.
//
// To teach the simulator a new command, add a handler and one row to the table in
// host_commands.cpp: rows are tried in order and the first whose prefix begins the command
// handles it, with the rest of the command as its argument.

#include <optional>
#include <string>
#include <string_view>

#include "tools/hostsim/patient_data.h"

namespace hostsim {

struct HostState {
  PatientData data;
  std::int32_t currentPatient = 0;
  std::int32_t currentPraxis = 0;
  bool lockBusy = false;  // "$LCK" answers "EAccessLCK": the patient is edited elsewhere

  explicit HostState(PatientData patients)
      : data(std::move(patients)),
        currentPatient(data.currentPatient),
        currentPraxis(data.currentPraxis) {}
  // The current patient's record, or null when none of the data is current.
  const Patient* Current() const;
};

// Replies the host gives besides field values.
inline constexpr std::string_view kReplyOk = "OK";
inline constexpr std::string_view kReplyLockBusy = "EAccessLCK";
inline constexpr std::string_view kReplyNoMatch = "ENoMatch";
inline constexpr std::string_view kReplyNoPatient = "ENoPatient";
inline constexpr std::string_view kReplyUnknownCommand = "EUnknownCmd";

// The reply to one command, or nullopt when the command gets none ("$END").
std::optional<std::string> Answer(HostState& state, std::string_view command);

// One line of a name-search reply: number right-aligned in 6 columns, blank, practice digit,
// blank, display text, blank, birth date dd?mm?yy (second separator: "/" 20xx, "." 19xx,
// "-" 18xx; "00.00.00" when "#ptd4" holds no such date), CR LF.
std::string SearchLine(const Patient& patient);

}  // namespace hostsim
