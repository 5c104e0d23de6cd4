#include "dbtools/solvik3/checks/appointment_history.h"

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/appointment_common.h"
#include "dbtools/solvik3/environment.h"
#include "platform/clock.h"
#include "runtime/day_number.h"

namespace solvik3 {

namespace {

constexpr std::int32_t kFirstPlausibleDay = 34700;  // 1 January 1995

// The day `years` calendar years after `dayNumber`; 29 February falls back to 28 February in a
// year without it.
std::int32_t AddYears(std::int32_t dayNumber, int years) {
  const runtime::CivilDate date = runtime::DateFromDayNumber(dayNumber);
  const int year = date.year + years;
  int day = date.day;
  while (!runtime::IsValidDate(year, date.month, day)) --day;
  return runtime::DayNumberFromDate(year, date.month, day);
}

}  // namespace

std::string clsTestAppointmentHistory::Name() const {
  return "Termine in extremer Zukunft/Vergangenheit";
}

std::string clsTestAppointmentHistory::Description() const {
  return "Termine in extremer Zukunft und Vergangenheit. "
         "Basis: von 1995 bis heute + 5 Jahre";
}

bool clsTestAppointmentHistory::UsableForDBVersion(std::int32_t nDBVersion) const {
  return IsAppointmentSchemaVersion(nDBVersion);
}

// No error handler of its own: an error reaches the caller unrecorded.
std::int32_t clsTestAppointmentHistory::RunTest() {
  const auto today = static_cast<std::int32_t>(env_->clock().Today());
  const std::int32_t lastPlausibleDay = AddYears(today, 5);
  const std::int64_t found = appointment::ListFoundRows(
      *env_,
      StringTools::FillPlaceholders(
          "SELECT nr,datum,leistungsname,patientname FROM termine WHERE (datum<[*] OR "
          "datum>[*]) AND leistungsnr<90000",
          {kFirstPlausibleDay, lastPlausibleDay}),
      appointment::AppointmentEntry);
  return found > 0 ? trWarning : trOk;
}

}  // namespace solvik3
