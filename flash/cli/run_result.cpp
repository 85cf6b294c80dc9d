/*
 * Decides a run's outcome from the message numbers the link reports. The first failure wins:
 * Failure and Message both ignore everything after it, and a failure caused by a message keeps
 * that message's number as the deciding one. Success needs the command's own success message; a
 * run that ends with neither counts as operation-failed. Each kind maps to an exit code and a name
 * through one table.
 */
#include "flash/cli/run_result.h"

#include "flash/texts/messages.h"

namespace flash::cli {
namespace {

struct KindEntry {
  ResultKind kind;
  int exitCode;
  const char* name;
};
constexpr KindEntry kKinds[] = {
    {ResultKind::kSuccess, 0, "success"},       {ResultKind::kOperationFailed, 1, "operation-failed"},
    {ResultKind::kUsage, 2, "usage"},           {ResultKind::kPort, 3, "port"},
    {ResultKind::kFile, 4, "file"},             {ResultKind::kDownload, 5, "download"},
    {ResultKind::kDifference, 6, "difference"}, {ResultKind::kCancelled, 7, "cancelled"},
};

// Every failure message of the link and what it means. kMsgTimeout is special: the boot
// ROM's silence during the download, a command's silence otherwise.
struct MessageEntry {
  int id;
  ResultKind kind;
};
constexpr MessageEntry kMessages[] = {
    {kMsgDownloadError, ResultKind::kDownload},
    {kMsgTimeout, ResultKind::kOperationFailed},
    {kMsgCannotOpenPort, ResultKind::kPort},
    {kMsgCannotOpenDownloadFile, ResultKind::kFile},
    {kMsgCannotGetPortInfo, ResultKind::kPort},
    {kMsgCannotChangePortSetting, ResultKind::kPort},
    {kMsgCommunicationError, ResultKind::kOperationFailed},
    {kMsgReadError, ResultKind::kOperationFailed},
    {kMsgProgramError, ResultKind::kOperationFailed},
    {kMsgPortWriteError, ResultKind::kPort},
    {kMsgPortReadError, ResultKind::kPort},
    {kMsgFileAccessError, ResultKind::kFile},
    {kMsgNoMemory, ResultKind::kFile},
    {kMsgSetHexFile, ResultKind::kFile},
    {kMsgCancelled, ResultKind::kCancelled},
    {kMsgNotErased, ResultKind::kDifference},
    {kMsgCompareDiffers, ResultKind::kDifference},
    {kMsgEraseError, ResultKind::kOperationFailed},
    {kMsgAreasDoNotFit, ResultKind::kFile},
    {kMsgBadControlProgramSize, ResultKind::kFile},
    {kMsgNoBaudForClock, ResultKind::kFile},
};

const KindEntry& EntryOf(ResultKind kind) {
  for (const KindEntry& e : kKinds) {
    if (e.kind == kind) return e;
  }
  // A kind not found in the table is treated as operation-failed, exit code 1.
  return kKinds[1];
}

}  // namespace

int ExitCode(ResultKind kind) { return EntryOf(kind).exitCode; }
const char* ResultName(ResultKind kind) { return EntryOf(kind).name; }

int SuccessMessage(Command command) {
  switch (command) {
    case Command::kDownload: return kMsgDownloadOk;
    case Command::kErase: return kMsgEraseOk;
    case Command::kBlankCheck: return kMsgBlankOk;
    case Command::kProgram: return kMsgProgramOk;
    case Command::kCompare: return kMsgCompareOk;
    case Command::kRead: return kMsgCopyOk;
    case Command::kFull: return kMsgFullOperationOk;
    case Command::kChecksum: return 0;
  }
  return 0;
}

ResultKind KindOfMessage(int id, bool duringDownload) {
  // Checked before the table, which would otherwise make this timeout an operation failure.
  if (id == kMsgTimeout && duringDownload) return ResultKind::kDownload;
  for (const MessageEntry& e : kMessages) {
    if (e.id == id) return e.kind;
  }
  // Any other number in the error range is a failure we do not know more about.
  if (id >= 200 && id < 300) return ResultKind::kOperationFailed;
  // Any other number counts as no failure; it can only make the run succeed when it is the
  // command's success message.
  return ResultKind::kSuccess;
}

void RunResult::Message(int id, bool duringDownload) {
  if (failed_) return;
  const ResultKind kind = KindOfMessage(id, duringDownload);
  if (kind != ResultKind::kSuccess) {
    Failure(kind);
    // Set after Failure, which resets the deciding number to 0, so the failure keeps this
    // message's number.
    decidingMessage_ = id;
    return;
  }
  // A success message does not end the judgement: a failure reported later still wins, because
  // Kind checks failed_ before succeeded_.
  if (id == SuccessMessage(command_)) {
    succeeded_ = true;
    decidingMessage_ = id;
  }
}

void RunResult::Failure(ResultKind kind) {
  if (failed_) return;
  failed_ = true;
  failure_ = kind;
  // A failure not caused by a message, such as a cancelled prompt, is reported with number 0.
  decidingMessage_ = 0;
}

ResultKind RunResult::Kind() const {
  if (failed_) return failure_;
  return succeeded_ ? ResultKind::kSuccess : ResultKind::kOperationFailed;
}

}  // namespace flash::cli
