// Program & Verify, Read & Compare, Copy and the command sequences (Full Operation
// included) against the fake port and board.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/link/link_fixture.h"

namespace flash::testing {
namespace {

using Kind = platform::FakeSerialPort::Event::Kind;

// Two areas: 0x000000-0x0007FF (4 blocks) and 0x001000-0x001800 (0x801 bytes: 5 blocks,
// the last with a single byte of the area).
class AreaTest : public LinkTest {
 protected:
  // Builds two areas out of 0x200-byte blocks: 0x000-0x7FF holds 4 blocks, and 0x1000-0x1800 holds
  // 5 blocks (0x1000, 0x1200, 0x1400, 0x1600, 0x1800). That makes the 9 positions the progress bar
  // and the read counts use.
  void SetUp() override {
    ChipSection c = chip;
    c.starts = "0x000000,0x001000";
    c.ends = "0x0007FF,0x001800";
    UseChip(c);
    PretendDownloaded();
    // The image is 0x1801 bytes long so that index 0x1800, the last byte of area 2, exists.
    // Everything not set below stays 0xFF and counts as blank.
    image.assign(0x1801, 0xFF);
    for (size_t i = 0x200; i < 0x400; ++i) image[i] = static_cast<uint8_t>(i);      // block 2 of area 1
    for (size_t i = 0x1000; i < 0x1010; ++i) image[i] = static_cast<uint8_t>(i);    // block 1 of area 2
    // This single non-blank byte makes the one-byte block at 0x1800 worth writing, so it shows
    // whether the partial last block is handled.
    image[0x1800] = 0x5A;                                                           // last byte of area 2
    UseHexImage(image);
  }
  // The simulated flash equals the image over every area.
  void ExpectFlashEqualsImage() {
    // Only the two areas are compared; the gap 0x800-0xFFF is skipped. ASSERT_EQ stops at the
    // first differing address and prints it in hex.
    for (uint32_t a : {0x000u, 0x1000u}) {
      const uint32_t end = a == 0 ? 0x7FF : 0x1800;
      for (uint32_t x = a; x <= end; ++x) ASSERT_EQ(target.flash[x], image[x]) << std::hex << x;
    }
  }
  std::vector<uint8_t> image;
};

TEST_F(AreaTest, ProgramSkipsBlankBlocksAndPadsThePartialLastBlock) {
  // Only three of the nine blocks carry anything other than 0xFF, so only they are expected as
  // writes, in address order.
  link.RunProgramAndVerify();
  // Blocks with data: 0x200, 0x1000 and the one-byte block 0x1800.
  EXPECT_EQ(target.writtenBlocks, (std::vector<uint32_t>{0x200, 0x1000, 0x1800}));
  ExpectFlashEqualsImage();
  // This byte lies just past area 2, inside the written 0x1800 block. It must still read 0xFF
  // after the one-byte block is written.
  EXPECT_EQ(target.flash[0x1801], 0xFF);
  EXPECT_TRUE(ui.Saw("title Program"));
  // The progress bar spans 0 to 9, one step for each block whether it is blank or not, so it ends
  // at 9 and the title reads "9 / 9".
  EXPECT_TRUE(ui.Saw("bar 0 9 1 0"));
  EXPECT_EQ(ui.titles.front(), "Program");
  EXPECT_EQ(ui.titles.back(), "9 / 9");
  EXPECT_EQ(ui.positions.front(), 0);
  EXPECT_EQ(ui.positions.back(), 9);
  EXPECT_TRUE(ui.Saw("info  Decoding HexFile"));
  EXPECT_TRUE(ui.Saw("info Programming"));
  EXPECT_TRUE(ui.Saw("info The Programming ended normally"));
  EXPECT_FALSE(ui.progressOpen);
  // The port is closed again once the command finishes.
  EXPECT_FALSE(link.Port().IsOpen());
}

TEST_F(AreaTest, CancelDuringTheFirstAreaLeavesTheSecondUntouched) {
  // Position 3 is reached after the third block of area 1 (0x400). By then only 0x200 has been
  // written, and the run stops before area 2.
  ui.cancelAtPos = 3;
  link.RunProgramAndVerify();
  EXPECT_EQ(target.writtenBlocks, (std::vector<uint32_t>{0x200}));
  EXPECT_TRUE(ui.Saw("info It was canceled"));
  EXPECT_TRUE(ui.Saw("caption OK"));
  EXPECT_TRUE(ui.Saw("wait OK"));
  EXPECT_EQ(ui.positions.back(), 3);
  EXPECT_FALSE(ui.SawText("The Programming ended normally"));
  // The count is at least two because opening the port purges it and cancelling purges it again.
  EXPECT_GE(Count(Kind::Purge), 2);  // the open's purge and the cancel's
}

TEST_F(AreaTest, CancelWhileABlockCommandWaitsEndsWithThatBlockComplete) {
  // Each status reply is held back one second, so the cancel at poll 4 arrives while the link is
  // still waiting for the first block's status.
  target.replyDelayMs = 1000;
  ui.cancelAtPoll = 4;  // inside the wait for the first block's status
  link.RunProgramAndVerify();
  // The block under way is finished, so the control program is not left waiting for the
  // rest of it; no other block follows.
  EXPECT_EQ(target.writtenBlocks, (std::vector<uint32_t>{0x200}));
  // Exactly one frame goes out: the block already under way is completed, and no further frame is
  // sent.
  EXPECT_EQ(target.framesWritten, 1);
  EXPECT_TRUE(ui.Saw("info It was canceled"));
  EXPECT_TRUE(ui.Saw("caption OK"));
  EXPECT_FALSE(ui.SawText("The Programming ended normally"));

  // The next command finds the control program ready.
  target.replyDelayMs = 0;
  ui.log.clear();
  link.RunProgramAndVerify();
  EXPECT_TRUE(ui.Saw("info The Programming ended normally")) << ::testing::PrintToString(ui.log);
}

TEST_F(AreaTest, CancelWhileAReadWaitsEndsWithThatBlockRead) {
  // Programming first makes flash equal the image. The later uncancelled compare can then report
  // the two as identical.
  link.RunProgramAndVerify();
  target.replyDelayMs = 1000;
  ui.log.clear();
  ui.polls = 0;
  ui.cancelAtPoll = 4;
  const int readsBefore = target.framesRead;
  link.RunReadAndCompare();
  // The cancelled read still takes in exactly the one frame that was under way.
  EXPECT_EQ(target.framesRead, readsBefore + 1);
  EXPECT_TRUE(ui.Saw("info It was canceled"));
  EXPECT_FALSE(ui.SawText("identical"));
  target.replyDelayMs = 0;
  ui.log.clear();
  link.RunReadAndCompare();
  EXPECT_TRUE(ui.Saw("info The flash and the hex file are identical")) << ::testing::PrintToString(ui.log);
}

TEST_F(AreaTest, CrcRetryRefusedEndsAsCancelled) {
  // The first written frame gets the reply '5', which the link reports as a CRC error at 0x200.
  // The run then ends as cancelled with no block recorded as written.
  target.frameReplies = {'5'};
  link.RunProgramAndVerify();
  EXPECT_TRUE(ui.SawText("crc? crc checking|CRC error detected in 0x200"));
  EXPECT_TRUE(ui.Saw("info It was canceled"));
  EXPECT_TRUE(target.writtenBlocks.empty());
}

TEST_F(AreaTest, ReadAndCompareIdentical) {
  link.RunProgramAndVerify();
  ui.log.clear();
  link.RunReadAndCompare();
  // The count is 9, all 4 + 5 blocks, because unlike programming the read does not skip blank
  // blocks.
  EXPECT_EQ(target.framesRead, 9);  // every block, blank or not
  EXPECT_TRUE(ui.Saw("info Reading & Comparing"));
  EXPECT_TRUE(ui.Saw("info The flash and the hex file are identical"));
}

TEST_F(AreaTest, DifferenceInTheLastWordOfAPartialBlock) {
  // Area 2 ends at 0x1800: the last word compared is 0x1800; its second byte lies beyond
  // the area and is never compared.
  link.RunProgramAndVerify();
  // 0x1801 is outside area 2, so changing it alone must not be reported as a difference.
  target.flash[0x1801] = 0x00;  // beyond the area: no difference
  ui.log.clear();
  link.RunReadAndCompare();
  EXPECT_TRUE(ui.Saw("info The flash and the hex file are identical"));
  // The last compared word is at 0x1800. On the flash it is 0x5B followed by the 0x00 set above
  // (0x5B00). In the image it is 0x5A followed by the 0xFF padding (0x5AFF).
  target.flash[0x1800] = 0x5B;
  ui.log.clear();
  link.RunReadAndCompare();
  EXPECT_TRUE(ui.Saw("info There is a point of difference in the flash and the hex file\r\n"
                     " ErrorAddress = 0x00001800\r\n Flash    : 0x5B00\r\n HexFile : 0x5AFF"));
  EXPECT_TRUE(ui.Saw("icon information"));
}

TEST_F(AreaTest, ReadAndCompareFailures) {
  struct Case {
    uint8_t reply;
    bool silent;
    const char* text;
  };
  // A silent target produces the timeout message No.003. A wrong reply byte ('2') produces the
  // read error No.012. Neither case may be reported as a cancel.
  const Case cases[] = {{'1', true, "info ERROR !!    \r\n No.003 timeout error"},
                        {'2', false, "info ERROR !!    \r\n No.012 Read error"}};
  for (const Case& c : cases) {
    ui.log.clear();
    // Both the reply byte and the silent flag are set on every pass, so the first case's settings
    // do not carry into the second.
    target.blockCommandReply = c.reply;
    target.blockCommandSilent = c.silent;
    link.RunReadAndCompare();
    EXPECT_TRUE(ui.Saw(c.text)) << c.text;
    EXPECT_FALSE(ui.SawText("It was canceled"));
  }
}

TEST_F(AreaTest, MissingHexFileOpensNothing) {
  link.Settings().hexFilePath = dir.File("none.mhx");
  // Events are cleared first, so the Open count below covers only this run. A missing hex file
  // must be reported before the port is opened or any progress window is created.
  port.ClearEvents();
  link.RunProgramAndVerify();
  EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{"Flash Memory Writer|exclamation|main|ERROR !!    \r\n No.101 Please set \"hex file\""}));
  EXPECT_EQ(ui.createdProgressWindows, 0);
  EXPECT_EQ(Count(Kind::Open), 0);
}

TEST_F(AreaTest, AreasThatDoNotFitTheImageAreRefused) {
  ChipSection c = chip;
  // Area 2 now starts at 0x0A0000, far beyond the 0x1801-byte image. The areas are refused with
  // No.019 before anything is opened.
  c.starts = "0x000000,0x0A0000";
  c.ends = "0x0007FF,0x0A07FF";
  UseChip(c);
  link.RunFullOperation();
  EXPECT_TRUE(ui.SawText(" No.019 The flash areas of this microcontroller do not fit the flash image."));
  EXPECT_EQ(Count(Kind::Open), 0);
  EXPECT_EQ(ui.createdProgressWindows, 0);
}

TEST_F(AreaTest, CopyWritesBothFormats) {
  link.RunProgramAndVerify();
  struct Case {
    const ReadOutFormat* format;
    const char* name;
    const char* first;
    const char* last;
  };
  // Each case gives the first record expected at the start of the file and the final record
  // expected somewhere in it, both ending in CR LF.
  const Case cases[] = {{&kSFormatReadOut, "out.mhx", "S00700004B565432D1", "S804000000FB"},
                        {&kIntelHexReadOut, "out.hex", ":020000040000FA", ":00000001FF"}};
  for (const Case& c : cases) {
    ui.log.clear();
    link.Settings().copyFormat = c.format;
    ui.savePath = dir.File(c.name);
    link.RunCopy();
    EXPECT_TRUE(ui.Saw("info The Copy ending")) << c.name;
    const std::string text = ReadFile(dir.File(c.name));
    EXPECT_EQ(text.rfind(std::string(c.first) + "\r\n", 0), 0u) << text.substr(0, 40);
    EXPECT_NE(text.find(std::string(c.last) + "\r\n"), std::string::npos);
    // Programming, verifying and each copy all read the full 9 blocks, so the total stays a
    // multiple of 9.
    EXPECT_EQ(target.framesRead % 9, 0);
  }
  EXPECT_TRUE(ui.SawText("save? Intel Hex files (*.hex)|*.hex|all files (*.*)|*.*|||hex|"));
}

TEST_F(AreaTest, CancelledCopyLeavesNoFileAndKeepsAnOldOne) {
  WriteFile(dir.File("old.mhx"), "old contents");
  ui.savePath = dir.File("old.mhx");
  // The run is cancelled at position 2, part way through the read-out.
  ui.cancelAtPos = 2;
  link.RunCopy();
  EXPECT_TRUE(ui.Saw("info It was canceled"));
  // The old file keeps its contents, and the count of 4 entries shows that no partly written or
  // temporary file is left beside it.
  EXPECT_EQ(ReadFile(dir.File("old.mhx")), "old contents");
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 4u);  // CHIPDEF.INI, ctrl.bin, image.mhx, old.mhx
}

TEST_F(AreaTest, CopyNeedsNoHexFileAndReportsAFileThatCannotBeCreated) {
  // With no hex file set, the copy still proceeds as far as opening the output file. The directory
  // does not exist, so that open fails before any frame is read.
  link.Settings().hexFilePath.clear();
  ui.savePath = dir.File("missing-dir/out.mhx");
  link.RunCopy();
  EXPECT_TRUE(ui.Saw("box Flash Memory Writer|exclamation|main|ERROR : OPEN FILE ERROR"));
  EXPECT_EQ(target.framesRead, 0);
  EXPECT_FALSE(ui.progressOpen);
  EXPECT_FALSE(link.Port().IsOpen());
}

TEST_F(AreaTest, SaveAsCancelledReadsNothing) {
  // An empty save path stands for a cancelled Save As dialog. Nothing is read and no progress
  // window is created.
  ui.savePath.reset();
  link.RunCopy();
  EXPECT_EQ(target.framesRead, 0);
  EXPECT_EQ(ui.createdProgressWindows, 0);
}

class FullOperationTest : public AreaTest {
 protected:
  void SetUp() override {
    AreaTest::SetUp();
    // A fresh board in boot mode.
    target.running = false;
  }
};

TEST_F(FullOperationTest, BlankChipIsProgrammedWithoutErasing) {
  // A fresh FakeTarget on the same port, with 0x2000 bytes of flash from address 0. The checks
  // below read its counters.
  FakeTarget board(port, 0, 0x2000);
  link.RunFullOperation();
  EXPECT_EQ(board.erases, 0);
  EXPECT_EQ(board.writtenBlocks, (std::vector<uint32_t>{0x200, 0x1000, 0x1800}));
  EXPECT_TRUE(ui.Saw("form 13 centred"));
  EXPECT_TRUE(ui.Saw("title Full Operation"));
  EXPECT_TRUE(ui.Saw("info Full Operation -  Decoding HexFile"));
  EXPECT_TRUE(ui.Saw("info Full Operation -  Downloading"));
  EXPECT_TRUE(ui.Saw("info Full Operation -  Blank Checking"));
  EXPECT_TRUE(ui.Saw("info Full Operation - Programming"));
  EXPECT_EQ(ui.InfoTexts().back(), "It ended normally completely");
  // Only the final message waits for Ok; the stages in between do not.
  EXPECT_EQ(ui.Count("wait Ok"), 1);  // only the final message
  EXPECT_TRUE(link.Downloaded());
  EXPECT_FALSE(link.Port().IsOpen());
}

TEST_F(FullOperationTest, NonBlankChipIsErasedAndCheckedFirst) {
  FakeTarget board(port, 0, 0x2000);
  // One non-blank byte forces an erase. The blank check then appears twice, before and after the
  // erase.
  board.flash[0x10] = 0x00;
  link.RunFullOperation();
  EXPECT_EQ(board.erases, 1);
  EXPECT_TRUE(ui.Saw("info Full Operation -  Erasing"));
  EXPECT_EQ(ui.Count("info Full Operation -  Blank Checking"), 2);
  EXPECT_EQ(board.writtenBlocks.size(), 3u);
  EXPECT_EQ(ui.InfoTexts().back(), "It ended normally completely");
}

TEST_F(FullOperationTest, FailedBlankCheckAfterEraseProgramsNothing) {
  FakeTarget board(port, 0, 0x2000);
  board.flash[0x10] = 0x00;
  board.eraseReply = '1';
  link.RunFullOperation();
  EXPECT_EQ(board.erases, 1);
  // The board's erase empties its flash; make it stay dirty with a blank-check override.
  ui.log.clear();
  // This board's erase succeeds, but the blank-check override makes it answer '4' followed by the
  // six bytes in blankDetail. The run therefore stops with the not-erased error before
  // programming.
  FakeTarget dirty(port, 0, 0x2000);
  dirty.flash[0x10] = 0x00;
  dirty.eraseReply = '1';
  dirty.blankCheckOverride = '4';
  dirty.blankDetail = {0, 0, 0, 0x10, 0x00, 0xFF};
  link.RunFullOperation();
  EXPECT_TRUE(ui.Saw("info ERROR !!    \r\nA flash isn't erased"));
  EXPECT_TRUE(dirty.writtenBlocks.empty());
}

}  // namespace
}  // namespace flash::testing

namespace flash::testing {
namespace {

// With CRCTEST.TXT present, about one frame in 128 goes out (or is taken in) with a wrong
// CRC high byte; each brings the retry question, and answering Yes still programs the
// whole image.
TEST_F(LinkTest, CrcTestAidBringsRetriesThatEndWell) {
  ChipSection c = chip;
  c.starts = "0x000000";
  // A single area of 0x8000 bytes holds 64 blocks of 0x200.
  c.ends = "0x007FFF";
  UseChip(c);
  PretendDownloaded();
  std::vector<uint8_t> image(0x8000);
  // Taking i % 251 keeps every block non-blank, so all 64 blocks are written and read.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i % 251);
  UseHexImage(image);
  // An empty CRCTEST.TXT in the directory is enough to switch the CRC test aid on. The fixed seed
  // 3 makes which frames are corrupted the same on every run.
  WriteFile(dir.File("CRCTEST.TXT"), "");
  link.Logs().SeedCrcTest(3);
  // 64 Yes answers are queued for the retry question.
  ui.crcAnswers.assign(64, true);
  link.RunProgramAndVerify();
  link.RunReadAndCompare();
  const int prompts = static_cast<int>(std::count_if(ui.log.begin(), ui.log.end(), [](const std::string& e) {
    return e.rfind("crc? ", 0) == 0;
  }));
  EXPECT_GT(prompts, 0);
  // The total is 64 frames written plus 64 read, and each prompt adds one repeated frame.
  EXPECT_EQ(target.framesWritten + target.framesRead, 128 + prompts);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), target.flash.begin()));
  EXPECT_TRUE(ui.Saw("info The flash and the hex file are identical"));
}

}  // namespace
}  // namespace flash::testing
