/*
 * Turns the link's user-interface calls into RunOutput events and RunResult verdicts. Progress
 * texts are recognised as status steps, numbered reports or other text, and a step records whether
 * the download is running, which later decides what a timeout means. A banner report from a
 * message box is held back until the next event, which decides whether it is written as fatal or
 * as an error. Questions are answered from ConsoleAnswers, by pulsing a reset line, or from
 * terminal lines, and bar movement gates where a pending Ctrl-C is taken.
 */
#include "flash/cli/console_ui.h"

#include <filesystem>

#include "flash/cli/shown_text.h"
#include "flash/hexfile/hex_load_view.h"
#include "flash/texts/messages.h"
#include "flash/output/read_out_writer.h"

namespace flash::cli {
namespace {

// Copy refuses to write its read-out over the Hex File, as the window does.
constexpr const char* kCopyOverHexFileText = "ERROR : CANNOT OVERWRITE THE HEX FILE";

const char* SeverityOfIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kError: return "fatal";
    case MessageIcon::kExclamation: return "error";
    default: return "notice";
  }
}

// A message box with one of these captions makes the run a file failure; any other caption makes
// it an operation failure.
bool IsFileCaption(const std::string& caption) {
  return caption == kHexFileDecoderCaption || caption == kSFormatDecoderCaption ||
         caption == kIntelHexDecoderCaption || caption == kReadOutCaption;
}

const char* ResetOptionText(ResetMethod method) {
  switch (method) {
    case ResetMethod::kDtr: return "--reset dtr";
    case ResetMethod::kRts: return "--reset rts";
    case ResetMethod::kNone: return "--reset none";
    case ResetMethod::kPrompt: break;
  }
  return "--reset prompt";
}

}  // namespace

// The progress window of one command, kept as the state the link sets: form, icon, bar.
class ConsoleUi::Progress final : public ProgressWindow {
 public:
  explicit Progress(ConsoleUi& ui) : ui_(ui) {}

  void SetForm(int form, bool, const std::optional<std::string>&) override {
    // A new form starts without an icon, so an icon set for an earlier message does not set the
    // severity of the next form's texts; the default form is treated as a message form.
    form_ = form == kFormDefault ? kFormMessage : form;
    icon_.reset();
  }
  void SetInfoText(const std::string& text) override { ui_.ShowProgressText(text, icon_); }
  void SetTitle(const std::string&) override {}
  void SetIcon(MessageIcon icon) override { icon_ = icon; }
  void SetButtonCaption(const std::string&) override {}

  void InitBar(int lower, int upper, int step, int position) override {
    SetRange(lower, upper);
    SetStep(step);
    SetPos(position);
  }
  void SetRange(int lower, int upper) override {
    lower_ = lower;
    upper_ = upper;
  }
  void SetStep(int step) override { step_ = step; }
  int SetPos(int position) override {
    const int previous = pos_;
    pos_ = position;
    Show();
    return previous;
  }
  int StepIt() override {
    const int previous = pos_;
    pos_ += step_;
    Show();
    return previous;
  }
  int GetPos() override { return pos_; }

  // Ctrl-C counts only where the window's button would (while it is active), and only at
  // the first poll after the bar moved: the walk over the flash blocks polls there, before
  // each block. The polls while a block's status is awaited leave it pending, so a cancel
  // never leaves the board in the middle of a block (after a write command, waiting for
  // its frame).
  bool IsCancelled() override {
    // barMoved_ is cleared even when no Ctrl-C is pending, so every later poll returns false until
    // Show runs again.
    if ((form_ & kFormButtonActive) == 0 || !barMoved_) return false;
    barMoved_ = false;
    return ui_.cancel_.Take();
  }
  // Nobody is there to press OK: the message has been written, the run goes on.
  void WaitForButton() override {}

 private:
  void Show() {
    barMoved_ = true;
    // Each bar move first announces a pending Ctrl-C once and writes out any held report, so both
    // appear before the bar.
    ui_.NoteCancelPending();
    ui_.Flush();
    // Positions are given relative to the range: lower 0, upper 64 and position 16 are reported as
    // 16 done of 64. Only the cancellable form counts blocks.
    ui_.output_.Progress(pos_ - lower_, upper_ - lower_, form_ == kFormCancellable);
  }

  ConsoleUi& ui_;
  int form_ = kFormMessage;
  std::optional<MessageIcon> icon_;
  int lower_ = 0;
  int upper_ = 100;
  int step_ = 1;
  int pos_ = 0;
  bool barMoved_ = false;
};

ConsoleUi::ConsoleUi(RunOutput& output, RunResult& result, ConsoleAnswers answers, CancelSource& cancel,
                     LineReader readLine, ResetPulse pulse)
    : output_(output), result_(result), answers_(std::move(answers)), cancel_(cancel),
      readLine_(std::move(readLine)), pulse_(std::move(pulse)), crcRetriesLeft_(answers_.retryCrc.value_or(0)) {}

// A report still held when the interface ends is written as an error rather than dropped.
ConsoleUi::~ConsoleUi() { Flush(); }

void ConsoleUi::Flush() {
  if (!held_) return;
  const Held held = *held_;
  held_.reset();
  Report(held.id, "error", held.text);
}

std::unique_ptr<ProgressWindow> ConsoleUi::CreateProgressWindow() { return std::make_unique<Progress>(*this); }

void ConsoleUi::ShowProgressText(const std::string& text, std::optional<MessageIcon> icon) {
  Flush();
  const ShownText shown = RecogniseShownText(text);
  if (shown.kind == ShownText::Kind::kStatus) {
    // Every status step sets this again, so only the step numbered kMsgDownloading marks a
    // download. The flag goes to RunResult with each later report, where it turns a timeout into a
    // download failure.
    downloading_ = shown.id == kMsgDownloading;
    output_.Step(shown.id, WithoutCarriageReturns(text));
    return;
  }
  // The window's icon decides first; without one, a banner text is an error and any other text a
  // notice.
  const char* severity = icon ? SeverityOfIcon(*icon) : (shown.banner ? "error" : "notice");
  if (shown.kind == ShownText::Kind::kReport) {
    Report(shown.id, severity, text);
  } else {
    // Unrecognised text is written with number 0 and never changes the run's result.
    output_.Message(0, severity, WithoutCarriageReturns(text));
  }
}

void ConsoleUi::Report(int id, const char* severity, const std::string& text) {
  output_.Message(id, severity, WithoutCarriageReturns(text));
  result_.Message(id, downloading_);
}

void ConsoleUi::ShowMessageBox(const std::string& text, const std::string& caption, MessageIcon, BoxOwner) {
  const ShownText shown = RecogniseShownText(text);
  if (shown.kind == ShownText::Kind::kReport) {
    if (shown.id == kMsgRedoDownload) {
      // The message before it was fatal.
      if (held_) Report(held_->id, "fatal", held_->text);
      held_.reset();
      Report(shown.id, "fatal", text);
      return;
    }
    Flush();
    if (shown.banner) {
      // Held until the next event: a redo-download message next makes it fatal, and any other
      // event reports it as an error.
      held_ = Held{shown.id, text};
    } else {
      Report(shown.id, "notice", text);
    }
    return;
  }
  Flush();
  output_.Message(0, "error", WithoutCarriageReturns(caption + ": " + text));
  result_.Failure(IsFileCaption(caption) ? ResultKind::kFile : ResultKind::kOperationFailed);
}

bool ConsoleUi::AskResetTarget(const std::string& text, const std::string&) {
  Flush();
  const std::string question = WithoutCarriageReturns(text);
  const ResetMethod method = answers_.reset;
  // With --reset none the board is taken as reset without any action, and the question is answered
  // yes.
  if (method == ResetMethod::kNone) {
    output_.Question("reset", question, true, ResetOptionText(method));
    return true;
  }
  if (method == ResetMethod::kDtr || method == ResetMethod::kRts) {
    std::string why;
    const bool pulsed = pulse_(method, why);
    if (!pulsed) output_.Note(why);
    output_.Question("reset", question, pulsed, ResetOptionText(method));
    // A line that cannot be driven ends the download as a download failure, after the reason is
    // written as a note.
    if (!pulsed) result_.Failure(ResultKind::kDownload);
    return pulsed;
  }
  output_.Note(question + "\nPress Enter when the board is reset (q and Enter, or Ctrl-C: stop).");
  const std::optional<std::string> line = readLine_();
  // No line means either a pending Ctrl-C, counted as cancelled, or the end of standard input,
  // counted as a download failure.
  if (!line) {
    if (cancel_.Take()) {
      output_.Question("reset", question, false, "Ctrl-C");
      result_.Failure(ResultKind::kCancelled);
    } else {
      output_.Note("No answer to the reset prompt on standard input; give --reset none, dtr or rts "
                   "when nobody can press Enter.");
      output_.Question("reset", question, false, "end of input");
      result_.Failure(ResultKind::kDownload);
    }
    return false;
  }
  if (*line == "q" || *line == "Q") {
    output_.Question("reset", question, false, "q");
    result_.Failure(ResultKind::kCancelled);
    return false;
  }
  // Any other line, an empty one included, means the board has been reset.
  output_.Question("reset", question, true, "Enter");
  return true;
}

bool ConsoleUi::AskCrcRetry(const std::string& text, const std::string&) {
  Flush();
  const std::string question = WithoutCarriageReturns(text);
  if (answers_.retryCrc) {
    // --retry-crc N answers yes to the first N CRC questions and no after that: with N = 2, the
    // third question is answered no.
    const bool retry = crcRetriesLeft_ > 0;
    if (retry) --crcRetriesLeft_;
    output_.Question("crc-retry", question, retry, "--retry-crc");
    return retry;
  }
  if (!answers_.interactive) {
    output_.Question("crc-retry", question, false, "no terminal and no --retry-crc");
    return false;
  }
  output_.Note(question + "\nRetry? [y/n]");
  for (;;) {
    const std::optional<std::string> line = readLine_();
    // End of input or a no answer stops; anything that is neither yes nor no asks again.
    if (!line || *line == "n" || *line == "N" || *line == "no") {
      output_.Question("crc-retry", question, false, line ? "terminal" : "end of input");
      return false;
    }
    if (*line == "y" || *line == "Y" || *line == "yes") {
      output_.Question("crc-retry", question, true, "terminal");
      return true;
    }
    output_.Note("Please answer y or n.");
  }
}

std::optional<std::string> ConsoleUi::AskSaveFileName(const SaveFileRequest&) {
  Flush();
  std::error_code error;
  // The check is skipped when no hex file is set. With the error_code overload, a read file that
  // does not exist yet makes equivalent return false, so the read goes ahead.
  if (!answers_.hexFile.empty() && std::filesystem::equivalent(answers_.readFile, answers_.hexFile, error)) {
    // Nothing is read and nothing written, as after a cancelled Save As.
    output_.Message(0, "error", kCopyOverHexFileText);
    result_.Failure(ResultKind::kFile);
    return std::nullopt;
  }
  return answers_.readFile;
}

void ConsoleUi::NoteCancelPending() {
  // The notice is written once per interface, the first time a pending Ctrl-C is seen.
  if (cancelNoted_ || !cancel_.Pending()) return;
  cancelNoted_ = true;
  output_.Note("Ctrl-C: the command stops before the next flash block where it can be cancelled; "
               "Ctrl-C again ends flashcli at once.");
}

}  // namespace flash::cli
