#pragma once
// The console form of the Solvik3 window for machines without a display, and the scripted modes
// of the command line (--run, --repair, --build-reference). Dialogs appear in the console form
// of the platform (platform/console/console_dialogs.h).

#include <functional>
#include <iosfwd>
#include <string>

#include "dbtools/solvik3/command_line.h"
#include "dbtools/solvik3/main_window.h"

namespace solvik3 {

// One grid row as --run prints it: column 0, tab, 1 or 0 for the tick, tab, Flags, tab, status.
std::string RowLine(const GridRow& row);

// The grid as a text table (header and one line per row), and the base information above it.
std::string GridTable(const frmMain& model);

// The interactive console window: shows the base information and the grid, then takes one
// command per line from `in` until "ende" or the end of input. Returns the exit status (0).
class ConsoleView : public frmMainView {
 public:
  ConsoleView(frmMain& model, std::istream& in, std::ostream& out, std::ostream& progress);
  ~ConsoleView() override;
  int Run();

  void Progress(int n, int m, const std::string& name) override;
  void CloseRequested() override { closed_ = true; }

 private:
  bool Execute(const std::string& line);  // false when the window is to end
  void PrintGrid();
  void PrintInfo();
  void PrintHelp();

  frmMain& model_;
  std::istream& in_;
  std::ostream& out_;
  std::ostream& progress_;
  bool closed_ = false;
};

// Progress lines ("Test 3 von 12: Name") on `out`, nothing else.
class ProgressView : public frmMainView {
 public:
  explicit ProgressView(std::ostream& out) : out_(out) {}
  void Progress(int n, int m, const std::string& name) override;

 private:
  std::ostream& out_;
};

// --run: load, tick (the default ticks, or exactly cl.only), run once, print every grid row on
// `out`; progress and the report's place go to `err`. Returns the exit status of command_line.h.
int RunChecksScripted(frmMain& model, const CommandLine& cl, std::ostream& out, std::ostream& err);
// --repair N: load, run check N alone, print its row, and when a repair is offered, ask and
// repair (through the model's dialogs); else say that there is nothing to repair. A failed
// repair gives kExitError and a declined one kExitDeclined; otherwise the check's level counts.
int RepairScripted(frmMain& model, std::int32_t row, std::ostream& out, std::ostream& err);
// --build-reference: load (a load failure with an open database does not stop it), then the
// maintenance button. 0 when built, 4 when no database could be opened, 6 otherwise. `loaded`
// runs between the two (may be empty).
int BuildReferenceScripted(frmMain& model, std::ostream& err,
                           const std::function<void()>& loaded = {});

}  // namespace solvik3
