#pragma once
// The console form of the Linkfix window for machines without a display: the hint as the label
// holds it, then the question for the base address in the console input form of the dialogs
// (caption, header text, the proposed address as default). An empty line keeps the proposal,
// any other line is the address (blanks around it dropped when OK runs); end of input is
// Abbrechen. After a failed correction the question is asked again, as the window stays open.

#include <iosfwd>

#include "dbtools/linkfix/main_window.h"

namespace platform {
class Dialogs;
}

namespace linkfix {

class ConsoleView : public frmMainView {
 public:
  // `dialogs` asks the question; `out` gets the hint. Both must outlive the view.
  ConsoleView(frmMain& model, platform::Dialogs& dialogs, std::ostream& out);
  ~ConsoleView() override;
  // Form_Load, then questions until the window closes.
  void Run();

 private:
  frmMain& model_;
  platform::Dialogs& dialogs_;
  std::ostream& out_;
};

// The header text without its access-key mark ("&").
std::string HeaderTextPlain();

}  // namespace linkfix
