#pragma once
// Fixture rows and error capture for the tests of the appointment checks.

#include <functional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "dbtools/common/errmgr.h"
#include "runtime/app_error.h"
#include "runtime/variant.h"
#include "tools/dbgen/dbgen.h"

namespace solvik3::appointment_test {

inline constexpr std::int32_t kToday = 45366;  // 15.03.2024, the harness's default today

// A complete, plausible appointment on 15.03.2024 in room 0 from 40 to 50 for internal patient 1
// (patientnr 11), with the given columns replaced.
inline void AddAppointment(dbgen::Fixture& db, const dbgen::Fixture::Row& changes) {
  dbgen::Fixture::Row row{{"nr", 1},
                          {"datum", kToday},
                          {"leistungsnr", 100},
                          {"leistungsname", "Kontrolle"},
                          {"behandler", 0},
                          {"zimmer", 0},
                          {"patientnr", 11},
                          {"patientname", "Muster"},
                          {"patientvorname", "Anna"},
                          {"von", 40},
                          {"bis", 50},
                          {"typ", 0},
                          {"gruppe", 0},
                          {"anzahltermine", 1},
                          {"struktur", "x"},
                          {"prio1", 0},
                          {"prio2", 0},
                          {"prio3", 0},
                          {"status", "o"},
                          {"komm", ""}};
  for (const auto& [column, value] : changes) {
    bool replaced = false;
    for (auto& entry : row) {
      if (entry.first == column) {
        entry.second = value;
        replaced = true;
      }
    }
    if (!replaced) row.emplace_back(column, value);
  }
  db.Insert("termine", row);
}

// What became of an error that a check let out.
struct CaughtError {
  bool thrown = false;
  std::int32_t number = 0;
  bool recorded = false;  // the error manager holds it as its current error
  std::string report;     // the error manager's report text
};

inline CaughtError CatchAppError(const std::function<void()>& action) {
  errmgr::ClearError();
  errmgr::ClearCurrentError();
  CaughtError out;
  try {
    action();
  } catch (const runtime::AppError& e) {
    out.thrown = true;
    out.number = e.number;
    out.recorded = errmgr::Err().number != 0;
    out.report = errmgr::ErrorReport();
  }
  errmgr::ClearError();
  errmgr::ClearCurrentError();
  return out;
}

}  // namespace solvik3::appointment_test
