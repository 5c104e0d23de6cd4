// The host simulator's inputs: its patient file (the bytes up to the first NUL, as JSON) and the
// commands it is sent (the rest, one per line). The file is read or refused with a message; every
// command gets a reply or none, and every hit of the data has a search line.
#include <stdexcept>

#include "fuzz/fuzz_support.h"
#include "tools/hostsim/host_commands.h"
#include "tools/hostsim/patient_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::Bytes(data, size);
  const std::size_t split = bytes.find('\0');
  hostsim::PatientData patients;
  try {
    patients = hostsim::ParsePatientData(bytes.substr(0, split));
  } catch (const std::runtime_error&) {
    return 0;
  }
  for (const hostsim::Patient& patient : patients.patients) hostsim::SearchLine(patient);
  if (split == std::string_view::npos) return 0;
  hostsim::HostState state(std::move(patients));
  for (const std::string& command : fuzz::Split(bytes.substr(split + 1), '\n', 32))
    hostsim::Answer(state, command);
  return 0;
}
