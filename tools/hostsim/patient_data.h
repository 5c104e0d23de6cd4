#pragma once
// The simulated host's patients and practice, read from a JSON file:
//
//   {
//     "current": {"patient": 4711, "praxis": 2},
//     "patients": [
//       {"pnr": 4711, "prx": 2, "fields": {"#ptn": "von Berg", "#ptv": "Dr. Anna",
//                                          "#ptd4": "07.03.1955", "#ptt": "Dr.", ...}}
//     ]
//   }
//
// "current" names the patient that is current when the host starts (optional; without it no
// patient is current). A patient's "fields" map field identifiers as the host is asked for them
// ("#ptn", "#mw(M/W)", ...) to their texts (UTF-8). Patient numbers are 1 to 999,999, practice
// numbers 1 to 9 (one digit in search replies); a patient number may recur in another practice.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

struct Patient {
  std::int32_t pnr = 0;
  std::int32_t prx = 0;
  std::map<std::string, std::string> fields;
};

struct PatientData {
  std::int32_t currentPatient = 0;
  std::int32_t currentPraxis = 0;
  std::vector<Patient> patients;
};

// Throw std::runtime_error with a German message naming what is wrong.
PatientData ParsePatientData(std::string_view json);
PatientData LoadPatientData(const std::string& path);

}  // namespace hostsim
