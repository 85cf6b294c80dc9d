// The one place where flashcli meets the target link: it owns the port, fills the link's
// settings from the run's setup and runs the command's own Run... sequence, the same the
// window's buttons run. Nothing of the protocol is done here.
#pragma once

#include <memory>
#include <string>

#include "flash/cli/cli_options.h"
#include "flash/cli/run_setup.h"
#include "flash/link/user_interface.h"

namespace flash::cli {

class BoardSession {
 public:
  BoardSession();
  ~BoardSession();
  BoardSession(const BoardSession&) = delete;
  BoardSession& operator=(const BoardSession&) = delete;

  // The device a port name reaches ("COM3" through the mapping; a path as it stands).
  std::string ResolvedPort(const std::string& portName) const;

  // Runs command (any but checksum) with the link's command sequence.
  void Run(Command command, const RunSetup& setup, const CliOptions& options, UserInterface& ui);

  // --reset dtr / rts: called by the reset prompt while the download holds the port open at
  // the boot-ROM rate. The line is switched on for kResetPulseMs and off again, then the
  // boot ROM gets kBootStartMs to start. False with why when the line cannot be driven
  // (no port open, or a device without modem lines such as a pseudo-terminal).
  bool PulseResetLine(ResetMethod method, std::string& why);
  static constexpr int kResetPulseMs = 100;
  static constexpr int kBootStartMs = 100;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace flash::cli
