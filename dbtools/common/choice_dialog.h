#pragma once
// ChoiceDialog: a modal dialog that offers a list of options, of which the user picks exactly
// one. Options are added one after the other in display order; Show returns the 1-based number
// of the chosen option, or -1 when the user cancels. Shown through the host's Dialogs.

#include <string>
#include <utility>
#include <vector>

namespace platform {
class Dialogs;
}

class ChoiceDialog {
 public:
  // `dialogs` must outlive the ChoiceDialog.
  explicit ChoiceDialog(platform::Dialogs& dialogs) : dialogs_(dialogs) {}

  std::string Title;
  std::string Question;

  void AddOption(std::string option) { options_.push_back(std::move(option)); }
  const std::vector<std::string>& Options() const { return options_; }

  // Shows the dialog modally. Any answer that names no offered option counts as cancelled, so
  // a caller can rely on the result being -1 or within 1..Options().size().
  int Show();

 private:
  platform::Dialogs& dialogs_;
  std::vector<std::string> options_;
};
