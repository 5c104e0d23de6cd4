#pragma once
// clsTestEnvironment: what every check gets from the main window: the open connection, the
// database version, the patient-table flag and the writer of the check report. Besides the
// members of the original it carries the services a check may need from its host, so that
// tests can replace them: the message pump, dialogs, the clock and the schema reference file.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "db/ado.h"

namespace platform {
class Dialogs;
class Clock;
class FileSystem;
class WritableFile;
}  // namespace platform

namespace solvik3 {

class clsTestEnvironment {
 public:
  // The report is written through `files` (the platform's by default), which must outlive the
  // environment.
  clsTestEnvironment();
  explicit clsTestEnvironment(platform::FileSystem& files);
  ~clsTestEnvironment();

  std::shared_ptr<db::Connection> cn;  // the one open connection; checks never close it
  std::int32_t nDBVersion = -1;        // praxis.version, -1 when praxis has no row
  bool blInternalPats = false;         // patient holds more than 150 rows

  // Writes one report line: "hh:mm:ss", indent + 1 blanks, the text, CR LF. Without an open
  // report it does nothing. A line that cannot be written raises 61 "Datenträger voll" (no
  // space left) or 57 (another write failure), with the report's path; the lines before it stay
  // in the file.
  void Log(const std::string& s);
  void Indent();      // +2
  void IndentDec();   // -2
  void IndentZero();  // 0
  int CurrentIndent() const { return indent_; }
  void SetupOutput(const std::string& sFileName, bool blAppend);
  void CloseReport();
  bool ReportOpen() const;
  // The report's path as SetupOutput last got it; empty before.
  const std::string& ReportPath() const { return reportPath_; }
  // The file system the report is written through.
  platform::FileSystem& files() { return files_; }

  // Host services. All are set to working defaults by the constructor (no-op message pump,
  // platform::Dialogs::Default(), the system clock); tests replace them.
  std::function<void()> DoEvents;  // lets pending window messages through
  platform::Dialogs& dialogs();
  void SetDialogs(std::shared_ptr<platform::Dialogs> d);
  const platform::Clock& clock() const;
  void SetClock(std::shared_ptr<platform::Clock> c);
  // Path of the schema reference database (see schema reference); empty = the default place.
  std::string referenceDbPath;
  // When set, receives the text of every line Log writes to the report (the window collects a
  // repair's own lines for the summary of a dry run).
  std::function<void(const std::string&)> onLog;

 private:
  platform::FileSystem& files_;
  std::unique_ptr<platform::WritableFile> report_;
  std::string reportPath_;
  int indent_ = 0;
  std::shared_ptr<platform::Dialogs> dialogs_;
  std::shared_ptr<platform::Clock> clock_;
};

}  // namespace solvik3
