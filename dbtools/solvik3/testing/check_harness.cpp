/*
 * Builds everything a check runs against: a fixture database, a client-cursor connection on it, a
 * fixed clock and fake dialogs. These are put into the check environment and into the process-wide
 * error manager host. Run and Repair hand that environment to a check and open the report first.
 * ReportLines reads the report back without its time stamps. The destructor hands the error
 * manager host back to its defaults.
 */
#include "dbtools/solvik3/testing/check_harness.h"

#include <cctype>
#include <sstream>

#include "db/ado.h"
#include "dbtools/common/errmgr.h"
#include "dbtools/solvik3/checks/check_base.h"
#include "platform/dialogs.h"
#include "runtime/day_number.h"

namespace solvik3::testing {
namespace {

// 10:30 is 37800 seconds, so the fraction is 37800 / 86400 = 0.4375, added to each day number by
// Serial.
constexpr double kTimeOfDay = (10.0 * 3600 + 30.0 * 60) / 86400.0;  // 10:30:00

double Serial(int year, int month, int day) {
  return runtime::DayNumberFromDate(year, month, day) + kTimeOfDay;
}

bool HasStamp(const std::string& line) {
  auto digit = [&](std::size_t i) {
    return std::isdigit(static_cast<unsigned char>(line[i])) != 0;
  };
  // A stamp is "hh:mm:ss " with the closing blank; the size test comes first so that every indexed
  // read stays inside the line.
  return line.size() >= 9 && digit(0) && digit(1) && line[2] == ':' && digit(3) && digit(4) &&
         line[5] == ':' && digit(6) && digit(7) && line[8] == ' ';
}

}  // namespace

CheckHarness::CheckHarness(std::int32_t version, bool withPraxisRow)
    : registry_(platform::RegistryFiles::InFolder(folder_.String())),
      fixture_(std::make_unique<dbgen::Fixture>(folder_.File("kalivo.db"), version, withPraxisRow)),
      clock_(std::make_shared<platform::FixedClock>(Serial(2024, 3, 15))),
      dialogs_(std::make_shared<platform::FakeDialogs>()),
      dialogsScope_(*dialogs_),
      reportPath_(folder_.File("REPORT.TXT")) {
  auto cn = std::make_shared<db::Connection>();
  cn->SetCursorLocation(db::CursorLocation::Client);
  cn->Open(fixture_->ConnectionString());
  env_.cn = std::move(cn);
  env_.nDBVersion = withPraxisRow ? version : -1;
  env_.blInternalPats = false;
  env_.SetClock(clock_);
  env_.SetDialogs(dialogs_);

  errmgr::ResetState();
  // Warnings: no setting in the harness's own registry, so they are logged and shown.
  system_.programFolder = folder_.String();
  auto& host = errmgr::GetHost();
  host.clock = clock_.get();
  host.system = &system_;
  host.registry = &registry_;
}

CheckHarness::~CheckHarness() { errmgr::ResetHost(); }

std::int32_t CheckHarness::Run(ISolvikTest& test) {
  test.init(&env_);
  env_.IndentZero();
  env_.SetupOutput(reportPath_, false);
  return test.RunTest();
}

void CheckHarness::Repair(IRepairable& test) {
  if (auto* check = dynamic_cast<ISolvikTest*>(&test)) check->init(&env_);
  env_.SetupOutput(reportPath_, true);
  test.RunRepair();
}

std::string CheckHarness::ReportText() const { return folder_.Read("REPORT.TXT"); }

std::vector<std::string> CheckHarness::ReportLines() const {
  std::vector<std::string> lines;
  std::istringstream text(ReportText());
  std::string line;
  while (std::getline(text, line)) {
    // The report ends its lines with CR LF, and getline splits only at LF, so the CR is left
    // behind.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // substr(9) drops the stamp together with its blank; unstamped continuation lines pass
    // unchanged.
    lines.push_back(HasStamp(line) ? line.substr(9) : line);
  }
  return lines;
}

std::vector<std::string> CheckHarness::AllRows(const std::string& sql) {
  std::vector<std::string> rows;
  auto rs = env_.cn->OpenRecordset(sql, db::CursorType::Static, db::LockType::ReadOnly);
  for (const db::Recordset& row : Rows(rs)) {
    std::string line;
    for (int f = 0; f < row.FieldCount(); ++f) {
      const runtime::Variant& v = row.Fields(f).Value();
      // Null is written as "Null" after its type number, so a Null cell and an empty text give
      // different lines.
      line += std::to_string(static_cast<int>(v.Type())) + ":" +
              (v.IsNull() ? std::string("Null") : v.ToString()) + "|";
    }
    rows.push_back(line);
  }
  return rows;
}

void CheckHarness::SetToday(int year, int month, int day) { clock_->Set(Serial(year, month, day)); }

}  // namespace solvik3::testing
