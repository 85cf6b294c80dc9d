/*
 * Owns the progress window of one command and shows the string table's status texts in it.
 */
#include "flash/link/command_progress.h"

#include "flash/texts/messages.h"

namespace flash {

bool CommandProgress::Create(const std::string& title) {
  Destroy();
  window_ = ui_.CreateProgressWindow();
  if (!window_) return false;
  window_->SetTitle(title);
  return true;
}

void CommandProgress::ShowStatusText(int id, bool fullOperation) {
  // Inside Full Operation the prefix comes first; the joined text then passes through
  // StaticControlText before it is shown.
  std::string text = fullOperation ? std::string(kFullOperationStatusPrefix) : std::string();
  text += MessageText(id);
  if (window_) window_->SetInfoText(StaticControlText(text));
}

void CommandProgress::WaitForAcknowledgement() {
  if (window_) window_->WaitForButton();
}

}  // namespace flash
