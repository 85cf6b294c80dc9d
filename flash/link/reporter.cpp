/*
 * Turns one Report into the text the user sees and shows it in one of two ways. When a progress
 * window is open, the text goes there and the call waits for the user to acknowledge it; otherwise
 * a message box on the main window shows it. The event sound chosen by the settings is played
 * alongside. After a fatal report the user also sees the redo-download message, and only then does
 * afterFatal_ run.
 */
#include "flash/link/reporter.h"

#include "flash/texts/messages.h"

namespace flash {
namespace {

constexpr const char* kBanner = "ERROR !!    ";
constexpr const char* kReportCaption = "Flash Memory Writer";

MessageIcon ProgressIcon(Severity severity) {
  if (severity == kNotice) return MessageIcon::kInformation;
  if (severity == kError) return MessageIcon::kExclamation;
  // kFatal and kFatal3 both land here.
  return MessageIcon::kError;
}

}  // namespace

void Reporter::Report(const flash::Report& report) {
  std::string text(MessageText(report.id));
  // A report that is not a notice gets the banner, its prefix and a line break before the numbered
  // text.
  if (report.severity != kNotice) text = kBanner + report.prefix + "\r\n" + text;
  if (!report.detail.empty()) text += "\r\n" + report.detail;
  // The comparison is >=, so kFatal3 counts as fatal too.
  const bool fatal = report.severity >= kFatal;

  if (ProgressWindow* window = progress_.Window()) {
    window->SetForm(kFormMessage, false, std::nullopt);
    window->SetIcon(ProgressIcon(report.severity));
    // In the window, text passes through StaticControlText; the message box gets it unchanged.
    window->SetInfoText(StaticControlText(text));
    PlayEventSound(report.sound);
    progress_.WaitForAcknowledgement();
    if (fatal) {
      window->SetInfoText(StaticControlText(MessageText(kMsgRedoDownload)));
      progress_.WaitForAcknowledgement();
    }
  } else {
    PlayEventSound(report.sound);
    // The message box shows the exclamation icon for every severity other than kNotice, fatal ones
    // included.
    ui_.ShowMessageBox(text, kReportCaption,
                       report.severity == kNotice ? MessageIcon::kInformation : MessageIcon::kExclamation,
                       BoxOwner::kMainWindow);
    if (fatal) {
      ui_.ShowMessageBox(std::string(MessageText(kMsgRedoDownload)), kReportCaption, MessageIcon::kExclamation,
                         BoxOwner::kMainWindow);
    }
  }
  // This runs on both paths, after the user has seen both messages.
  if (fatal && afterFatal_) afterFatal_();
}

void Reporter::PlayEventSound(SoundCategory category) {
  const SoundSettings& s = settings_.sound;
  // A zero master switch silences every category; kNoSound returns below.
  if (s.sound == 0) return;
  int enable = 0;
  int type = 0;
  const std::string* path = nullptr;
  if (category == kErrorSound) {
    enable = s.errorEnable;
    type = s.errorType;
    path = &s.errorPath;
  } else if (category == kCompletionSound) {
    enable = s.endEnable;
    type = s.endType;
    path = &s.endPath;
  } else {
    return;
  }
  if (enable == 0) return;
  // A non-zero type beeps and ignores the wave path.
  if (type != 0) {
    ui_.Beep();
  } else {
    ui_.PlayWaveFile(*path);
  }
}

}  // namespace flash
