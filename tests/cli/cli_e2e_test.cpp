// The real flashcli against kvsim over a pseudo-terminal: every command, the result and
// the exit status it gives, its output for people and for machines, and the bytes the
// board receives compared with those of the link driven as the window drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>

#include "flash/chipdef/chip_database.h"
#include "flash/hexfile/hex_file_loader.h"
#include "flash/texts/messages.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/kvsim_harness.h"

namespace flash::testing {
namespace {

using kvsim_harness::EventField;

// The flash as a read-out file holds it: the file loaded over the chip's areas.
std::vector<uint8_t> LoadedImage(const std::string& chipDef, const std::string& chip, const std::string& path,
                                 size_t size) {
  // EXPECT_TRUE rather than ASSERT_TRUE records a chip or file that fails to load but still
  // returns an image, so the caller's comparison with the board's flash shows the mismatch.
  ChipRecord record;
  EXPECT_TRUE(LoadChipRecord(chipDef, chip, record));
  auto image = std::make_unique<FlashImage>();
  EXPECT_TRUE(LoadHexFile(path, AreasOf(record), *image, false, 0xFF, nullptr)) << path;
  // Only the first size bytes are kept, so the result lines up byte for byte with the board's
  // flash read-out, whose size the caller passes.
  return std::vector<uint8_t>(image->Data(), image->Data() + size);
}

// What the board took in: the programmer's bytes in order (as they came, whatever the
// pieces the line delivered them in), one entry per line rate.
std::vector<std::string> ReceivedBytes(const kvsim_harness::KvsimProcess& board) {
  // Each "baud" event opens a new entry and each "rx" event appends its hex to the newest one. For
  // example, baud 9600, rx AA, rx BB, baud 115200, rx CC gives {"baud 9600:AABB", "baud
  // 115200:CC"}.
  std::vector<std::string> received;
  for (const std::string& line : board.EventLines()) {
    const std::string event = EventField(line, "event");
    if (event == "baud") received.push_back("baud " + EventField(line, "line_baud") + ":");
    if (event == "rx") {
      // Bytes that arrive before any baud event get a "baud ?:" entry, so back() is never taken on
      // an empty vector and no received byte is dropped.
      if (received.empty()) received.emplace_back("baud ?:");
      received.back() += EventField(line, "hex");
    }
  }
  return received;
}

// TWOAREA's flash: two areas, the gap between them 0xFF (it cannot be written).
std::string FlashOf(uint8_t value) {
  // Every byte starts as value, and then offsets 0x800 to 0xFFF are forced to 0xFF. A full image
  // built from this fills both areas while matching a gap that cannot be written.
  std::string flash(kTwoAreaSize, static_cast<char>(value));
  std::fill(flash.begin() + 0x800, flash.begin() + 0x1000, '\xFF');
  return flash;
}

// Only the two areas count and the gap does not: (0x800 + 0xC00) / 512 = 5120 / 512 = 10 blocks.
constexpr int kTwoAreaBlocks = (0x800 + 0xC00) / 512;

class CliCommands : public CliEndToEnd {};

// The order matters here. download comes first because the other commands need what it puts on the
// board (see the timeout test below), and each later check depends on the flash state the step
// before it left.
TEST_F(CliCommands, DownloadThenEveryCommandAfterIt) {
  Board();
  const std::vector<uint8_t> image = Image();
  const std::string hex = HexFile("image.mhx", image, kBase);

  // --reset none skips the reset prompt, which would otherwise wait on standard input.
  CliResult r = Cli("download", {"--reset", "none"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(Shown(kMsgDownloadOk)), std::string::npos) << r.out;

  r = Cli("blank-check");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find(Shown(kMsgBlankOk)), std::string::npos) << r.out;

  r = Cli("program", {"--hex", hex});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find(Shown(kMsgProgramOk)), std::string::npos) << r.out;
  ExpectFlashEquals(image);

  r = Cli("compare", {"--hex", hex});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find(Shown(kMsgCompareOk)), std::string::npos) << r.out;

  for (const char* name : {"copy.mhx", "copy.hex"}) {
    // The copy is loaded back through the same hex loader over the chip's areas and must equal the
    // board's flash, once for each output format.
    r = Cli("read", {dir.File(name)});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find(Shown(kMsgCopyOk)), std::string::npos) << r.out;
    const std::string flash = board.ReadFlashImage();
    EXPECT_EQ(LoadedImage(dir.File("CHIPDEF.INI"), chip, dir.File(name), flash.size()),
              std::vector<uint8_t>(flash.begin(), flash.end()))
        << name;
  }
  // The extension alone picks the format: Intel HEX records start with ':' and S-records start
  // with 'S'.
  EXPECT_EQ(ReadFile(dir.File("copy.hex")).front(), ':');
  EXPECT_EQ(ReadFile(dir.File("copy.mhx")).front(), 'S');

  // After programming, the flash is no longer blank, so blank-check fails with status 6, the same
  // status a differing compare gives.
  r = Cli("blank-check");
  EXPECT_EQ(r.exitCode, 6) << r.out;
  EXPECT_NE(r.out.find(Shown(kMsgNotErased)), std::string::npos) << r.out;

  r = Cli("erase");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find(Shown(kMsgEraseOk)), std::string::npos) << r.out;
  ExpectFlashEquals(std::vector<uint8_t>(image.size(), 0xFF));

  // Against erased flash the file no longer matches, so compare ends with status 6 and the
  // "differs" message.
  r = Cli("compare", {"--hex", hex});
  EXPECT_EQ(r.exitCode, 6) << r.out;
  EXPECT_NE(r.out.find(Shown(kMsgCompareDiffers)), std::string::npos) << r.out;
}

TEST_F(CliCommands, FullOperationLeavesTheFlashEqualToTheHexFile) {
  const std::vector<uint8_t> image = Image();
  // Each pass starts a fresh board and stops it at the end, so the erase events checked below
  // belong only to that pass.
  for (const bool blank : {true, false}) {
    SCOPED_TRACE(blank ? "blank board" : "board not blank");
    // An empty initial flash gives a blank board. FlashOf(0x00) gives a board with data in both
    // areas.
    Board({}, blank ? "" : FlashOf(0x00));
    const CliResult r = Cli("full", {"--reset", "none", "--hex", HexFile("image.mhx", image, kBase)});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(Shown(kMsgFullOperationOk)), std::string::npos) << r.out;
    ExpectFlashEquals(image);
    // A blank flash is not erased; one that is not blank is erased before programming.
    EXPECT_EQ(board.Events("erase").empty(), blank);
    board.Stop();
  }
}

TEST_F(CliCommands, JsonStreamTellsEveryStepAndTheResult) {
  Board();
  const std::vector<uint8_t> image = Image();
  const CliResult r = Cli("full", {"--reset", "none", "--json", "--hex", HexFile("image.mhx", image, kBase)});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<nlohmann::json> objects = JsonLines(r.out);
  // At least a start object, a step and a result are needed before front() and back() can be
  // checked.
  ASSERT_GE(objects.size(), 3u);
  EXPECT_EQ(objects.front()["event"], "start");
  EXPECT_EQ(objects.front()["command"], "full");
  EXPECT_EQ(objects.front()["chip"], chip);
  EXPECT_EQ(objects.back()["event"], "result");
  EXPECT_EQ(objects.back()["result"], "success");
  // The result object's exit_code must be the process's own exit status.
  EXPECT_EQ(objects.back()["exit_code"], r.exitCode);
  EXPECT_EQ(objects.back()["number"], kMsgFullOperationOk);

  std::vector<int> steps;
  int lastBlock = -1;
  int blockTotal = 0;
  int messages = 0;
  // Only step numbers, block-progress objects and message objects are looked at. Any other event
  // kind passes through unchecked.
  for (const nlohmann::json& o : objects) {
    if (o["event"] == "step") steps.push_back(o["number"].get<int>());
    if (o["event"] == "progress" && o["unit"] == "block") {
      // Block progress never goes backwards. lastBlock starts at -1 so the first report, even 0,
      // passes.
      EXPECT_GE(o["done"].get<int>(), lastBlock);
      lastBlock = o["done"].get<int>();
      blockTotal = o["total"].get<int>();
    }
    if (o["event"] == "message") {
      ++messages;
      EXPECT_EQ(o["number"], kMsgFullOperationOk);
      EXPECT_EQ(o["severity"], "notice");
      EXPECT_EQ(o["text"], std::string(MessageText(kMsgFullOperationOk)));
    }
  }
  // The board from Board() starts blank, so no erase step appears between blank-checking and
  // programming.
  EXPECT_EQ(steps, (std::vector<int>{kMsgDecodingHexFile, kMsgDownloading, kMsgBlankChecking, kMsgProgramming}));
  EXPECT_EQ(blockTotal, kTwoAreaBlocks);
  // The last report must reach the total: 10 of 10 blocks.
  EXPECT_EQ(lastBlock, blockTotal);
  EXPECT_EQ(messages, 1);
}

TEST_F(CliCommands, OnATerminalABarShowsBlocksPercentageRateAndTimeLeft) {
  Board({}, "", {"--program-ms", "20"});
  // Filling both whole areas gives every one of the 10 blocks data, so the bar must reach 10/10.
  const std::string data = FlashOf(0x5A);
  const std::vector<uint8_t> image(data.begin(), data.end());
  // The fourth argument puts flashcli's output on a terminal, which is what switches on the
  // redrawn bar instead of plain lines.
  const CliResult r = Cli("full", {"--reset", "none", "--hex", HexFile("full.mhx", image, kBase)}, std::nullopt, true);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  // The carriage return before '[' redraws the bar in place on the same line.
  EXPECT_NE(r.out.find("\r["), std::string::npos) << r.out;
  const std::string all = std::to_string(kTwoAreaBlocks);
  EXPECT_NE(r.out.find("100%  " + all + "/" + all + " blocks"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("KiB/s"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("left"), std::string::npos) << r.out;
}

TEST_F(CliCommands, FullOperationSendsTheBoardTheWindowsBytes) {
  const std::vector<uint8_t> image = Image();
  const std::string hex = HexFile("image.mhx", image, kBase);
  Board();
  // The link fixture runs the full operation the way the window does, using the same hex file the
  // command line gets later.
  link.Settings().hexFilePath = hex;
  link.RunFullOperation();
  ASSERT_TRUE(ui.Saw("info " + std::string(MessageText(kMsgFullOperationOk)))) << ::testing::PrintToString(ui.log);
  const std::vector<std::string> window = ReceivedBytes(board);
  // The board is stopped and restarted between the runs, so each event log holds only the bytes of
  // one run.
  board.Stop();

  Board();
  const CliResult r = Cli("full", {"--reset", "none", "--hex", hex});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::vector<std::string> cli = ReceivedBytes(board);
  // Without this check, two runs that sent nothing would compare equal.
  EXPECT_FALSE(cli.empty());
  EXPECT_EQ(cli, window);
}

TEST_F(CliCommands, CtrlCStopsProgrammingBeforeTheNextBlockAndLeavesTheBoardUsable) {
  // Ctrl-C halfway through the second block's programming time.
  constexpr int kProgramMs = 400;
  Board({}, "", {"--program-ms", std::to_string(kProgramMs)});
  const std::string data = FlashOf(0x5A);
  const std::vector<uint8_t> image(data.begin(), data.end());
  const std::string hex = HexFile("full.mhx", image, kBase);
  ASSERT_EQ(Cli("download", {"--reset", "none"}).exitCode, 0);
  // The interrupt goes out kProgramMs / 2 = 200 ms after the output first shows "done":1, which is
  // inside the second block's 400 ms programming time.
  CliResult r = Cli("program", {"--hex", hex, "--json"}, std::nullopt, false, "\"done\":1,", kProgramMs / 2);
  EXPECT_TRUE(r.interrupted);
  // 7 is the cancelled status, the same one a refused CRC retry or a "q" at the reset prompt
  // gives.
  EXPECT_EQ(r.exitCode, 7) << r.out;
  const std::vector<nlohmann::json> objects = JsonLines(r.out);
  EXPECT_EQ(objects.back()["result"], "cancelled");
  EXPECT_EQ(objects.back()["number"], kMsgCancelled);
  // Programming stopped early: the last block is still blank.
  const std::string flash = board.ReadFlashImage();
  EXPECT_EQ(flash.substr(flash.size() - 512), std::string(512, '\xFF'));
  // The cancel waited for the block under way: the control program is idle and the
  // comparison, started at once, runs to its verdict.
  r = Cli("compare", {"--hex", hex});
  const std::vector<std::string> events = board.EventLines();
  EXPECT_EQ(r.exitCode, 6) << r.out
                           << ::testing::PrintToString(std::vector<std::string>(
                                  events.end() - std::min<ptrdiff_t>(20, static_cast<ptrdiff_t>(events.size())), events.end()));
}

TEST_F(CliCommands, ASecondCtrlCEndsAReadAtOnceAndLeavesNoFileBehind) {
  // At the line's pace a block takes half a second at 4 MHz (9600 baud): the second Ctrl-C
  // comes while the first waits for the block boundary.
  clock = "4";
  // --pace makes the board keep to the line's rate, which is what stretches a block to about half
  // a second.
  Board({}, "", {"--pace"});
  ASSERT_EQ(Cli("download", {"--reset", "none"}).exitCode, 0);
  std::vector<std::string> args = {"read", dir.File("copy.mhx"), "--chip", chip, "--clock", clock, "--chipdef",
                                   dir.File("CHIPDEF.INI"), "--port", board.LinkPath(), "--json"};
  CliRun run;
  run.args = args;
  run.interruptAfter = "\"done\":1,";
  run.interruptDelayMs = 150;  // within the second block
  // Two interrupts: the first one waits for the block boundary, and the second one ends the
  // process.
  run.interrupts = 2;
  const CliResult r = RunFlashcli(run);
  // 128 + SIGINT is the status of a process ended by the interrupt signal rather than one that
  // finished its cancel.
  EXPECT_EQ(r.exitCode, 128 + SIGINT) << r.out;
  // No name containing "copy" may remain in the directory, so neither the target nor any partial
  // file named after it is left.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find("copy"), std::string::npos) << entry.path();
  }
}

TEST_F(CliCommands, ResetPromptWaitsForEnterOnStandardInput) {
  struct Case {
    std::optional<std::string> input;
    int exitCode;
  };
  // Enter goes on (0), "q" cancels (7), and standard input closed with nothing on it gives 5, the
  // status of a silent board.
  for (const Case& c : {Case{"\n", 0}, Case{"q\n", 7}, Case{std::nullopt, 5}}) {
    Board();
    const CliResult r = Cli("download", {}, c.input);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    // The prompt text is shown in all three cases before the answer is read.
    EXPECT_NE(r.out.find("Please reset the microcontroller on userboard."), std::string::npos) << r.out;
    board.Stop();
  }
}

TEST_F(CliCommands, OnATerminalTheResetPromptAndTheCrcRetryQuestionAreAnswered) {
  chip = "TWOAREA";
  // The "crc-write=2" fault makes the board answer the CRC check wrongly, so the retry question
  // comes up during the full operation.
  Board({"crc-write=2"});
  const std::vector<uint8_t> image = Image();
  CliRun run;
  run.args = {"full", "--chip", chip, "--clock", clock, "--chipdef", dir.File("CHIPDEF.INI"), "--port",
              board.LinkPath(), "--hex", HexFile("image.mhx", image, kBase)};
  run.outputOnTerminal = true;
  // Each text is typed only once its prompt appears on the terminal.
  run.typed = {{"Press Enter when the board is reset", "\n"}, {"Retry? [y/n]", "y\n"}};
  const CliResult r = RunFlashcli(run);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  // The output names where each answer came from: Enter for the reset, the terminal for the retry.
  EXPECT_NE(r.out.find("reset: yes (Enter)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("crc-retry: yes (terminal)"), std::string::npos) << r.out;
  // The retried write still leaves the flash equal to the file.
  ExpectFlashEquals(image);
}

TEST_F(CliCommands, ACommandWithoutADownloadTimesOutAndSaysWhy) {
  Board();
  const CliResult r = Cli("blank-check");
  // With nothing downloaded the board never answers, and blank-check ends with status 1.
  EXPECT_EQ(r.exitCode, 1) << r.out;
  // The message is shown as number 203 with "ERROR !!" on one line and the timeout text on the
  // next. The output then suggests running "flashcli download".
  EXPECT_NE(r.out.find("[203] ERROR !!    \n" + std::string(MessageText(kMsgTimeout))), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("flashcli download"), std::string::npos) << r.out;
}

TEST_F(CliCommands, ResetByControlLineNeedsAPortWithModemLines) {
  Board();
  const CliResult r = Cli("download", {"--reset", "dtr"});
  // The link here is a pseudo-terminal, so pulsing DTR fails and the run ends with status 5.
  EXPECT_EQ(r.exitCode, 5) << r.out;
  EXPECT_NE(r.out.find("cannot pulse DTR"), std::string::npos) << r.out;
  // Nothing went to the boot ROM.
  EXPECT_TRUE(ReceivedBytes(board).empty());
}

TEST_F(CliCommands, ChecksumIsTheSumOverTheAreasWithTheFillByte) {
  const std::vector<uint8_t> image = Image();
  const std::string hex = HexFile("image.mhx", image, kBase);
  // TWOAREA: 0x4000-0x47FF and 0x5000-0x5BFF; the gap between them does not count.
  auto sum = [&](uint8_t fill) {
    unsigned total = 0;
    for (size_t i = 0; i < image.size(); ++i) {
      const uint32_t a = kBase + static_cast<uint32_t>(i);
      // The gap 0x4800-0x4FFF between the areas is skipped.
      if (a >= 0x4800 && a < 0x5000) continue;
      // A 0xFF byte in the image counts as the fill value, so with fill FF the result is the plain
      // sum of the image.
      const bool data = image[i] != 0xFF;
      total += data ? image[i] : fill;
    }
    char text[8];
    std::snprintf(text, sizeof text, "%04X", total & 0xFFFF);
    return std::string(text);
  };
  for (const char* fill : {"FF", "00", "a5"}) {
    CliRun run;
    // checksum needs no --port or --clock and never talks to the board. The lower-case "a5" is
    // accepted as well.
    run.args = {"checksum", "--chip", chip, "--chipdef", dir.File("CHIPDEF.INI"), "--hex", hex, "--fill", fill, "--json"};
    const CliResult r = RunFlashcli(run);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const uint8_t value = static_cast<uint8_t>(std::stoi(fill, nullptr, 16));
    EXPECT_EQ(JsonLines(r.out).back()["checksum"], sum(value)) << fill;
  }
  WriteFile(dir.File("bad.mhx"), "this is no hex file\n");
  CliRun badRun;
  badRun.args = {"checksum", "--chip", chip, "--chipdef", dir.File("CHIPDEF.INI"), "--hex", dir.File("bad.mhx")};
  const CliResult bad = RunFlashcli(badRun);
  // A file that does not parse as hex ends with status 4, the status used for file problems.
  EXPECT_EQ(bad.exitCode, 4) << bad.out;
}

TEST_F(CliCommands, ReadNeverOverwritesTheHexFile) {
  Board();
  const std::string hex = HexFile("image.mhx", Image(), kBase);
  const std::string before = ReadFile(hex);
  ASSERT_EQ(Cli("download", {"--reset", "none"}).exitCode, 0);
  // The read target and --hex name the same file.
  const CliResult r = Cli("read", {hex, "--hex", hex});
  EXPECT_EQ(r.exitCode, 4) << r.out;
  EXPECT_NE(r.out.find("ERROR : CANNOT OVERWRITE THE HEX FILE"), std::string::npos) << r.out;
  // The refused read leaves the hex file byte for byte as it was.
  EXPECT_EQ(ReadFile(hex), before);
}

TEST_F(CliCommands, JapaneseMessagesComeFromTheJapaneseTable) {
  Board();
  const std::vector<std::string> args = {"download", "--reset", "none", "--chip", chip, "--clock", clock,
                                         "--chipdef", dir.File("CHIPDEF.INI"), "--port", board.LinkPath()};
  CliRun run;
  run.args = args;
  // The locale given to the run selects the Japanese table, and the message keeps its number 307.
  run.language = "ja_JP.UTF-8";
  const CliResult r = RunFlashcli(run);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("[307] " + std::string(MessageText(kMsgDownloadOk, Language::kJapanese))), std::string::npos)
      << r.out;
}

struct UsageCase {
  // Placeholders in args (@chipdef, @port, @missing) are replaced by the test's own paths before
  // the run.
  std::vector<std::string> args;  // after the command line's own --chipdef
  int exitCode;
  const char* shown;  // on standard output or standard error
};

class CliRefusals : public CliEndToEnd, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliRefusals, EndWithTheirExitStatusAndSayWhy) {
  Board();
  std::vector<std::string> args = GetParam().args;
  for (std::string& a : args) {
    if (a == "@chipdef") a = dir.File("CHIPDEF.INI");
    if (a == "@port") a = board.LinkPath();
    // @missing names a file in the test directory that is never written.
    if (a == "@missing") a = dir.File("missing.mhx");
  }
  CliRun run;
  run.args = args;
  const CliResult r = RunFlashcli(run);
  EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.out << r.err;
  // The reason may go to either stream, so both are searched together.
  EXPECT_NE((r.out + r.err).find(GetParam().shown), std::string::npos) << r.out << r.err;
}

// 2 is for usage and unknown names, 4 for a file that cannot be read, 3 for a port that cannot be
// opened, and --help exits 0. A lower-case "twoarea" is not refused as a chip; the refusal that
// follows is about the clock.
INSTANTIATE_TEST_SUITE_P(
    ExitStatus, CliRefusals,
    ::testing::Values(
        UsageCase{{}, 2, "Usage: flashcli"},
        UsageCase{{"erase", "--chip", "nochip", "--clock", "8", "--chipdef", "@chipdef"}, 2, "unknown chip 'nochip'"},
        UsageCase{{"erase", "--chip", "twoarea", "--clock", "5", "--chipdef", "@chipdef"}, 2, "unknown clock '5'"},
        UsageCase{{"erase", "--chip", "twoarea", "--clock", "8", "--chipdef", "/nonexistent/CHIPDEF.INI"}, 4,
                  "cannot read the chip database"},
        UsageCase{{"program", "--chip", "twoarea", "--clock", "8", "--chipdef", "@chipdef", "--port", "@port", "--hex",
                   "@missing"},
                  4, " No.101 Please set \"hex file\""},
        UsageCase{{"erase", "--chip", "twoarea", "--clock", "8", "--chipdef", "@chipdef", "--port", "/dev/nonexistent-port"},
                  3, " No.006 Unable to open COM port."},
        UsageCase{{"--help"}, 0, "Exit status:"}));

}  // namespace
}  // namespace flash::testing
