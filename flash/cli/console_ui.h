// The console side of the link's user interaction: the progress window becomes steps, a bar
// and lines (or JSON objects); message boxes become messages; the questions are answered
// from the command line or asked on the terminal. Nobody is there to press OK, so every
// wait for the button returns at once. The progress window's Cancel is Ctrl-C, honoured
// where the link polls for it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "flash/cli/cli_options.h"
#include "flash/cli/run_output.h"
#include "flash/cli/run_result.h"
#include "flash/link/user_interface.h"

namespace flash::cli {

// Ctrl-C as the progress window's button: Pending() says a press waits; Take() consumes it.
class CancelSource {
 public:
  virtual ~CancelSource() = default;
  virtual bool Pending() const = 0;
  virtual bool Take() = 0;
};

// Reads one answer line; std::nullopt at end of input or when cancelled meanwhile.
using LineReader = std::function<std::optional<std::string>()>;

// Pulses the chosen control line on the open port; false with why when it cannot.
using ResetPulse = std::function<bool(ResetMethod method, std::string& why)>;

struct ConsoleAnswers {
  ResetMethod reset = ResetMethod::kPrompt;
  std::optional<int> retryCrc;
  bool interactive = false;  // standard input is a terminal: questions are asked there
  std::string readFile;      // the answer to the Save As question of `read`
  std::string hexFile;       // never overwritten by `read`
};

class ConsoleUi final : public UserInterface {
 public:
  ConsoleUi(RunOutput& output, RunResult& result, ConsoleAnswers answers, CancelSource& cancel,
            LineReader readLine, ResetPulse pulse);
  ~ConsoleUi() override;

  // Ends whatever is still held back (a message whose severity a later one could tell).
  void Flush();

  // UserInterface
  std::unique_ptr<ProgressWindow> CreateProgressWindow() override;
  void ShowMessageBox(const std::string& text, const std::string& caption, MessageIcon icon,
                      BoxOwner owner) override;
  bool AskResetTarget(const std::string& text, const std::string& caption) override;
  bool AskCrcRetry(const std::string& text, const std::string& caption) override;
  std::optional<std::string> AskSaveFileName(const SaveFileRequest& request) override;
  void Beep() override {}
  void PlayWaveFile(const std::string&) override {}
  void ShowDownloadState(bool) override {}
  void FocusChipList() override {}
  void PumpEvents() override {}

 private:
  class Progress;
  friend class Progress;

  // A text shown in the progress window: a step, a report, or anything else as a message.
  void ShowProgressText(const std::string& text, std::optional<MessageIcon> icon);
  void Report(int id, const char* severity, const std::string& text);
  void NoteCancelPending();

  RunOutput& output_;
  RunResult& result_;
  ConsoleAnswers answers_;
  CancelSource& cancel_;
  LineReader readLine_;
  ResetPulse pulse_;
  bool downloading_ = false;
  bool cancelNoted_ = false;
  int crcRetriesLeft_ = 0;
  // A report from a message box, held until the next event says whether it was fatal.
  struct Held {
    int id;
    std::string text;
  };
  std::optional<Held> held_;
};

}  // namespace flash::cli
