// The console user interface, driven as the link drives it: what it writes, what it answers
// and the result it records.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <fstream>

#include "flash/cli/console_ui.h"
#include "flash/cli/shown_text.h"
#include "flash/hexfile/hex_load_view.h"
#include "flash/texts/messages.h"

namespace flash::cli {
namespace {

// Records each RunOutput call as one short string so that a test can compare the whole sequence of
// events. Texts are dropped; only numbers, severities, question kinds and answers are kept.
class RecordingOutput final : public RunOutput {
 public:
  std::vector<std::string> events;
  void Start(const StartInfo&) override { events.push_back("start"); }
  void Step(int id, const std::string&) override { events.push_back("step " + std::to_string(id)); }
  // For example, Progress(1, 3, true) is recorded as "progress 1/3 blocks", and without blocks the
  // suffix is left off.
  void Progress(int done, int total, bool blocks) override {
    events.push_back("progress " + std::to_string(done) + "/" + std::to_string(total) + (blocks ? " blocks" : ""));
  }
  void Message(int id, const char* severity, const std::string&) override {
    events.push_back("message " + std::to_string(id) + " " + severity);
  }
  void Question(const char* kind, const std::string&, bool answer, const std::string&) override {
    events.push_back(std::string("question ") + kind + (answer ? " yes" : " no"));
  }
  void Note(const std::string&) override { events.push_back("note"); }
  void Result(const ResultInfo&) override { events.push_back("result"); }
};

// Stands in for Ctrl-C: a test sets pending, and Take reports the flag and clears it in the same
// step, so each press is consumed once.
class FakeCancel final : public CancelSource {
 public:
  bool pending = false;
  bool Pending() const override { return pending; }
  bool Take() override { return std::exchange(pending, false); }
};

// A report as the reporter builds it.
std::string Reported(int id, bool banner, const std::string& prefix = "") {
  // With a banner, the result is "ERROR !!    " plus the prefix, then CRLF, then the message text.
  // For example, Reported(id, true, "MCU : 05H") starts "ERROR !!    MCU : 05H\r\n". Without a
  // banner, it is the bare text.
  const std::string text(MessageText(id));
  return banner ? "ERROR !!    " + prefix + "\r\n" + text : text;
}

class ConsoleUiTest : public ::testing::Test {
 protected:
  void SetUp() override { SetLanguage(Language::kEnglish); }
  // Builds a new ConsoleUi on every call and replaces the previous one, so the returned reference
  // is valid only until the next call.
  ConsoleUi& Ui(ConsoleAnswers answers = {}) {
    ui_ = std::make_unique<ConsoleUi>(
        output, result, answers, cancel,
        [this]() -> std::optional<std::string> {
          // The line reader hands out the queued lines in order and returns nothing once they run
          // out, which the UI sees as end of input.
          if (lines.empty()) return std::nullopt;
          std::string line = lines.front();
          lines.erase(lines.begin());
          return line;
        },
        [this](ResetMethod, std::string& why) {
          why = "no lines";
          return pulseWorks;
        });
    return *ui_;
  }

  RecordingOutput output;
  // Starts as a full operation; ResetAnswers replaces it with a download result before building
  // the UI.
  RunResult result{Command::kFull};
  FakeCancel cancel;
  std::vector<std::string> lines;
  bool pulseWorks = true;
  std::unique_ptr<ConsoleUi> ui_;
};

// Feeds the progress window as the link would: a full-operation status, a message form with the
// error icon, a bannered timeout, the button wait, then the redo notice. The status is recorded as
// step 562, and both reports are fatal. The timeout, being first, decides the result.
TEST_F(ConsoleUiTest, AFatalReportInTheProgressWindowIsFatalAndDecidesTheResult) {
  auto progress = Ui().CreateProgressWindow();
  progress->SetInfoText(StaticControlText(std::string(kFullOperationStatusPrefix) + std::string(MessageText(kMsgProgramming))));
  progress->SetForm(kFormMessage, false, std::nullopt);
  progress->SetIcon(MessageIcon::kError);
  progress->SetInfoText(Reported(kMsgTimeout, true));
  progress->WaitForButton();
  progress->SetInfoText(StaticControlText(MessageText(kMsgRedoDownload)));
  EXPECT_EQ(output.events, (std::vector<std::string>{"step 562", "message 203 fatal", "message 537 fatal"}));
  EXPECT_EQ(result.Kind(), ResultKind::kOperationFailed);
  EXPECT_EQ(result.DecidingMessage(), kMsgTimeout);
}

// With the exclamation icon, during downloading and with no redo notice, the timeout is recorded
// only as an error, the status as step 516, and the result is a download failure.
TEST_F(ConsoleUiTest, ATimeOutWhileDownloadingIsADownloadFailure) {
  auto progress = Ui().CreateProgressWindow();
  progress->SetInfoText(StaticControlText(MessageText(kMsgDownloading)));
  progress->SetForm(kFormMessage, false, std::nullopt);
  progress->SetIcon(MessageIcon::kExclamation);
  progress->SetInfoText(Reported(kMsgTimeout, true));
  EXPECT_EQ(output.events, (std::vector<std::string>{"step 516", "message 203 error"}));
  EXPECT_EQ(result.Kind(), ResultKind::kDownload);
}

// Only the report placed before the redo notice turns fatal; the missing-hex-file report that
// comes after it stays an error. The first failure, the port, decides the kind.
TEST_F(ConsoleUiTest, MessageBoxesAreFatalWhenTheRedoMessageFollows) {
  ConsoleUi& ui = Ui();
  ui.ShowMessageBox(Reported(kMsgCannotOpenPort, true), "Flash Memory Writer", MessageIcon::kExclamation,
                    BoxOwner::kMainWindow);
  ui.ShowMessageBox(std::string(MessageText(kMsgRedoDownload)), "Flash Memory Writer", MessageIcon::kExclamation,
                    BoxOwner::kMainWindow);
  ui.ShowMessageBox(Reported(kMsgSetHexFile, true), "Flash Memory Writer", MessageIcon::kExclamation,
                    BoxOwner::kMainWindow);
  ui.Flush();
  EXPECT_EQ(output.events,
            (std::vector<std::string>{"message 206 fatal", "message 537 fatal", "message 401 error"}));
  EXPECT_EQ(result.Kind(), ResultKind::kPort);
}

// A box with the decoder caption carries no message number, so it is recorded as message 0, and it
// makes the run a file failure.
TEST_F(ConsoleUiTest, AHexDecoderErrorIsAFileFailure) {
  Ui().ShowMessageBox("decode error in 12", kSFormatDecoderCaption, MessageIcon::kNone, BoxOwner::kProgressWindow);
  EXPECT_EQ(output.events, (std::vector<std::string>{"message 0 error"}));
  EXPECT_EQ(result.Kind(), ResultKind::kFile);
}

// While the form has no button, a pending Ctrl-C is not taken: IsCancelled is false and the flag
// stays set. Once the form is cancellable and a position is set, the press is taken exactly once,
// so the second call is false.
TEST_F(ConsoleUiTest, CtrlCCountsOnlyWhileTheButtonIsActive) {
  auto progress = Ui().CreateProgressWindow();
  cancel.pending = true;
  progress->SetForm(kFormBarNoButton, false, std::nullopt);
  progress->InitBar(0, 4, 1, 0);
  EXPECT_FALSE(progress->IsCancelled());
  EXPECT_TRUE(cancel.pending);
  progress->SetForm(kFormCancellable, false, std::nullopt);
  progress->SetPos(0);
  EXPECT_TRUE(progress->IsCancelled());
  EXPECT_FALSE(progress->IsCancelled());
  EXPECT_EQ(output.events, (std::vector<std::string>{"note", "progress 0/4", "progress 0/4 blocks"}));
}

// A Ctrl-C during block 1 is held through every poll while that block runs. It is taken only after
// SetPos(1), at the boundary before block 2.
TEST_F(ConsoleUiTest, CtrlCCountsAtTheBlockBoundaryNotWhileABlockIsUnderWay) {
  auto progress = Ui().CreateProgressWindow();
  progress->SetForm(kFormCancellable, false, std::nullopt);
  progress->InitBar(0, 4, 1, 0);
  EXPECT_FALSE(progress->IsCancelled());  // the walk's poll before block 1
  cancel.pending = true;                  // Ctrl-C while block 1 is under way
  EXPECT_FALSE(progress->IsCancelled());  // the polls while its status is awaited
  EXPECT_FALSE(progress->IsCancelled());
  EXPECT_TRUE(cancel.pending);
  progress->SetPos(1);
  EXPECT_TRUE(progress->IsCancelled());  // before block 2
}

// On a cancellable form, InitBar, StepIt and SetPos each record a block count: 0/3, then 1/3, then
// 3/3.
TEST_F(ConsoleUiTest, BlockBarsCountBlocks) {
  auto progress = Ui().CreateProgressWindow();
  progress->SetForm(kFormCancellable, false, std::nullopt);
  progress->InitBar(0, 3, 1, 0);
  progress->StepIt();
  progress->SetPos(3);
  EXPECT_EQ(output.events, (std::vector<std::string>{"progress 0/3 blocks", "progress 1/3 blocks", "progress 3/3 blocks"}));
}

// With retryCrc at 2 and no terminal, the first two CRC questions answer yes and the third answers
// no.
TEST_F(ConsoleUiTest, RetryCrcAnswersYesThatManyTimesThenNo) {
  ConsoleAnswers answers;
  answers.retryCrc = 2;
  ConsoleUi& ui = Ui(answers);
  EXPECT_TRUE(ui.AskCrcRetry("CRC error detected in 0x4000\nretry?", "flash"));
  EXPECT_TRUE(ui.AskCrcRetry("CRC error detected in 0x4000\nretry?", "flash"));
  EXPECT_FALSE(ui.AskCrcRetry("CRC error detected in 0x4000\nretry?", "flash"));
}

// On a terminal, "maybe" is not taken as yes and the next line "y" is; "n" then gives no. A fresh
// UI with neither a terminal nor a retry count says no.
TEST_F(ConsoleUiTest, RetryCrcOnATerminalTakesTheAnswerAndWithoutOneSaysNo) {
  ConsoleAnswers interactive;
  interactive.interactive = true;
  lines = {"maybe", "y", "n"};
  ConsoleUi& ui = Ui(interactive);
  EXPECT_TRUE(ui.AskCrcRetry("retry?", "flash"));
  EXPECT_FALSE(ui.AskCrcRetry("retry?", "flash"));
  EXPECT_FALSE(Ui().AskCrcRetry("retry?", "flash"));  // no terminal, no --retry-crc
}

// One reset method with the lines typed, whether the pulse works, the expected AskResetTarget
// answer, and the result kind after the download success notice.
struct ResetCase {
  ResetMethod method;
  std::vector<std::string> lines;
  bool pulseWorks;
  bool answer;
  ResultKind kind;  // after the download's own success notice
};

class ResetAnswers : public ConsoleUiTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(ResetAnswers, FollowTheMethod) {
  const ResetCase& c = GetParam();
  lines = c.lines;
  pulseWorks = c.pulseWorks;
  ConsoleAnswers answers;
  answers.reset = c.method;
  result = RunResult(Command::kDownload);
  EXPECT_EQ(Ui(answers).AskResetTarget("Please reset", "flash"), c.answer);
  // This success notice comes after the answer, so the expected kind shows whether a refused or
  // failed reset has already decided the result.
  result.Message(kMsgDownloadOk, false);
  EXPECT_EQ(result.Kind(), c.kind);
}

// With no method the answer is yes. A prompt takes an empty line as yes, "q" as a cancel, and end
// of input as a download failure. DTR with a working pulse says yes; RTS with a failing pulse says
// no and fails the download.
INSTANTIATE_TEST_SUITE_P(
    Methods, ResetAnswers,
    ::testing::Values(ResetCase{ResetMethod::kNone, {}, true, true, ResultKind::kSuccess},
                      ResetCase{ResetMethod::kPrompt, {""}, true, true, ResultKind::kSuccess},
                      ResetCase{ResetMethod::kPrompt, {"q"}, true, false, ResultKind::kCancelled},
                      ResetCase{ResetMethod::kPrompt, {}, true, false, ResultKind::kDownload},
                      ResetCase{ResetMethod::kDtr, {}, true, true, ResultKind::kSuccess},
                      ResetCase{ResetMethod::kRts, {}, false, false, ResultKind::kDownload}));

// The read-out name reaches the hex file through an extra "." component and is refused as that
// same file, giving a file failure. A different name is accepted and returned as given.
TEST_F(ConsoleUiTest, ReadRefusesTheHexFileUnderAnyName) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("cli_ui_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "a.mhx") << "S9030000FC\n";
  ConsoleAnswers answers;
  answers.hexFile = (dir / "a.mhx").string();
  answers.readFile = (dir / "." / "a.mhx").string();
  EXPECT_EQ(Ui(answers).AskSaveFileName(SaveFileRequest{}), std::nullopt);
  EXPECT_EQ(result.Kind(), ResultKind::kFile);
  answers.readFile = (dir / "b.mhx").string();
  EXPECT_EQ(Ui(answers).AskSaveFileName(SaveFileRequest{}), answers.readFile);
  std::filesystem::remove_all(dir);
}

// In both languages, each message number from 1 to 999 that has a text must be recognised as
// itself. It counts as a status if it is one of the seven status texts and as a report otherwise.
// Reports must also be recognised under a prefixed banner and with a detail line after them.
TEST(ShownText, EveryNumberedMessageIsRecognisedAsItself) {
  const std::set<int> statusTexts = {kMsgDecodingHexFile, kMsgErasing,     kMsgBlankChecking,   kMsgDownloading,
                                     kMsgCopying,         kMsgProgramming, kMsgReadingComparing};
  int checked = 0;
  for (Language language : {Language::kEnglish, Language::kJapanese}) {
    SetLanguage(language);
    for (int id = 1; id < 1000; ++id) {
      const std::string text(MessageText(id));
      if (text.empty()) continue;
      const ShownText shown = RecogniseShownText(StaticControlText(text));
      EXPECT_EQ(shown.id, id) << text;
      EXPECT_EQ(shown.kind, statusTexts.count(id) != 0 ? ShownText::Kind::kStatus : ShownText::Kind::kReport) << id;
      if (shown.kind == ShownText::Kind::kReport) {
        EXPECT_EQ(RecogniseShownText(Reported(id, true, "MCU : 05H") + "\r\n detail").id, id) << id;
      }
      ++checked;
    }
  }
  // The language is set globally, so it goes back to English for the tests that follow.
  SetLanguage(Language::kEnglish);
  // Requiring more than 60 checked texts catches a loop that found almost no messages.
  EXPECT_GT(checked, 60);
}

// In each language: a prefixed status is a full-operation status, and a bannered report keeps its
// number and banner. A plain notice has no banner, a notice with a detail line keeps its number,
// and unrelated text is kOther.
TEST(ShownText, RecognisesReportsAndStatusTextsInBothLanguages) {
  for (Language language : {Language::kEnglish, Language::kJapanese}) {
    SetLanguage(language);
    const ShownText status =
        RecogniseShownText(std::string(kFullOperationStatusPrefix) + StaticControlText(MessageText(kMsgReadingComparing)));
    EXPECT_EQ(status.kind, ShownText::Kind::kStatus);
    EXPECT_EQ(status.id, kMsgReadingComparing);
    EXPECT_TRUE(status.fullOperation);
    const ShownText error = RecogniseShownText(Reported(kMsgDownloadError, true, "MCU : 05H"));
    EXPECT_EQ(error.kind, ShownText::Kind::kReport);
    EXPECT_EQ(error.id, kMsgDownloadError);
    EXPECT_TRUE(error.banner);
    const ShownText notice = RecogniseShownText(StaticControlText(MessageText(kMsgCompareOk)));
    EXPECT_EQ(notice.id, kMsgCompareOk);
    EXPECT_FALSE(notice.banner);
    const ShownText detail = RecogniseShownText(std::string(MessageText(kMsgCompareDiffers)) + "\r\n ErrorAddress = 0x4000");
    EXPECT_EQ(detail.id, kMsgCompareDiffers);
    EXPECT_EQ(RecogniseShownText("something else").kind, ShownText::Kind::kOther);
  }
  SetLanguage(Language::kEnglish);
}

}  // namespace
}  // namespace flash::cli
