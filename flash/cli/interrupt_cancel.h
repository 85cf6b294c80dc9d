// Ctrl-C as the progress window's Cancel button. The first SIGINT is remembered and taken by
// the link where it polls for a cancel; SIGINT then does what it did before, so a second
// Ctrl-C ends the process at once (the platform's handler removing unfinished files first).
#pragma once

#include <optional>
#include <string>

#include "flash/cli/console_ui.h"

namespace flash::cli {

class InterruptCancel final : public CancelSource {
 public:
  // Installs the SIGINT handler (unless SIGINT is ignored, as for a background job).
  InterruptCancel();
  bool Pending() const override;
  bool Take() override;
};

// One line from standard input, without its line end; std::nullopt at end of input or as
// soon as a Ctrl-C is pending.
std::optional<std::string> ReadAnswerLine(const CancelSource& cancel);

}  // namespace flash::cli
