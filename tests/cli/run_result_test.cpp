// The run's result comes from what the link reported, through one table.
#include <gtest/gtest.h>

#include <set>

#include "flash/cli/run_result.h"
#include "flash/texts/messages.h"

namespace flash::cli {
namespace {

// One table row: the command, the message numbers in the order reported, the expected kind and the
// deciding message. A deciding value of 0 is expected where no message decided the result.
struct Sequence {
  Command command;
  std::vector<int> messages;  // negative: reported while the download step ran
  ResultKind kind;
  int deciding;
};

class Sequences : public ::testing::TestWithParam<Sequence> {};

TEST_P(Sequences, GiveTheResultOfTheirMessages) {
  const Sequence& s = GetParam();
  RunResult result(s.command);
  // A negative entry is reported as its positive number with the download-step flag set. For
  // example, -kMsgTimeout is a timeout during the download step.
  for (int m : s.messages) result.Message(m < 0 ? -m : m, m < 0);
  EXPECT_EQ(result.Kind(), s.kind);
  EXPECT_EQ(result.DecidingMessage(), s.deciding);
}

// A timeout is a download failure only when reported during the download step; otherwise the erase
// row makes it an operation failure. When a report comes before the redo notice, that report
// decides. Port, file, difference and cancel reports each pick their own kind, and an unknown
// number such as 299 still fails the run.
INSTANTIATE_TEST_SUITE_P(
    Table, Sequences,
    ::testing::Values(
        Sequence{Command::kDownload, {kMsgDownloadOk}, ResultKind::kSuccess, kMsgDownloadOk},
        Sequence{Command::kFull, {kMsgFullOperationOk}, ResultKind::kSuccess, kMsgFullOperationOk},
        // Another command's success notice is not this command's success.
        Sequence{Command::kFull, {kMsgProgramOk}, ResultKind::kOperationFailed, 0},
        Sequence{Command::kErase, {}, ResultKind::kOperationFailed, 0},
        Sequence{Command::kDownload, {-kMsgTimeout}, ResultKind::kDownload, kMsgTimeout},
        Sequence{Command::kErase, {kMsgTimeout, kMsgRedoDownload}, ResultKind::kOperationFailed, kMsgTimeout},
        Sequence{Command::kDownload, {-kMsgDownloadError}, ResultKind::kDownload, kMsgDownloadError},
        Sequence{Command::kErase, {kMsgCannotOpenPort, kMsgRedoDownload}, ResultKind::kPort, kMsgCannotOpenPort},
        Sequence{Command::kProgram, {kMsgPortWriteError}, ResultKind::kPort, kMsgPortWriteError},
        Sequence{Command::kErase, {kMsgEraseError}, ResultKind::kOperationFailed, kMsgEraseError},
        Sequence{Command::kBlankCheck, {kMsgNotErased}, ResultKind::kDifference, kMsgNotErased},
        Sequence{Command::kCompare, {kMsgCompareDiffers}, ResultKind::kDifference, kMsgCompareDiffers},
        Sequence{Command::kProgram, {kMsgCancelled}, ResultKind::kCancelled, kMsgCancelled},
        Sequence{Command::kProgram, {kMsgSetHexFile}, ResultKind::kFile, kMsgSetHexFile},
        Sequence{Command::kDownload, {-kMsgCannotOpenDownloadFile}, ResultKind::kFile, kMsgCannotOpenDownloadFile},
        // The first failure stands, whatever follows.
        Sequence{Command::kRead, {kMsgReadError, kMsgCopyOk}, ResultKind::kOperationFailed, kMsgReadError},
        // An unknown error number is a failure all the same.
        Sequence{Command::kErase, {299}, ResultKind::kOperationFailed, 299}));

// A failure set directly, with no message number, is not overturned by a success notice that comes
// later.
TEST(RunResult, AFailureWithoutNumberStands) {
  RunResult result(Command::kRead);
  result.Failure(ResultKind::kFile);
  result.Message(kMsgCopyOk, false);
  EXPECT_EQ(result.Kind(), ResultKind::kFile);
}

// The eight kinds must map to eight distinct exit codes and eight distinct names; equal set sizes
// prove that none collide. Success must be 0 and usage 2.
TEST(RunResult, EveryKindHasItsOwnExitCodeAndName) {
  std::set<int> codes;
  std::set<std::string> names;
  const ResultKind kinds[] = {ResultKind::kSuccess, ResultKind::kOperationFailed, ResultKind::kUsage,
                              ResultKind::kPort,    ResultKind::kFile,            ResultKind::kDownload,
                              ResultKind::kDifference, ResultKind::kCancelled};
  for (ResultKind kind : kinds) {
    codes.insert(ExitCode(kind));
    names.insert(ResultName(kind));
  }
  EXPECT_EQ(codes.size(), std::size(kinds));
  EXPECT_EQ(names.size(), std::size(kinds));
  EXPECT_EQ(ExitCode(ResultKind::kSuccess), 0);
  EXPECT_EQ(ExitCode(ResultKind::kUsage), 2);
}

// Each command maps to its own success notice; the read command's is the copy notice.
TEST(RunResult, SuccessMessagesAreTheCommandsOwn) {
  EXPECT_EQ(SuccessMessage(Command::kDownload), kMsgDownloadOk);
  EXPECT_EQ(SuccessMessage(Command::kErase), kMsgEraseOk);
  EXPECT_EQ(SuccessMessage(Command::kBlankCheck), kMsgBlankOk);
  EXPECT_EQ(SuccessMessage(Command::kProgram), kMsgProgramOk);
  EXPECT_EQ(SuccessMessage(Command::kCompare), kMsgCompareOk);
  EXPECT_EQ(SuccessMessage(Command::kRead), kMsgCopyOk);
  EXPECT_EQ(SuccessMessage(Command::kFull), kMsgFullOperationOk);
}

}  // namespace
}  // namespace flash::cli
