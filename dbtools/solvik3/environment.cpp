#include "dbtools/solvik3/environment.h"

#include <string_view>
#include <utility>

#include "dbtools/common/errmgr.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "runtime/app_error.h"
#include "runtime/variant.h"

namespace solvik3 {
namespace {

// The report is written in the locale's encoding, which is UTF-8 on Linux: the program's own
// texts are UTF-8 already, so they go out byte for byte. Every line break inside a text (CR LF,
// a lone LF or a lone CR) becomes CR LF, so the file has one line ending throughout.
std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

clsTestEnvironment::clsTestEnvironment()
    : DoEvents([] {}), clock_(std::shared_ptr<platform::Clock>(platform::MakeSystemClock())) {}

clsTestEnvironment::~clsTestEnvironment() = default;

bool clsTestEnvironment::ReportOpen() const { return report_.is_open(); }

void clsTestEnvironment::Log(const std::string& s) {
  try {
    if (!report_.is_open()) return;  // outside a run or repair the line is lost on purpose
    const double now = clock().Now();
    std::string line = runtime::FormatDate(now, "hh:nn:ss");
    line.append(static_cast<std::size_t>(indent_ < 0 ? 0 : indent_) + 1, ' ');
    line += WithCrLf(s);
    line += "\r\n";
    report_.write(line.data(), static_cast<std::streamsize>(line.size()));
    report_.flush();
    if (!report_) {
      report_.clear();
      throw runtime::AppError(runtime::kErrDeviceIO);
    }
  } catch (...) {
    errmgr::ErrorIn("clsTestEnvironment.Log(s)", {runtime::Variant(s)},
                    errmgr::errReraise | errmgr::errMarkHandled);
  }
}

void clsTestEnvironment::Indent() { indent_ += 2; }
void clsTestEnvironment::IndentDec() { indent_ -= 2; }
void clsTestEnvironment::IndentZero() { indent_ = 0; }

void clsTestEnvironment::SetupOutput(const std::string& sFileName, bool blAppend) {
  try {
    if (report_.is_open()) report_.close();
    report_.clear();
    const auto mode = std::ios::binary | std::ios::out | (blAppend ? std::ios::app : std::ios::trunc);
    report_.open(sFileName, mode);
    if (!report_.is_open()) {
      report_.clear();
      throw runtime::AppError(runtime::kErrPathFileAccess,
                              runtime::RuntimeErrorText(runtime::kErrPathFileAccess) + " (" +
                                  sFileName + ")");
    }
  } catch (...) {
    errmgr::ErrorIn("clsTestEnvironment.SetupOutput(sFileName,blAppend)",
                    {runtime::Variant(sFileName), runtime::Variant(blAppend)},
                    errmgr::errReraise | errmgr::errMarkHandled);
  }
}

void clsTestEnvironment::CloseReport() {
  try {
    if (report_.is_open()) {
      const double now = clock().Now();
      const auto& formats = runtime::GetDateFormats();
      Log("");
      Log("Dieser Bericht wurde erzeugt am " + runtime::FormatDate(now, formats.shortDate) + " " +
          runtime::FormatDate(now, formats.longTime));
      Log("Ersteller: Kalivo Solvik3 Analyzer");
      report_.close();
    }
    report_.clear();
    indent_ = 0;
  } catch (...) {
    if (report_.is_open()) report_.close();
    report_.clear();
    indent_ = 0;
    errmgr::ErrorIn("clsTestEnvironment.CloseReport()", {},
                    errmgr::errReraise | errmgr::errMarkHandled);
  }
}

platform::Dialogs& clsTestEnvironment::dialogs() {
  if (!dialogs_) dialogs_ = std::shared_ptr<platform::Dialogs>(platform::MakeDialogs());
  return *dialogs_;
}

void clsTestEnvironment::SetDialogs(std::shared_ptr<platform::Dialogs> d) { dialogs_ = std::move(d); }

const platform::Clock& clsTestEnvironment::clock() const { return *clock_; }

void clsTestEnvironment::SetClock(std::shared_ptr<platform::Clock> c) {
  if (c) clock_ = std::move(c);
}

}  // namespace solvik3
