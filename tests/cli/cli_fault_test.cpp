// The fault cases that matter, from kvsim's fault plan: what flashcli answers, the numbered
// message that decides the run, and its exit status.
#include <gtest/gtest.h>

#include "flash/texts/messages.h"
#include "tests/cli/cli_fixture.h"

namespace flash::testing {
namespace {

struct FaultCase {
  const char* name;
  // faults is the board's fault plan. boardArgs are extra options for the board process.
  std::vector<std::string> faults;
  std::vector<std::string> boardArgs;
  bool downloadFirst;
  const char* command;
  std::vector<std::string> args;
  int exitCode;
  // A result number of -1 means any number is accepted.
  int number;  // of the result event; -1: any
  // Only a run that completes should leave the flash equal to the file.
  bool flashEqualsImage;
};

class CliFaults : public CliEndToEnd, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(CliFaults, EndWithTheirMessageAndExitStatus) {
  const FaultCase& c = GetParam();
  Board(c.faults, "", c.boardArgs);
  const std::vector<uint8_t> image = Image();
  const std::string hex = HexFile("image.mhx", image, kBase);
  // Commands that need the board prepared get a clean download first. A failing download there
  // stops the case.
  if (c.downloadFirst) {
    ASSERT_EQ(Cli("download", {"--reset", "none"}).exitCode, 0);
  }
  std::vector<std::string> args = c.args;
  // Every case gets --reset none, the hex file and --json, including the commands that do not use
  // a hex file.
  args.insert(args.end(), {"--reset", "none", "--hex", hex, "--json"});
  const CliResult r = Cli(c.command, args);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
  const std::vector<nlohmann::json> objects = JsonLines(r.out);
  ASSERT_FALSE(objects.empty());
  // Whatever the fault, the stream still ends with a result object whose exit_code matches the
  // process status.
  EXPECT_EQ(objects.back()["event"], "result");
  EXPECT_EQ(objects.back()["exit_code"], r.exitCode);
  if (c.number >= 0) {
    EXPECT_EQ(objects.back()["number"], c.number) << r.out;
  }
  if (c.flashEqualsImage) ExpectFlashEquals(image);
}

// CRC answers come from --retry-crc. Without it, and with no terminal, the answer is no (7). A
// board started with --start-normal stays silent, which gives 5 for both download and full. An
// unplugged line gives 3, with any message number accepted. The name field becomes the test's
// name.
INSTANTIATE_TEST_SUITE_P(
    Faults, CliFaults,
    ::testing::Values(
        FaultCase{"CrcRetryAnsweredYes", {"crc-write=1"}, {}, false, "full", {"--retry-crc", "1"}, 0,
                  kMsgFullOperationOk, true},
        FaultCase{"CrcRetryAnsweredNo", {"crc-write=1"}, {}, false, "full", {"--retry-crc", "0"}, 7, kMsgCancelled,
                  false},
        FaultCase{"CrcRetryWithoutTerminalIsNo", {"crc-write=1"}, {}, false, "full", {}, 7, kMsgCancelled, false},
        FaultCase{"EraseFails", {"erase-fail=1"}, {}, true, "erase", {}, 1, kMsgEraseError, false},
        FaultCase{"NotBlank", {"not-blank=1"}, {}, true, "blank-check", {}, 6, kMsgNotErased, false},
        FaultCase{"BoardSilent", {}, {"--start-normal"}, false, "download", {}, 5, kMsgTimeout, false},
        FaultCase{"BoardSilentInFullOperation", {}, {"--start-normal"}, false, "full", {}, 5, kMsgTimeout, false},
        FaultCase{"WrongBootReply", {"boot-reply=1:05"}, {}, false, "download", {}, 5, kMsgDownloadError, false},
        FaultCase{"CommandNeverCompletes", {"no-status=blank"}, {}, true, "blank-check", {}, 1, kMsgTimeout, false},
        FaultCase{"UnpluggedWhileProgramming", {"unplug-after-ms=0:write:2"}, {}, true, "program", {}, 3, -1, false}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace flash::testing
