// The one reporter of the GUI programmer: builds the text of a numbered message with the
// error banner, prefix and detail, shows it in the progress window (and waits for the
// button) or in a message box, and plays the event sound. After a fatal report it shows
// message 537 and hands over to the link, which sends the user back to the download.
#pragma once

#include <functional>

#include "flash/link/command_progress.h"
#include "flash/link/link_settings.h"
#include "flash/link/report.h"
#include "flash/link/user_interface.h"

namespace flash {

class Reporter {
 public:
  // afterFatal runs once the user has seen a fatal report and message 537.
  Reporter(UserInterface& ui, CommandProgress& progress, const LinkSettings& settings,
           std::function<void()> afterFatal)
      : ui_(ui), progress_(progress), settings_(settings), afterFatal_(std::move(afterFatal)) {}

  void Report(const flash::Report& report);
  void PlayEventSound(SoundCategory category);

 private:
  UserInterface& ui_;
  CommandProgress& progress_;
  const LinkSettings& settings_;
  std::function<void()> afterFatal_;
};

}  // namespace flash
