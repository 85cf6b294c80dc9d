// How a run of flashcli ended, taken from what the link reported: the numbered message and
// the step it came in. One table says which message means which result and exit code.
#pragma once

#include "flash/cli/cli_options.h"

namespace flash::cli {

enum class ResultKind {
  kSuccess,          // 0: the command's own success message was reported
  kOperationFailed,  // 1: the board answered, the operation did not succeed
  kUsage,            // 2: the command line, the chip or the clock is wrong
  kPort,             // 3: the port cannot be opened or used, or went away
  kFile,             // 4: hex file, chip database, control program or read-out file
  kDownload,         // 5: the boot ROM did not take the control program
  kDifference,       // 6: the flash is not blank, or differs from the hex file
  kCancelled,        // 7: cancelled (Ctrl-C, No to the CRC retry, q at the reset prompt)
};

int ExitCode(ResultKind kind);
// "success", "operation-failed", "usage", "port", "file", "download", "difference", "cancelled".
const char* ResultName(ResultKind kind);

// The message number that ends the command successfully (307 download ... 306 full); 0 for
// checksum, which reports none.
int SuccessMessage(Command command);

// What a reported message number means for the run. duringDownload: the report came while
// the download step ran (a time-out there is the boot ROM's silence). Success notices and
// texts that are no outcome (537, the status texts) give kSuccess: they do not end a run
// badly by themselves.
ResultKind KindOfMessage(int id, bool duringDownload);

// Collects the outcome of one run: the first failure wins; success needs the command's own
// success message and no failure.
class RunResult {
 public:
  explicit RunResult(Command command) : command_(command) {}
  void Message(int id, bool duringDownload);
  // A failure the link reports without a number (hex decoder, read-out file, declined reset).
  void Failure(ResultKind kind);
  ResultKind Kind() const;
  // The number of the message that decided the result (0 when none did).
  int DecidingMessage() const { return decidingMessage_; }

 private:
  Command command_;
  bool succeeded_ = false;
  bool failed_ = false;
  ResultKind failure_ = ResultKind::kOperationFailed;
  int decidingMessage_ = 0;
};

}  // namespace flash::cli
