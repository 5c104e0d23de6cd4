/*
 * Holds what the checks share during a run: the report file and its indentation, the clock and the
 * dialogs. SetupOutput opens the report, either truncating or appending. While it is open, Log
 * appends time-stamped lines, and CloseReport writes a footer and closes it. Outside that span,
 * Log writes nothing. A failure in these steps becomes an AppError and is reported through
 * errmgr::ErrorIn, together with the method's name and arguments.
 */
#include "dbtools/solvik3/environment.h"

#include <string_view>
#include <utility>

#include "dbtools/common/errmgr.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "runtime/app_error.h"
#include "runtime/text.h"
#include "runtime/variant.h"

namespace solvik3 {
namespace {

// The report is written in the locale's encoding, which is UTF-8 on Linux: the program's own
// texts are UTF-8 already, so they go out byte for byte. Every line break inside a text (CR LF,
// a lone LF or a lone CR) becomes CR LF, so the file has one line ending throughout.
std::string WithCrLf(std::string_view text) { return runtime::NormalizeLineBreaks(text, "\r\n"); }

}  // namespace

clsTestEnvironment::clsTestEnvironment() : clsTestEnvironment(platform::FileSystem::Default()) {}

clsTestEnvironment::clsTestEnvironment(platform::FileSystem& files)
    : DoEvents([] {}),
      files_(files),
      clock_(std::shared_ptr<platform::Clock>(platform::MakeSystemClock())) {}

clsTestEnvironment::~clsTestEnvironment() = default;

bool clsTestEnvironment::ReportOpen() const { return report_ != nullptr; }

void clsTestEnvironment::Log(const std::string& s) {
  try {
    if (!report_) return;  // outside a run or repair the line is lost on purpose
    const double now = clock().Now();
    std::string line = runtime::FormatDate(now, "hh:nn:ss");
    // A negative indent, after more IndentDec than Indent calls, counts as 0. One extra blank
    // separates the time from the text, so an indent of 4 gives five blanks after "hh:nn:ss".
    line.append(static_cast<std::size_t>(indent_ < 0 ? 0 : indent_) + 1, ' ');
    line += WithCrLf(s);
    line += "\r\n";
    const long rc = report_->Append(line);
    // A full disk maps to kErrDiskFull and any other failure to kErrDeviceIO, each with the
    // report's path appended.
    if (rc != platform::ERROR_SUCCESS) {
      const std::int32_t number =
          rc == platform::ERROR_DISK_FULL ? runtime::kErrDiskFull : runtime::kErrDeviceIO;
      throw runtime::AppError(number, runtime::RuntimeErrorText(number) + " (" + reportPath_ + ")");
    }
    // onLog receives the caller's text, without time or CR LF, and only after the write succeeded.
    if (onLog) onLog(s);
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
    // Any earlier report is dropped first. If opening fails, report_ stays empty and Log writes
    // nothing.
    report_.reset();
    reportPath_ = sFileName;
    const auto mode = blAppend ? platform::WriteMode::Append : platform::WriteMode::Truncate;
    if (files_.OpenForWriting(sFileName, mode, report_) != platform::ERROR_SUCCESS) {
      report_.reset();
      throw runtime::AppError(
          runtime::kErrPathFileAccess,
          runtime::RuntimeErrorText(runtime::kErrPathFileAccess) + " (" + sFileName + ")");
    }
  } catch (...) {
    errmgr::ErrorIn("clsTestEnvironment.SetupOutput(sFileName,blAppend)",
                    {runtime::Variant(sFileName), runtime::Variant(blAppend)},
                    errmgr::errReraise | errmgr::errMarkHandled);
  }
}

void clsTestEnvironment::CloseReport() {
  try {
    if (report_) {
      const double now = clock().Now();
      const auto& formats = runtime::GetDateFormats();
      // The footer lines go through Log, so they are stamped and indented like every other line,
      // and they must come before Close.
      Log("");
      Log("Dieser Bericht wurde erzeugt am " + runtime::FormatDate(now, formats.shortDate) + " " +
          runtime::FormatDate(now, formats.longTime));
      Log("Ersteller: Kalivo Solvik3 Analyzer");
      const long rc = report_->Close();
      // report_ is cleared even when Close fails, so a second CloseReport does nothing.
      report_.reset();
      if (rc != platform::ERROR_SUCCESS)
        throw runtime::AppError(
            runtime::kErrDeviceIO,
            runtime::RuntimeErrorText(runtime::kErrDeviceIO) + " (" + reportPath_ + ")");
    }
    // The indent is reset on every call, even when no report was open.
    indent_ = 0;
  } catch (...) {
    // On any error the report is dropped and the indent reset too, so the environment is left
    // closed.
    report_.reset();
    indent_ = 0;
    errmgr::ErrorIn("clsTestEnvironment.CloseReport()", {},
                    errmgr::errReraise | errmgr::errMarkHandled);
  }
}

platform::Dialogs& clsTestEnvironment::dialogs() {
  // Until SetDialogs gives an object, the platform's default dialogs are used.
  return dialogs_ ? *dialogs_ : platform::Dialogs::Default();
}

void clsTestEnvironment::SetDialogs(std::shared_ptr<platform::Dialogs> d) {
  dialogs_ = std::move(d);
}

const platform::Clock& clsTestEnvironment::clock() const { return *clock_; }

void clsTestEnvironment::SetClock(std::shared_ptr<platform::Clock> c) {
  // A null clock is ignored, so clock() always has an object to dereference.
  if (c) clock_ = std::move(c);
}

}  // namespace solvik3
