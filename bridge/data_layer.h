#pragma once
// The data layer of the bridge: checks the caller's numbers, keeps the default practice number
// and the hits of the last name search, and turns the host's field texts into patient records
// (runtime::Dictionary with fixed keys; texts, numbers and dates).
//
// Errors 100 "Fehlerhafte Patientenummer" and 101 "Fehlerhafte Praxisnummer" (source
// "VL2KA.DLL") are its own; errors of the transport pass through unchanged, after the
// exclusive section has been released once.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/transport.h"
#include "runtime/dictionary.h"
#include "runtime/variant.h"

namespace bridge {

// 1 January 1000, where a date cannot be formed.
inline constexpr double kDateSentinel = -328716.0;

// The date rules of the host's texts. Non-numeric parts or a date that does not exist raise
// error 13.
double FourDigitDate(std::string_view text);             // dd.mm.yyyy
double TwoDigitDate(std::string_view text);              // dd?mm?yy, "/" 20xx, "." 19xx, "-" 18xx
std::string DisplayDate(std::string_view trimmedField);  // dd.mm.yy or "00.00.00"
// Trims `text`, removes the first occurrence of `part` (case-sensitive) and trims again.
std::string RemoveText(std::string_view text, std::string_view part);

class clsVlPrivat {
 public:
  explicit clsVlPrivat(clsVlXswap transport) : transport_(std::move(transport)) {}

  void initTaskNumber() { transport_.initTaskNumber(); }
  void SetPraxisId(std::int32_t practice);
  std::int32_t PraxisId() const { return practice_; }
  void setSrvTaskNr(std::int16_t task) { transport_.SetVelmoraTask(task); }
  void endSrvTask() { transport_.DDEend(); }
  std::int32_t GetActualPraxisNr();
  // Sets `prx` to the practice (0 on an error, which is raised again).
  std::int32_t GetActualPatientNr(std::int32_t& prx);
  // nullptr ("nothing") when the host cannot load the patient.
  std::shared_ptr<runtime::Dictionary> GetPatientData(std::int32_t pnr, std::int32_t prx = 0);
  std::shared_ptr<runtime::Dictionary> GetPatientFirst(const std::string& sLastName,
                                                       const std::string& sFirstName,
                                                       std::int32_t nPrxNr = 0);
  std::shared_ptr<runtime::Dictionary> GetPatientNext();
  void ClosePatient() {}

  clsVlXswap& Transport() { return transport_; }

 private:
  std::shared_ptr<runtime::Dictionary> BuildRecord(std::int32_t pnr, std::int32_t prx);

  clsVlXswap transport_;
  std::int32_t practice_ = 1;
  std::optional<std::vector<std::shared_ptr<runtime::Dictionary>>> searchList_;
  std::int32_t position_ = 0;
};

}  // namespace bridge
