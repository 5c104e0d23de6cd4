/*
 * Drives frmMain from the console: the constructor registers the view with the model, the
 * destructor unregisters it, and Run loads the form, prints the hint and asks for the address
 * until the model reports the window closed.
 */
#include "dbtools/linkfix/console_view.h"

#include <ostream>

#include "platform/console/console_dialogs.h"
#include "platform/dialogs.h"

namespace linkfix {

std::string HeaderTextPlain() {
  std::string text;
  const std::string marked = kHeaderText;
  for (std::size_t i = 0; i < marked.size(); ++i) {
    // Example: "&Basis-URL" gives "Basis-URL", "a && b" gives "a & b"; a trailing "&" stays.
    if (marked[i] == '&' && i + 1 < marked.size()) ++i;  // "&&" stands for one "&"
    text += marked[i];
  }
  return text;
}

ConsoleView::ConsoleView(frmMain& model, platform::Dialogs& dialogs, std::ostream& out)
    : model_(model), dialogs_(dialogs), out_(out) {
  model_.SetView(this);
}

ConsoleView::~ConsoleView() { model_.SetView(nullptr); }

void ConsoleView::Run() {
  model_.Form_Load();
  out_ << platform::ConsoleText(model_.Hint()) << "\n\n";
  while (!model_.Closed()) {
    std::optional<std::string> answer =
        dialogs_.InputBox(HeaderTextPlain(), kCaption, model_.BaseUrlText());
    if (!answer) {
      model_.cmdCancel_Click();
      break;
    }
    model_.SetBaseUrlText(*answer);
    model_.cmdOk_Click();
  }
  out_.flush();
}

}  // namespace linkfix
