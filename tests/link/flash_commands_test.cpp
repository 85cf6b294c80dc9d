// Erase, blank check, pre-check and the block transfers against the fake port and board,
// time-outs in fake time.
#include <gtest/gtest.h>

#include "flash/link/crc16.h"
#include "tests/link/link_fixture.h"

namespace flash::testing {
namespace {

using Kind = platform::FakeSerialPort::Event::Kind;

class FlashCommandTest : public LinkTest {
 protected:
  // Each test starts as if a download had finished, with the progress window up and COM1 open at
  // 38400. The UI log and bar positions are then cleared, so output from the set-up never reaches
  // a test's checks.
  void SetUp() override {
    PretendDownloaded();
    ASSERT_TRUE(link.Progress().Create("Test"));
    ASSERT_TRUE(link.Port().Open("COM1", 38400).ok());
    ui.log.clear();
    ui.positions.clear();
  }
};

TEST_F(FlashCommandTest, EraseSendsItsCommandAndStepsTheBarForFourSeconds) {
  ChipSection c = chip;
  c.starts = "0x123456";
  c.ends = "0x12FFFF";
  UseChip(c);
  target.eraseMs = 45000;
  EXPECT_TRUE(link.EraseFlash(false));
  // The expected bytes are the command byte, then the start 0x123456 low byte first with its
  // lowest byte cleared: 00 34 12.
  EXPECT_EQ(port.Written(), (std::vector<uint8_t>{0x38, 0x00, 0x34, 0x12}));
  // The fake board needs 45 s, yet the bar is expected to step only up to 4 and then jump to 5
  // when the answer comes.
  EXPECT_EQ(ui.positions, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(ui.Saw("info  Erasing"));
  EXPECT_TRUE(ui.Saw("info It Erased a flash"));
  EXPECT_TRUE(ui.Saw("icon information"));
}

TEST_F(FlashCommandTest, EraseWithoutAnswerTimesOutAfterSixtySeconds) {
  target.eraseSilent = true;
  const uint64_t start = clock.TickMs();
  EXPECT_FALSE(link.EraseFlash(false));
  const uint64_t waited = clock.TickMs() - start;
  // Times come from the fake clock, so the 60 s limit passes without real waiting. The bound
  // allows up to 2 s past the limit.
  EXPECT_GT(waited, 60000u);
  EXPECT_LT(waited, 62000u);
  EXPECT_TRUE(ui.Saw("info ERROR !!    \r\n No.003 timeout error"));
  EXPECT_TRUE(ui.Saw("info Since the unrecoverable error occurred,\r\n please redo from download operation."));
  // Both reports of the fatal time-out are closed with OK, so the log holds two such prompts.
  // Afterwards the port is closed and the link counts as not downloaded.
  EXPECT_EQ(ui.Count("wait Ok"), 2);
  EXPECT_FALSE(link.Port().IsOpen());
  EXPECT_FALSE(link.Downloaded());
}

TEST_F(FlashCommandTest, EraseStatusOutcomes) {
  struct Case {
    uint8_t reply;
    const char* text;
  };
  // Status '4' and '7' are only notices: neither is followed by the request to download again.
  const Case cases[] = {{'4', "info  No.018 Erase error"}, {'7', "info  No.011 Communication error"}};
  for (const Case& c : cases) {
    ui.log.clear();
    target.eraseReply = c.reply;
    EXPECT_FALSE(link.EraseFlash(false));
    EXPECT_TRUE(ui.Saw(c.text)) << c.reply;  // a notice: no banner
    // The port stays open after each notice, so the loop needs no reopening between cases.
    EXPECT_TRUE(link.Port().IsOpen());
  }
}

TEST_F(FlashCommandTest, BusyStatusIsWaitedForButNeverLongerThanTheLimit) {
  // The fake board first queues 200 busy '0' bytes and then goes silent. The wait must still end
  // between 5 s and 6.2 s of fake time, so busy answers do not stretch it past the limit.
  port.QueueInput(std::vector<uint8_t>(200, '0'), 0);
  target.silent = true;
  const uint64_t start = clock.TickMs();
  EXPECT_FALSE(link.BlankCheckFlash(false));
  const uint64_t waited = clock.TickMs() - start;
  EXPECT_GE(waited, 5000u);
  EXPECT_LE(waited, 6200u);
  EXPECT_TRUE(ui.Saw("info ERROR !!    \r\n No.003 timeout error"));
}

TEST_F(FlashCommandTest, BlankCheckAloneShowsTheAddressDetail) {
  target.blankCheckOverride = '4';
  // The six detail bytes read as a four-byte address, high byte first (0x00FE0010), and then the
  // flash word 0x1234, as the expected text shows.
  target.blankDetail = {0x00, 0xFE, 0x00, 0x10, 0x12, 0x34};
  EXPECT_FALSE(link.BlankCheckFlash(false));
  // The blank check goes out as its command byte followed by three zero bytes.
  EXPECT_EQ(port.Written(), (std::vector<uint8_t>{0x48, 0x00, 0x00, 0x00}));
  EXPECT_TRUE(ui.Saw("info A flash isn't erased\r\n ErrorAddress = 0x00FE0010\r\n Flash : 0x1234"));
  EXPECT_TRUE(ui.Saw("icon information"));
}

TEST_F(FlashCommandTest, BlankCheckOutcomes) {
  struct Case {
    uint8_t status;
    bool full;
    bool failed;
    const char* text;  // nullptr: no report
  };
  // With status 0 the check of the blank fake flash passes. Alone it reports the flash as erased;
  // in Full Operation it shows nothing beyond its heading. '4' and the unknown '9' both fail.
  const Case cases[] = {
      {0, false, false, "info A flash is Erased "},
      {0, true, false, nullptr},
      {'4', true, true, "info ERROR !!    \r\nA flash isn't erased"},
      {'9', false, true, "info ERROR !!    \r\n No.011 Communication error"},
  };
  for (const Case& c : cases) {
    ui.log.clear();
    // A failed case may have closed the port, so it is reopened before the next case runs.
    if (!link.Port().IsOpen()) {
      ASSERT_TRUE(link.Port().Open("COM1", 38400).ok());
    }
    target.blankCheckOverride = c.status;
    EXPECT_EQ(!link.BlankCheckFlash(c.full), c.failed);
    // The first text is the heading in every case, with a prefix in Full Operation.
    EXPECT_EQ(ui.InfoTexts().front(), c.full ? "Full Operation -  Blank Checking" : " Blank Checking");
    if (c.text) {
      EXPECT_TRUE(ui.Saw(c.text)) << ::testing::PrintToString(ui.log);
    } else {
      EXPECT_EQ(ui.InfoTexts().size(), 1u);
    }
  }
}

TEST_F(FlashCommandTest, PrecheckResults) {
  EXPECT_EQ(link.PrecheckBlank(), Precheck::kBlank);
  // One zeroed byte makes the flash not blank. The pre-check also consumes the detail bytes that
  // follow, so none are left for the next command.
  target.flash[100] = 0x00;
  EXPECT_EQ(link.PrecheckBlank(), Precheck::kNotBlank);
  EXPECT_EQ(port.PendingInput(), 0u);  // the detail bytes were read and dropped
  EXPECT_EQ(ui.InfoTexts().size(), 2u);
  // An unknown status stops the pre-check with a communication error.
  target.blankCheckOverride = 'x';
  EXPECT_EQ(link.PrecheckBlank(), Precheck::kStopped);
  EXPECT_TRUE(ui.Saw("info ERROR !!    \r\n No.011 Communication error"));
}

TEST_F(FlashCommandTest, WriteBlockFrameAndCrcRetry) {
  std::vector<uint8_t> data(512);
  // Bytes 0 to 255 twice over, so a shifted or short frame would show in the flash comparison at
  // the end.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  // The first frame is answered '5', which raises the CRC question; the scripted yes makes the
  // link send the whole block again.
  target.frameReplies = {'5'};
  ui.crcAnswers = {true};
  EXPECT_EQ(link.Commands().WriteFlashBlock(0x000200, data.data()), WriteBlockResult::kDone);
  EXPECT_TRUE(ui.Saw("crc? crc checking|CRC error detected in 0x200\nretry?"));
  const auto writes = Writes();
  // Command bytes one by one, the frame in one piece; the retry starts from the command.
  ASSERT_EQ(writes.size(), 10u);
  const uint16_t crc = Crc16(data.data(), 512);
  std::vector<uint8_t> frame = data;
  // The frame is the 512 data bytes followed by their CRC-16, high byte first. The command bytes
  // for 0x000200 are 08 and then 00 02 00, low byte first.
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  frame.push_back(static_cast<uint8_t>(crc));
  for (size_t first : {size_t{0}, size_t{5}}) {
    EXPECT_EQ(writes[first], std::vector<uint8_t>{0x08});
    EXPECT_EQ(writes[first + 1], std::vector<uint8_t>{0x00});
    EXPECT_EQ(writes[first + 2], std::vector<uint8_t>{0x02});
    EXPECT_EQ(writes[first + 3], std::vector<uint8_t>{0x00});
    EXPECT_EQ(writes[first + 4], frame);
  }
  EXPECT_EQ(std::vector<uint8_t>(target.flash.begin() + 0x200, target.flash.begin() + 0x400), data);

  // The first block used up crcAnswers, so this CRC question gets no yes and the block is given
  // up.
  target.frameReplies = {'5'};
  EXPECT_EQ(link.Commands().WriteFlashBlock(0x000400, data.data()), WriteBlockResult::kCancelled);  // answered No
}

TEST_F(FlashCommandTest, WriteBlockFailures) {
  std::vector<uint8_t> data(512, 0x11);
  struct Case {
    uint8_t commandReply;
    bool commandSilent;
    uint8_t frameReply;
    const char* text;
  };
  // A silent command, a command status '2' and a frame status '7' are all fatal. A frameReply of 0
  // leaves the fake board's frame answers unchanged.
  const Case cases[] = {{'1', true, 0, "info ERROR !!    \r\n No.003 timeout error"},
                        {'2', false, 0, "info ERROR !!    \r\n No.013 Program error"},
                        {'1', false, '7', "info ERROR !!    \r\n No.013 Program error"}};
  for (const Case& c : cases) {
    ui.log.clear();
    // Every fatal case closes the port, so each case opens it again.
    ASSERT_TRUE(link.Port().Open("COM1", 38400).ok());
    target.blockCommandReply = c.commandReply;
    target.blockCommandSilent = c.commandSilent;
    if (c.frameReply != 0) target.frameReplies = {c.frameReply};
    EXPECT_EQ(link.Commands().WriteFlashBlock(0, data.data()), WriteBlockResult::kFailed);
    EXPECT_TRUE(ui.Saw(c.text)) << c.text;
    EXPECT_FALSE(link.Port().IsOpen());
  }
}

TEST_F(FlashCommandTest, ReadBlockRefetchesAfterLineErrorAndAsksAfterCrcError) {
  // i * 3 wraps at 256, giving a pattern that a mix-up of bytes in the block would break.
  for (size_t i = 0; i < 512; ++i) target.flash[0x400 + i] = static_cast<uint8_t>(i * 3);
  uint8_t frame[kFrameSize];
  // A read with a line error is fetched again without asking the user. The fake board therefore
  // serves two frames, and no CRC question appears.
  target.lineErrorReads = 1;
  EXPECT_EQ(link.Commands().ReadFlashBlock(0x400, frame), ReadBlockResult::kDone);
  EXPECT_EQ(target.framesRead, 2);
  EXPECT_TRUE(ui.log.empty() || !ui.SawText("crc?"));
  EXPECT_EQ(std::vector<uint8_t>(frame, frame + 512), std::vector<uint8_t>(target.flash.begin() + 0x400, target.flash.begin() + 0x600));

  // A corrupted frame raises the CRC question, and yes reads it again. The next corrupted read
  // finds no answer left and ends as cancelled.
  target.corruptReads = 1;
  ui.crcAnswers = {true};
  EXPECT_EQ(link.Commands().ReadFlashBlock(0x400, frame), ReadBlockResult::kDone);
  EXPECT_TRUE(ui.Saw("crc? crc checking|CRC error detected in 0x400\nretry?"));
  target.corruptReads = 1;
  EXPECT_EQ(link.Commands().ReadFlashBlock(0x400, frame), ReadBlockResult::kCancelled);
}

TEST_F(FlashCommandTest, ReadBlockOutcomesReportNothing) {
  uint8_t frame[kFrameSize];
  target.blockCommandReply = '3';
  // Reporting is left to the caller: neither a bad status '3' nor a silent board adds any progress
  // text.
  EXPECT_EQ(link.Commands().ReadFlashBlock(0, frame), ReadBlockResult::kBadStatus);
  target.blockCommandSilent = true;
  EXPECT_EQ(link.Commands().ReadFlashBlock(0, frame), ReadBlockResult::kTimedOut);
  EXPECT_TRUE(ui.InfoTexts().empty());
}

TEST_F(FlashCommandTest, FatalReadFailureEndsTheWaitAtOnce) {
  // Once 218 has closed the port, the status wait stops instead of reporting again.
  port.SetReadFails(true);
  uint8_t frame[kFrameSize];
  // Every port read fails from the start, so the block read ends as a lost link with the read
  // error shown once.
  EXPECT_EQ(link.Commands().ReadFlashBlock(0, frame), ReadBlockResult::kLinkLost);
  EXPECT_EQ(ui.Count("info ERROR !!    \r\n No.016 COM port read error"), 1);
  EXPECT_EQ(ui.InfoTexts().size(), 2u);  // 218 and 537
  EXPECT_TRUE(link.Port().Lost());
}

TEST_F(FlashCommandTest, CrcTestAidTakesEffectOnlyWithItsFile) {
  int hits = 0;
  // Without CRCTEST.TXT, 4096 calls give no offset, so hits is still 0 when the second loop
  // begins.
  for (int i = 0; i < 4096; ++i) hits += link.Logs().CrcTestOffset();
  EXPECT_EQ(hits, 0);
  WriteFile(dir.File("CRCTEST.TXT"), "");
  for (int i = 0; i < 4096; ++i) hits += link.Logs().CrcTestOffset();
  EXPECT_GT(hits, 8);   // about 32 expected
  EXPECT_LT(hits, 80);
  // The file is only checked for and never written; it is still empty afterwards.
  EXPECT_EQ(ReadFile(dir.File("CRCTEST.TXT")), "");
}

}  // namespace
}  // namespace flash::testing
