/*
 * Shows the options through the host's dialogs and turns any answer outside the offered range into
 * -1.
 */
#include "dbtools/common/choice_dialog.h"

#include "platform/dialogs.h"

int ChoiceDialog::Show() {
  const int chosen = dialogs_.Choose(Title, Question, options_);
  if (chosen < 1 || chosen > static_cast<int>(options_.size())) return -1;
  return chosen;
}
