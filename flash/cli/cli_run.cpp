/*
 * Runs one flashcli invocation and returns its exit status. Help, version and parse errors are
 * answered directly. Otherwise JSON or text output is chosen, the run setup is resolved, and the
 * command either computes a checksum locally or runs against the board. A BoardSession does the
 * board work, with a ConsoleUi answering the questions the link asks. Every path that reaches the
 * output ends with one Result event, and the exit status is ExitCode of that result's kind.
 */
#include "flash/cli/cli_run.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "flash/cli/cli_options.h"
#include "flash/cli/cli_session.h"
#include "flash/cli/console_ui.h"
#include "flash/cli/interrupt_cancel.h"
#include "flash/cli/run_output.h"
#include "flash/cli/run_result.h"
#include "flash/cli/run_setup.h"
#include "flash/hexfile/hex_file_loader.h"
#include "flash/texts/messages.h"

namespace flash::cli {
namespace {

// A run that ends before the link is reached: the reason on standard error (and as the
// result event with --json).
int EndEarly(RunOutput* output, ResultKind kind, const std::string& error, bool showUsage) {
  std::fprintf(stderr, "flashcli: %s\n", error.c_str());
  // The usage lines follow only for usage errors. Parse errors pass no output, since none is
  // chosen yet, so --json does not change them.
  if (showUsage) std::fputs(UsageText().c_str(), stderr);
  if (output) {
    output->Note(error);
    output->Result(ResultInfo{kind, 0, std::nullopt});
  }
  return ExitCode(kind);
}

int RunChecksum(const CliOptions& options, const RunSetup& setup, RunOutput& output) {
  auto image = std::make_unique<FlashImage>();
  const int sum = ComputeImageChecksum(options.hexFile, AreasOf(setup.chip), *image, options.fill);
  // A load failure is reported as a file error, not a checksum.
  if (sum == kChecksumLoadFailed) {
    output.Note("the hex file " + options.hexFile + " cannot be loaded into the areas of " + setup.chip.chipName);
    output.Result(ResultInfo{ResultKind::kFile, 0, std::nullopt});
    return ExitCode(ResultKind::kFile);
  }
  char text[8];
  // The sum is shown in upper-case hex with at least four digits, e.g. 0x1A2 as "01A2".
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(sum));
  output.Result(ResultInfo{ResultKind::kSuccess, 0, std::string(text)});
  return 0;
}

}  // namespace

int RunFlashCli(const std::vector<std::string>& args, const std::string& programDirectory) {
  const ParsedCommandLine parsed = ParseCommandLine(args);
  switch (parsed.action) {
    case ParsedCommandLine::Action::kHelp: std::fputs(HelpText().c_str(), stdout); return 0;
    case ParsedCommandLine::Action::kVersion: std::fputs(VersionText().c_str(), stdout); return 0;
    case ParsedCommandLine::Action::kUsageError: return EndEarly(nullptr, ResultKind::kUsage, parsed.error, true);
    case ParsedCommandLine::Action::kRun: break;
  }
  const CliOptions& options = parsed.options;
  const std::unique_ptr<RunOutput> output =
      options.json ? MakeJsonOutput(stdout) : MakeTextOutput(stdout, isatty(STDOUT_FILENO) == 1);

  RunSetup setup;
  if (const SetupOutcome outcome = ResolveRunSetup(options, programDirectory, setup); !outcome.ok) {
    return EndEarly(output.get(), outcome.kind, outcome.error, outcome.kind == ResultKind::kUsage);
  }
  StartInfo start{CommandName(options.command), setup.chip.chipName, options.clock, {}, options.hexFile,
                  options.readFile};
  if (options.command == Command::kChecksum) {
    // A checksum run names no clock, and no port since it never opens one.
    start.clock.clear();
    output->Start(start);
    return RunChecksum(options, setup, *output);
  }

  BoardSession session;
  // The port is resolved before Start, so the start event names the port actually used.
  start.port = session.ResolvedPort(setup.portName);
  output->Start(start);
  InterruptCancel cancel;
  RunResult result(options.command);
  ConsoleAnswers answers;
  answers.reset = options.reset.value_or(ResetMethod::kPrompt);
  answers.retryCrc = options.retryCrc;
  // Questions may wait for typed answers only when standard input is a terminal.
  answers.interactive = isatty(STDIN_FILENO) == 1;
  answers.readFile = options.readFile;
  answers.hexFile = options.hexFile;
  {
    // The UI exists only for the session's run. Its reset answers pulse the line through the same
    // session, and its typed answers honour the interrupt.
    ConsoleUi ui(
        *output, result, answers, cancel, [&cancel] { return ReadAnswerLine(cancel); },
        [&session](ResetMethod method, std::string& why) { return session.PulseResetLine(method, why); });
    session.Run(options.command, setup, options, ui);
  }
  const ResultKind kind = result.Kind();
  // The window keeps these buttons disabled until a download; here the board says so.
  if (kind == ResultKind::kOperationFailed && result.DecidingMessage() == kMsgTimeout &&
      options.command != Command::kDownload && options.command != Command::kFull) {
    output->Note("The control program did not answer. It runs after `flashcli download` until the board is "
                 "reset or switched off.");
  }
  output->Result(ResultInfo{kind, result.DecidingMessage(), std::nullopt});
  return ExitCode(kind);
}

}  // namespace flash::cli
