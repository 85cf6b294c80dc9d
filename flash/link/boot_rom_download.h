// The control program's way into the target: read the file named in CHIPDEF.INI, wait for
// the user to reset the board into its boot mode, send the file through the boot ROM at the
// boot rate, start it, and move the port to the command rate that the control program
// proves with its first reply.
#pragma once

#include "flash/link/command_progress.h"
#include "flash/link/link_port.h"
#include "flash/link/link_settings.h"
#include "flash/link/reporter.h"
#include "flash/link/user_interface.h"
#include "platform/clock.h"

namespace flash {

class BootRomDownload {
 public:
  BootRomDownload(const LinkSettings& settings, LinkPort& port, Reporter& reporter, CommandProgress& progress,
                  UserInterface& ui, platform::Clock& clock)
      : settings_(settings), port_(port), reporter_(reporter), progress_(progress), ui_(ui), clock_(clock) {}

  // True when the control program runs and answers at the command rate. Every failure has
  // been reported, except the user's No at the reset prompt.
  [[nodiscard]] bool Transfer();

 private:
  // Sends bytes one by one; false when one could not be written (already reported).
  [[nodiscard]] bool Send(std::initializer_list<uint8_t> bytes);
  // Waits for one reply and checks it (examine); false after reporting a wrong or missing
  // reply, or when the link was lost.
  [[nodiscard]] bool Expect(int seconds, uint8_t wanted, bool examine);
  void ReportFatal(int id, std::string detail = {});
  // Waits ms while the user's events are processed, so the window keeps working.
  void Pause(uint32_t ms);

  const LinkSettings& settings_;
  LinkPort& port_;
  Reporter& reporter_;
  CommandProgress& progress_;
  UserInterface& ui_;
  platform::Clock& clock_;
};

}  // namespace flash
