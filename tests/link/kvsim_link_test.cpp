// The link against kvsim, the simulated board, over a real pseudo-terminal: every command
// sequence as the main window runs it, with the scripted user pressing the board's reset
// button at the reset prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "flash/link/flash_link.h"
#include "tests/link/kvsim_link_fixture.h"
#include "tests/support/elf_file.h"

namespace flash::testing {
namespace {

class KvsimLinkTest : public KvsimLinkFixture {};

TEST_F(KvsimLinkTest, DownloadAtBothBaudRates) {
  StartBoard("OS3F10", "8");
  link.RunDownload();
  EXPECT_TRUE(link.Downloaded());
  EXPECT_TRUE(ui.Saw("info It transferred a control program to the microcomputer"));
  // OS3F10 at clock 8 is expected to step the bar eight times and to end with a command baud of
  // 19200.
  EXPECT_EQ(ui.Count("step"), 8);
  EXPECT_EQ(link.Port().CommandBaud(), 19200u);
  const auto bauds = board.Events("baud");
  ASSERT_GE(bauds.size(), 2u);
  // The last two baud events show the line at 9600 and then at 19200.
  EXPECT_EQ(kvsim_harness::EventField(bauds[bauds.size() - 2], "line_baud"), "9600");
  EXPECT_EQ(kvsim_harness::EventField(bauds.back(), "line_baud"), "19200");
  const auto exec = board.Events("exec");
  ASSERT_EQ(exec.size(), 1u);
  EXPECT_EQ(kvsim_harness::EventField(exec[0], "ok"), "true");
  // The board reports one exec event, successful, with clock byte 1.
  EXPECT_EQ(kvsim_harness::EventField(exec[0], "clock_byte"), "1");
}

TEST_F(KvsimLinkTest, DownloadWithDownloadOption) {
  StartBoard("OS3F30", "16");
  link.RunDownload();
  EXPECT_TRUE(link.Downloaded()) << ::testing::PrintToString(ui.log);
  // OS3F30 at clock 16 ends at a command baud of 38400.
  EXPECT_EQ(link.Port().CommandBaud(), 38400u);
}

TEST_F(KvsimLinkTest, WrongBootRomReplyShowsTheByte) {
  StartBoard("OS3F10", "8", {"boot-reply=1:05"});
  link.RunDownload();
  // The unexpected boot-ROM byte appears in the banner as 05H, and the main window is set back to
  // not downloaded.
  EXPECT_TRUE(ui.Saw("info ERROR !!    MCU : 05H\r\n No.001 Download error"));
  EXPECT_FALSE(link.Downloaded());
  EXPECT_TRUE(ui.Saw("state not downloaded"));
}

TEST_F(KvsimLinkTest, EraseStepsTheBarWhileTheBoardErases) {
  // Both areas start full of zeros so the erase has something to clear. The gap, offsets 0x800 to
  // 0xFFF, is set to 0xFF so that the whole image reads 0xFF afterwards.
  std::string flash(kTwoAreaSize, '\0');
  std::fill(flash.begin() + 0x800, flash.begin() + 0x1000, '\xFF');  // the gap between the areas
  StartBoard("TWOAREA", "16", {}, flash, {"--erase-ms", "2600"});
  Download();
  link.RunErase();
  EXPECT_TRUE(ui.Saw("info  Erasing"));
  EXPECT_TRUE(ui.Saw("info It Erased a flash"));
  // With a 2.6 s erase the bar steps at 0, 1 and 2 and then jumps to 5 at the end.
  EXPECT_EQ(ui.positions, (std::vector<int>{0, 1, 2, 5})) << ::testing::PrintToString(ui.log);
  ExpectFlashEquals(std::vector<uint8_t>(kTwoAreaSize, 0xFF));
  // Erase sends the first area's start.
  const auto commands = board.Events("erase");
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(kvsim_harness::EventField(commands[0], "address"), "0x004000");
}

TEST_F(KvsimLinkTest, BlankCheckAloneShowsTheAddressDetail) {
  std::string flash(kTwoAreaSize, '\xFF');
  flash[0x1002] = '\x00';
  StartBoard("TWOAREA", "16", {}, flash);
  Download();
  link.RunBlankCheck();
  // Offset 0x1002 is address 0x5002 in area 2, and the detail shows the word there as 0x00FF.
  EXPECT_TRUE(ui.Saw("info A flash isn't erased\r\n ErrorAddress = 0x00005002\r\n Flash : 0x00FF"))
      << ::testing::PrintToString(ui.log);
  ui.log.clear();
  // After an erase, the same board passes the blank check.
  link.RunErase();
  link.RunBlankCheck();
  EXPECT_TRUE(ui.Saw("info A flash is Erased "));
}

TEST_F(KvsimLinkTest, ProgramSkipsBlankBlocksThenReadAndCompare) {
  StartBoard("TWOAREA", "16");
  Download();
  const std::vector<uint8_t> image = Image();
  link.Settings().hexFilePath = HexFile("p.mhx", image, kBase);
  link.RunProgramAndVerify();
  EXPECT_TRUE(ui.Saw("info The Programming ended normally")) << ::testing::PrintToString(ui.log);
  // TWOAREA has 4 + 6 = 10 blocks of 512 bytes, and the title counts all of them. Only the three
  // blocks of Image that hold data are written.
  EXPECT_EQ(ui.titles.back(), "10 / 10");
  std::vector<std::string> written;
  for (const auto& line : board.Events("write")) written.push_back(kvsim_harness::EventField(line, "address"));
  EXPECT_EQ(written, (std::vector<std::string>{"0x004200", "0x005000", "0x005A00"}));
  ExpectFlashEquals(image);

  ui.log.clear();
  link.RunReadAndCompare();
  EXPECT_TRUE(ui.Saw("info The flash and the hex file are identical")) << ::testing::PrintToString(ui.log);
  // Read & Compare reads every block, blank ones included.
  EXPECT_EQ(board.Events("read").size(), 10u);

  // The file differs from the flash in the last word of the last block.
  std::vector<uint8_t> other = image;
  // Offset 0x1BFF is the low byte of the last word, 0x5678 at 0x5BFE, so the file's word becomes
  // 0x5679 at that even address.
  other[kTwoAreaSize - 1] = 0x79;
  link.Settings().hexFilePath = HexFile("q.mhx", other, kBase);
  ui.log.clear();
  link.RunReadAndCompare();
  EXPECT_TRUE(ui.Saw("info There is a point of difference in the flash and the hex file\r\n"
                     " ErrorAddress = 0x00005BFE\r\n Flash    : 0x5678\r\n HexFile : 0x5679"))
      << ::testing::PrintToString(ui.log);
}

TEST_F(KvsimLinkTest, CopyInBothFormatsReadsBackThroughSrecCat) {
  const std::vector<uint8_t> image = Image();
  StartBoard("TWOAREA", "16", {}, std::string(image.begin(), image.end()));
  Download();
  for (const ReadOutFormat* format : {&kSFormatReadOut, &kIntelHexReadOut}) {
    const bool sFormat = format == &kSFormatReadOut;
    const std::string out = dir.File(sFormat ? "copy.mhx" : "copy.hex");
    link.Settings().copyFormat = format;
    ui.savePath = out;
    ui.log.clear();
    link.RunCopy();
    ASSERT_TRUE(ui.Saw("info The Copy ending")) << ::testing::PrintToString(ui.log);
    const std::string bin = out + ".bin";
    // srec_cat turns each file back into a binary: 0x4000 to 0x5C00, gaps filled with 0xFF, moved
    // to offset 0. That binary must equal the image the board started with, so srec_cat has to be
    // on the path.
    const std::string command = std::string("srec_cat ") + out + (sFormat ? "" : " -intel") +
                                " -fill 0xFF 0x4000 0x5C00 -offset -0x4000 -o " + bin + " -binary 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string back = ReadFile(bin);
    EXPECT_EQ(back, std::string(image.begin(), image.end())) << out;
  }
}

TEST_F(KvsimLinkTest, CrcRetryAnsweredYesAndNo) {
  // kvsim counts frames across both runs. The first run sends 0x4200, then 0x5000 (frame 2, which
  // fails), 0x5000 again and 0x5A00, so frame 5 is the first frame of the next run, 0x4200.
  StartBoard("TWOAREA", "16", {"crc-write=2", "crc-write=5"});
  Download();
  const std::vector<uint8_t> image = Image();
  link.Settings().hexFilePath = HexFile("p.mhx", image, kBase);
  ui.crcAnswers = {true};
  link.RunProgramAndVerify();
  EXPECT_TRUE(ui.Saw("crc? crc checking|CRC error detected in 0x5000\nretry?")) << ::testing::PrintToString(ui.log);
  EXPECT_TRUE(ui.Saw("info The Programming ended normally")) << ::testing::PrintToString(ui.log);
  ExpectFlashEquals(image);

  ui.log.clear();
  ui.crcAnswers = {false};
  link.RunProgramAndVerify();  // the 5th frame (the first of this run) fails its CRC
  EXPECT_TRUE(ui.Saw("crc? crc checking|CRC error detected in 0x4200\nretry?"));
  EXPECT_TRUE(ui.Saw("info It was canceled"));
  EXPECT_TRUE(ui.Saw("caption OK"));
}

TEST_F(KvsimLinkTest, CancelInTheMiddle) {
  StartBoard("TWOAREA", "16");
  Download();
  const std::vector<uint8_t> image = Image();
  link.Settings().hexFilePath = HexFile("p.mhx", image, kBase);
  // The scripted user cancels when the bar reaches 4, which falls after the first write and before
  // any write to area 2.
  ui.cancelAtPos = 4;
  link.RunProgramAndVerify();
  EXPECT_TRUE(ui.Saw("info It was canceled"));
  EXPECT_EQ(ui.positions.back(), 4);
  EXPECT_EQ(board.Events("write").size(), 1u);  // area 2 untouched
  // The link stays usable: the next command works.
  ui.log.clear();
  link.RunProgramAndVerify();
  EXPECT_TRUE(ui.Saw("info The Programming ended normally"));
  ExpectFlashEquals(image);
}

TEST_F(KvsimLinkTest, FullOperationOnBlankAndNonBlankChips) {
  // Each pass starts a fresh board without a download, since Full Operation downloads by itself. A
  // blank chip skips the erase and is blank-checked once; the single byte 0x42 forces an erase and
  // a second blank check.
  for (bool blank : {true, false}) {
    std::string flash(kTwoAreaSize, '\xFF');
    if (!blank) flash[0x10] = '\x42';
    StartBoard("TWOAREA", "8", {}, flash);
    const std::vector<uint8_t> image = Image();
    link.Settings().hexFilePath = HexFile("p.mhx", image, kBase);
    ui.log.clear();
    link.RunFullOperation();
    EXPECT_EQ(ui.InfoTexts().back(), "It ended normally completely") << ::testing::PrintToString(ui.log);
    EXPECT_EQ(board.Events("erase").size(), blank ? 0u : 1u);
    EXPECT_EQ(ui.Count("info Full Operation -  Blank Checking"), blank ? 1 : 2);
    ExpectFlashEquals(image);
    EXPECT_TRUE(link.Downloaded());
    EXPECT_FALSE(ui.progressOpen);
    // The board is stopped so that the next pass can start its own.
    board.Stop();
  }
}

TEST_F(KvsimLinkTest, NulBytesBeforeAStatusAreWaitedThrough) {
  const std::vector<uint8_t> image = Image();
  // NUL bytes are injected before the read, write and blank-check statuses. Every command still
  // succeeds, and the read count stays at ten.
  StartBoard("TWOAREA", "16", {"nul=read:3:4", "nul=write:1:3", "nul=blank:1:2"});
  Download();
  link.RunBlankCheck();
  EXPECT_TRUE(ui.Saw("info A flash is Erased ")) << ::testing::PrintToString(ui.log);
  link.Settings().hexFilePath = HexFile("p.mhx", image, kBase);
  link.RunProgramAndVerify();
  EXPECT_TRUE(ui.Saw("info The Programming ended normally")) << ::testing::PrintToString(ui.log);
  link.RunReadAndCompare();
  EXPECT_TRUE(ui.Saw("info The flash and the hex file are identical")) << ::testing::PrintToString(ui.log);
  EXPECT_EQ(board.Events("read").size(), 10u);
  ExpectFlashEquals(image);
}

// The board vanishes at the erase command (the sixth frame, after the five of the download):
// the erase ends at once with the port's read error, and the next command finds no port.
TEST_F(KvsimLinkTest, UnpluggedBoardEndsTheCommandAndTheNextFindsNoPort) {
  // Frame 6 is the erase command, the first frame after the five of the download.
  StartBoard("TWOAREA", "16", {"unplug-after-frame=6"});
  Download();
  link.RunErase();
  EXPECT_TRUE(ui.Saw("info ERROR !!    \r\n No.016 COM port read error")) << ::testing::PrintToString(ui.log);
  EXPECT_FALSE(link.Downloaded());
  // Waiting for the board's unplug event makes sure its link is gone before the second erase tries
  // to open it.
  ASSERT_TRUE(board.WaitForEvents("unplug", 1));
  ui.log.clear();
  link.RunErase();
  // The detail says which device was tried and why: the unplugged board's link is gone.
  EXPECT_TRUE(ui.SawText("info ERROR !!    \r\n No.006 Unable to open COM port.\r\n device " + board.LinkPath() +
                         ": No such file or directory\r\n "))
      << ::testing::PrintToString(ui.log);
  // The second erase fails while opening the port, so no read error is reported.
  EXPECT_FALSE(ui.SawText("No.016"));
}

TEST_F(KvsimLinkTest, FatalTimeoutSendsTheUserBackToDownload) {
  // A silent blank check is fatal and sends the user back to download.
  StartBoard("TWOAREA", "16", {"no-status=blank"});
  Download();
  link.RunBlankCheck();
  EXPECT_TRUE(ui.Saw("info ERROR !!    \r\n No.003 timeout error"));
  EXPECT_TRUE(ui.Saw("info Since the unrecoverable error occurred,\r\n please redo from download operation."));
  EXPECT_FALSE(link.Downloaded());
}

// An ELF executable programs like a hex file: its segments at their physical addresses.
TEST_F(KvsimLinkTest, ElfExecutableIsProgrammedAndVerified) {
  StartBoard("TWOAREA", "16");
  Download();
  const std::vector<uint8_t> image = Image();
  std::vector<elf_test::Segment> segments;
  // One PT_LOAD segment is made per 512-byte block that holds any byte other than 0xFF, placed at
  // kBase plus the block's offset; Image yields three.
  for (size_t offset = 0; offset < image.size(); offset += 512) {
    const auto block = image.begin() + static_cast<std::ptrdiff_t>(offset);
    if (std::all_of(block, block + 512, [](uint8_t b) { return b == 0xFF; })) continue;
    segments.push_back({PT_LOAD, kBase + static_cast<uint32_t>(offset), std::vector<uint8_t>(block, block + 512), 0});
  }
  ASSERT_GE(segments.size(), 2u);
  link.Settings().hexFilePath = dir.File("fw.elf");
  WriteFile(link.Settings().hexFilePath, elf_test::ElfFile(segments));
  link.RunProgramAndVerify();
  EXPECT_TRUE(ui.Saw("info The Programming ended normally")) << ::testing::PrintToString(ui.log);
  ExpectFlashEquals(image);
}

// The last block of PARTIAL's second area holds two bytes of the area; the link sends the
// whole block with the rest as 0xFF, and the board programs only the bytes inside the area.
TEST_F(KvsimLinkTest, PartialLastBlockIsProgrammedAndCompared) {
  StartBoard("PARTIAL", "16");
  Download();
  // PARTIAL's image ends at offset 0x1A02, so its last block, at 0x5A00, holds only 0x56 0x78.
  const std::vector<uint8_t> image = Image(kPartialSize);
  link.Settings().hexFilePath = HexFile("p.mhx", image, kBase);
  link.RunProgramAndVerify();
  EXPECT_TRUE(ui.Saw("info The Programming ended normally")) << ::testing::PrintToString(ui.log);
  ExpectFlashEquals(image);
  std::vector<uint8_t> other = image;
  // Changing the area's last byte makes the word at 0x5A00 differ: 0x5678 on the board, 0x5679 in
  // the file.
  other[kPartialSize - 1] = 0x79;
  link.Settings().hexFilePath = HexFile("q.mhx", other, kBase);
  ui.log.clear();
  link.RunReadAndCompare();
  EXPECT_TRUE(ui.Saw("info There is a point of difference in the flash and the hex file\r\n"
                     " ErrorAddress = 0x00005A00\r\n Flash    : 0x5678\r\n HexFile : 0x5679"));
}

}  // namespace
}  // namespace flash::testing
