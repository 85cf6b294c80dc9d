// The target link of the GUI programmer, as its two front-ends use it: the model of what the
// user has chosen, the flash image, and the command sequences (Run...) that the window's
// buttons call. Each runs one whole command, progress window and port included, so a Full
// Operation runs without a display when the UserInterface is a test double or a console.
//
// The link is made of parts with one job each, reachable for tests and front-ends:
//   LinkPort         the port, opened by name through the port factory, and the lost link
//   Reporter         every numbered message the user sees, and the sounds
//   BootRomDownload  the control program into the target through the boot ROM
//   ControlCommands  the control program's command codec: erase, blank check, blocks
//   AreaWalker       the walk over the flash blocks of Program & Verify, Read & Compare, Copy
//   DiagnosticLogs   the timing log and the CRC test aid
// All calls happen on one thread (the GUI's).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "flash/hexfile/flash_image.h"
#include "flash/link/area_walker.h"
#include "flash/link/boot_rom_download.h"
#include "flash/link/command_progress.h"
#include "flash/link/control_commands.h"
#include "flash/link/diagnostic_logs.h"
#include "flash/link/link_port.h"
#include "flash/link/link_settings.h"
#include "flash/link/report.h"
#include "flash/link/reporter.h"
#include "flash/link/user_interface.h"
#include "platform/clock.h"
#include "platform/port_factory.h"

namespace flash {

// How a step that walks the flash ended.
enum class StepOutcome { kDone, kFailed, kCancelled };
// The blank pre-check of Full Operation.
enum class Precheck { kBlank, kNotBlank, kStopped };

class FlashLink {
 public:
  FlashLink(platform::PortFactory& ports, platform::Clock& clock, UserInterface& ui);
  ~FlashLink();
  FlashLink(const FlashLink&) = delete;
  FlashLink& operator=(const FlashLink&) = delete;

  LinkSettings& Settings() { return settings_; }
  const LinkSettings& Settings() const { return settings_; }
  FlashImage& Image() { return *image_; }

  // ---- Command sequences (what the buttons do) --------------------------------------
  void RunDownload();
  void RunErase();
  void RunBlankCheck();
  void RunProgramAndVerify();
  void RunReadAndCompare();
  void RunCopy();
  void RunFullOperation();

  // ---- Download state ----------------------------------------------------------------
  bool Downloaded() const { return downloaded_; }
  // Not downloaded: only Download and Full Operation usable. Also what a chip or crystal
  // frequency change does; the focus stays where it is (a failed download and a fatal
  // report move it to the chip list themselves).
  void ResetDownloadState();

  // ---- The steps the sequences are made of (each true on success) --------------------
  [[nodiscard]] bool DownloadControlProgram(bool fullOperation);
  [[nodiscard]] bool EraseFlash(bool fullOperation);
  // True when blank; not blank is reported as the step's failure.
  [[nodiscard]] bool BlankCheckFlash(bool fullOperation);
  [[nodiscard]] Precheck PrecheckBlank();
  StepOutcome ProgramAndVerify(bool fullOperation);
  StepOutcome ReadAndCompare();
  StepOutcome CopyFlashToFile();

  // ---- Parts ---------------------------------------------------------------------------
  LinkPort& Port() { return port_; }
  Reporter& Reports() { return reporter_; }
  ControlCommands& Commands() { return commands_; }
  DiagnosticLogs& Logs() { return logs_; }
  CommandProgress& Progress() { return progress_; }

 private:
  // The blank-check command with its status text; reports all but "not blank".
  Precheck RunBlankCheck(bool fullOperation, uint8_t* detail);
  // After a fatal report: back to the download, port closed, the command ends.
  void AfterFatal();
  void Report(int id, Severity severity, SoundCategory sound, std::string detail = {});
  void EndCancelled();
  [[nodiscard]] bool AreasFitImage();
  [[nodiscard]] bool HexFileMissing();
  [[nodiscard]] bool OpenAtCommandBaud();
  [[nodiscard]] bool LoadHexIntoImage(bool fullOperation);
  // A block read that failed: the message that says so (none when cancelled or lost).
  void ReportReadFailure(ReadBlockResult result, int readCallFailedMessage);

  UserInterface& ui_;
  LinkSettings settings_;
  std::unique_ptr<FlashImage> image_;
  CommandProgress progress_;
  Reporter reporter_;
  LinkPort port_;
  DiagnosticLogs logs_;
  BootRomDownload download_;
  ControlCommands commands_;
  AreaWalker walker_;
  bool downloaded_ = false;
};

}  // namespace flash
