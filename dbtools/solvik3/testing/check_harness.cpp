#include "dbtools/solvik3/testing/check_harness.h"

#include <cctype>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "db/ado.h"
#include "dbtools/common/errmgr.h"
#include "platform/dialogs.h"
#include "runtime/day_number.h"

namespace solvik3::testing {
namespace {

constexpr double kTimeOfDay = (10.0 * 3600 + 30.0 * 60) / 86400.0;  // 10:30:00

double Serial(int year, int month, int day) {
  return runtime::DayNumberFromDate(year, month, day) + kTimeOfDay;
}

bool HasStamp(const std::string& line) {
  auto digit = [&](std::size_t i) { return std::isdigit(static_cast<unsigned char>(line[i])) != 0; };
  return line.size() >= 9 && digit(0) && digit(1) && line[2] == ':' && digit(3) && digit(4) &&
         line[5] == ':' && digit(6) && digit(7) && line[8] == ' ';
}

}  // namespace

CheckHarness::TempFolder::TempFolder() {
  const auto base = std::filesystem::temp_directory_path();
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("solvik3-check-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      path = candidate;
      return;
    }
  }
  throw std::runtime_error("CheckHarness: no temporary folder in " + base.string());
}

CheckHarness::TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

CheckHarness::CheckHarness(std::int32_t version, bool withPraxisRow)
    : fixture_(std::make_unique<dbgen::Fixture>((folder_.path / "kalivo.db").string(), version,
                                                withPraxisRow)),
      clock_(std::make_shared<platform::FixedClock>(Serial(2024, 3, 15))),
      dialogs_(std::make_shared<platform::FakeDialogs>()),
      reportPath_((folder_.path / "REPORT.TXT").string()) {
  auto cn = std::make_shared<db::Connection>();
  cn->SetCursorLocation(db::CursorLocation::Client);
  cn->Open(fixture_->ConnectionString());
  env_.cn = std::move(cn);
  env_.nDBVersion = withPraxisRow ? version : -1;
  env_.blInternalPats = false;
  env_.SetClock(clock_);
  env_.SetDialogs(dialogs_);

  errmgr::ResetState();
  auto& host = errmgr::GetHost();
  host.dialogs = [dialogs = dialogs_]() -> platform::Dialogs& { return *dialogs; };
  host.now = [clock = clock_] { return clock->Now(); };
  host.programFolder = [folder = folder_.path.string()] { return folder; };
  host.warningSetting = [](const std::string&) { return std::optional<std::string>(); };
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

std::string CheckHarness::ReportText() const {
  std::ifstream in(reportPath_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> CheckHarness::ReportLines() const {
  std::vector<std::string> lines;
  std::istringstream text(ReportText());
  std::string line;
  while (std::getline(text, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(HasStamp(line) ? line.substr(9) : line);
  }
  return lines;
}

void CheckHarness::SetToday(int year, int month, int day) { clock_->Set(Serial(year, month, day)); }

}  // namespace solvik3::testing
