// The command sequences behind the main window's buttons: the common frame (start time,
// Hex File test, progress window, port at the command baud, tidy-up on every exit) and the
// steps of each command, Full Operation included.
#include "flash/hexfile/hex_file_loader.h"
#include "flash/link/flash_link.h"
#include "flash/texts/messages.h"
#include "platform/paths.h"

namespace flash {
namespace {

// Shows the hex-file load in the progress window.
class ProgressLoadView final : public HexLoadView {
 public:
  ProgressLoadView(ProgressWindow& progress, UserInterface& ui) : progress_(progress), ui_(ui) {}
  // Each load status switches the window to its text-only form before the text is shown.
  void ShowLoadStatus(const HexLoadStatus& status) override {
    progress_.SetForm(kFormTextOnly, false, std::nullopt);
    progress_.SetInfoText(status.text);
  }
  void ShowLoadError(const HexLoadError& error) override {
    // Load errors go to a message box owned by the progress window.
    ui_.ShowMessageBox(error.text, error.caption, MessageIcon::kNone, BoxOwner::kProgressWindow);
  }

 private:
  ProgressWindow& progress_;
  UserInterface& ui_;
};

// Ends a command however it leaves: progress window gone, port closed.
class CommandScope {
 public:
  explicit CommandScope(FlashLink& link) : link_(link) {}
  // Runs on every return made after the scope exists. A command that returns at HexFileMissing
  // leaves before the scope is made, so nothing is closed for it.
  ~CommandScope() {
    link_.Progress().Destroy();
    link_.Port().Close();
  }
  CommandScope(const CommandScope&) = delete;
  CommandScope& operator=(const CommandScope&) = delete;

 private:
  FlashLink& link_;
};

}  // namespace

// The reporter calls AfterFatal after each fatal report, and the port pumps the window's events
// while it waits.
FlashLink::FlashLink(platform::PortFactory& ports, platform::Clock& clock, UserInterface& ui)
    : ui_(ui),
      image_(std::make_unique<FlashImage>()),
      progress_(ui),
      reporter_(ui, progress_, settings_, [this] { AfterFatal(); }),
      port_(ports, clock, reporter_, [this] { ui_.PumpEvents(); }),
      logs_(clock, settings_),
      download_(settings_, port_, reporter_, progress_, ui, clock),
      commands_(port_, reporter_, progress_, ui, clock, logs_),
      walker_(settings_, progress_) {}

FlashLink::~FlashLink() {
  progress_.Destroy();
  port_.Close();
}

// The download state is cleared because the closed port loses the control program; a later command
// has to download it again.
void FlashLink::AfterFatal() {
  ResetDownloadState();
  ui_.FocusChipList();
  port_.Close();
  // The command in progress ends at its next test instead of failing on the closed port.
  port_.MarkLost();
}

void FlashLink::ResetDownloadState() {
  downloaded_ = false;
  ui_.ShowDownloadState(false);
}

void FlashLink::Report(int id, Severity severity, SoundCategory sound, std::string detail) {
  reporter_.Report({id, severity, sound, std::move(detail)});
}

bool FlashLink::HexFileMissing() {
  // A path that is empty or names no file is reported and counts as missing.
  if (!settings_.hexFilePath.empty() && platform::FileExists(settings_.hexFilePath)) return false;
  Report(kMsgSetHexFile, kError, kErrorSound);
  return true;
}

bool FlashLink::AreasFitImage() {
  const AreaFit fit = CheckAreasFitImage(AreasOf(settings_.chip));
  if (fit == AreaFit::kFits) return true;
  Report(kMsgAreasDoNotFit, kError, kErrorSound, std::string(" ") + AreaFitText(fit));
  return false;
}

bool FlashLink::OpenAtCommandBaud() {
  // On failure the port is closed before the fatal report. On success both buffers are purged, so
  // stale bytes cannot be taken for replies.
  if (const PortSetup opened = port_.Open(settings_.portName, port_.CommandBaud()); !opened.ok()) {
    port_.Close();
    Report(opened.failureMessage, kFatal, kErrorSound, opened.detail);
    return false;
  }
  port_.Purge(PurgeWhat::kInputAndOutput);
  return true;
}

bool FlashLink::LoadHexIntoImage(bool fullOperation) {
  // Dereferences the window, so progress_.Create must have succeeded; each caller creates it
  // earlier in the same short-circuit chain.
  ProgressLoadView view(*progress_.Window(), ui_);
  return LoadHexFile(settings_.hexFilePath, AreasOf(settings_.chip), *image_, fullOperation, 0xFF, &view);
}

void FlashLink::RunDownload() {
  logs_.MarkCommandStart();
  CommandScope scope(*this);
  // This command makes no area check and opens no port of its own here.
  if (!progress_.Create("Download")) return;
  (void)DownloadControlProgram(false);
}

void FlashLink::RunErase() {
  logs_.MarkCommandStart();
  CommandScope scope(*this);
  // The checks run in order and the first false ends the command; the scope then closes whatever
  // was opened.
  if (!AreasFitImage() || !progress_.Create("Erase") || !OpenAtCommandBaud()) return;
  (void)EraseFlash(false);
}

void FlashLink::RunBlankCheck() {
  logs_.MarkCommandStart();
  CommandScope scope(*this);
  if (!AreasFitImage() || !progress_.Create("Blank Check") || !OpenAtCommandBaud()) return;
  (void)BlankCheckFlash(false);
}

void FlashLink::RunProgramAndVerify() {
  logs_.MarkCommandStart();
  if (HexFileMissing()) return;
  CommandScope scope(*this);
  if (!AreasFitImage() || !progress_.Create("Program") || !OpenAtCommandBaud()) return;
  if (LoadHexIntoImage(false)) (void)ProgramAndVerify(false);
}

void FlashLink::RunReadAndCompare() {
  logs_.MarkCommandStart();
  if (HexFileMissing()) return;
  CommandScope scope(*this);
  if (!AreasFitImage() || !progress_.Create("Read & Compare") || !OpenAtCommandBaud()) return;
  if (LoadHexIntoImage(false)) (void)ReadAndCompare();
}

void FlashLink::RunCopy() {
  CommandScope scope(*this);
  if (!AreasFitImage() || !OpenAtCommandBaud()) return;
  (void)CopyFlashToFile();
}

void FlashLink::RunFullOperation() {
  logs_.MarkCommandStart();
  if (HexFileMissing()) return;
  CommandScope scope(*this);
  if (!AreasFitImage() || !progress_.Create("Full Operation")) return;
  // Switches the window to its message form under the Full Operation title for the whole sequence.
  progress_->SetForm(kFormMessage, true, std::string("Full Operation"));
  // The hex file is loaded before the download, so a bad file ends the command before the reset
  // prompt.
  if (!LoadHexIntoImage(true)) return;
  if (!DownloadControlProgram(true)) return;
  // A blank chip goes straight to programming. A chip that is not blank is erased and
  // blank-checked first, and a stopped precheck ends the command.
  const Precheck precheck = PrecheckBlank();
  if (precheck == Precheck::kStopped) return;
  if (precheck == Precheck::kNotBlank) {
    if (!EraseFlash(true) || !BlankCheckFlash(true)) return;
  }
  (void)ProgramAndVerify(true);
}

}  // namespace flash
