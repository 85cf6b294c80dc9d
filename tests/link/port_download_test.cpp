// Port operations and the boot-ROM download against the fake port and board.
#include <gtest/gtest.h>

#include "tests/link/link_fixture.h"

namespace flash::testing {
namespace {

using Kind = platform::FakeSerialPort::Event::Kind;

TEST_F(LinkTest, OpenComPortSetsTimeoutsAndBaud) {
  // ports.Map makes the name COM20 open the device path /dev/ttyS19.
  ports.Map("COM20", "/dev/ttyS19");
  ASSERT_TRUE(link.Port().Open("COM20", 38400).ok());
  EXPECT_EQ(port.OpenedPath(), "/dev/ttyS19");
  const platform::SerialTimeouts t = port.Timeouts();
  EXPECT_EQ(t.readIntervalMs, 100u);
  EXPECT_EQ(t.readTotalPerByteMs, 100u);
  EXPECT_EQ(t.readTotalConstantMs, 100u);
  EXPECT_EQ(t.writeTotalPerByteMs, 100u);
  EXPECT_EQ(t.writeTotalConstantMs, 100u);
  EXPECT_EQ(port.BaudRate(), 38400u);
  EXPECT_EQ(link.Port().LineBaud(), 38400u);
  // Opening again closes the old handle first.
  ASSERT_TRUE(link.Port().Open("COM1", 9600).ok());
  // The second Open produced exactly one Close, for the first handle.
  EXPECT_EQ(Count(Kind::Close), 1);
  link.Port().Close();
  // Closing a port that is already closed records no event, so the count is 2 and not 3.
  link.Port().Close();
  EXPECT_EQ(Count(Kind::Close), 2);
}

TEST_F(LinkTest, OpenComPortFailures) {
  struct Case {
    // Each case holds a pointer to a member function of the fake port, so one loop can switch each
    // failure on and off in turn.
    void (platform::FakeSerialPort::*inject)(bool);
    int expected;
  };
  const Case cases[] = {{&platform::FakeSerialPort::SetOpenFails, 206},
                        {&platform::FakeSerialPort::SetTimeoutsFail, 211},
                        {&platform::FakeSerialPort::SetBaudFails, 211}};
  for (const Case& c : cases) {
    (port.*c.inject)(true);
    EXPECT_EQ(link.Port().Open("COM1", 9600).failureMessage, c.expected);
    (port.*c.inject)(false);
    // Closing after each case means the next case starts with no port open.
    link.Port().Close();
  }
  EXPECT_EQ(link.Port().ChangeBaudRate(19200).failureMessage, 210);  // no open port
}

TEST_F(LinkTest, ReadByteWithinGivesUpAfterItsLimit) {
  ASSERT_TRUE(link.Port().Open("COM1", 9600).ok());
  const uint64_t start = clock.TickMs();
  // The limit is in seconds on the fake clock: 3 means more than 3000 ms and at most 3200 ms
  // waited.
  EXPECT_EQ(link.Port().ReadByteWithin(3), std::nullopt);
  const uint64_t waited = clock.TickMs() - start;
  EXPECT_GT(waited, 3000u);
  EXPECT_LE(waited, 3200u);
  // NUL bytes are the line's idle noise, not a reply: the wait goes on to the real byte.
  port.QueueInput({0x00, 0x00, 0x42});
  EXPECT_EQ(link.Port().ReadByteWithin(1), std::optional<uint8_t>(0x42));
}

TEST_F(LinkTest, ReadByteTellsANulByteFromSilence) {
  ASSERT_TRUE(link.Port().Open("COM1", 9600).ok());
  port.QueueInput(std::vector<uint8_t>{0x00});
  // ReadByte hands back a NUL as data, unlike ReadByteWithin. Once the queue is empty it returns
  // nullopt, and this silence does not count as a lost port.
  EXPECT_EQ(link.Port().ReadByte(), std::optional<uint8_t>(0x00));
  EXPECT_EQ(link.Port().ReadByte(), std::nullopt);
  EXPECT_FALSE(link.Port().Lost());
}

TEST_F(LinkTest, DownloadSendsTheExactBytesAndSwitchesBaud) {
  // With clocks "4,8" and bauds "9600,19200", index 1 selects 19200 for the boot ROM, and the
  // command rate becomes 2×19200 = 38400.
  link.Settings().clockIndex = 1;
  ASSERT_TRUE(link.Progress().Create("Download"));
  EXPECT_TRUE(link.DownloadControlProgram(false));

  // Boot ROM at the second "Baud" entry, control program at twice that rate.
  EXPECT_EQ(Bauds(), (std::vector<uint32_t>{19200, 38400}));
  EXPECT_EQ(link.Port().CommandBaud(), 38400u);
  // The header carries the load address 0x4000 as 40 00 and the length 0x012C, which is 300, the
  // size of the control program.
  std::vector<uint8_t> expected = {0x18, 0x00, 0x40, 0x00, 0x01, 0x2C};
  std::vector<uint8_t> image = controlProgram;
  // The third byte of the sent program is overwritten with the clock index, so the board receives
  // a copy that differs from the file.
  image[2] = 1;  // the clock index
  // The checksum is the sum, modulo 256, of the address bytes, the length bytes and every program
  // byte. The leading 0x18 and 0x00 are not included.
  uint8_t sum = static_cast<uint8_t>(0x40 + 0x00 + 0x01 + 0x2C);
  for (uint8_t b : image) sum = static_cast<uint8_t>(sum + b);
  expected.insert(expected.end(), image.begin(), image.end());
  expected.push_back(sum);
  // A fixed seven-byte sequence follows the program and its checksum.
  for (int b : {0x18, 0x40, 0x00, 0x00, 0x00, 0x00, 0xE8}) expected.push_back(static_cast<uint8_t>(b));
  EXPECT_EQ(port.Written(), expected);
  // Every byte with its own write.
  EXPECT_EQ(Writes().size(), expected.size());
  EXPECT_TRUE(target.checksumOk);
  EXPECT_EQ(target.program, image);
  EXPECT_EQ(target.loadAddress, 0x4000);

  // The progress form has 8 steps, and after the download its bar is back at position 0.
  EXPECT_EQ(ui.InfoTexts().front(), " Downloading");
  EXPECT_TRUE(ui.Saw("form 8"));
  EXPECT_TRUE(ui.Saw("bar 0 8 1 0"));
  EXPECT_EQ(ui.Count("step"), 8);
  EXPECT_TRUE(ui.Saw("info It transferred a control program to the microcomputer"));
  EXPECT_TRUE(ui.Saw("state downloaded"));
  EXPECT_TRUE(link.Downloaded());
  EXPECT_EQ(ui.positions.back(), 0);
  EXPECT_TRUE(link.Port().IsOpen());  // the handler closes it
}

TEST_F(LinkTest, DownloadUsesBaud2WhenPresent) {
  ChipSection c = chip;
  c.bauds2 = "57600,115200";
  UseChip(c);
  link.Settings().clockIndex = 0;
  // With Baud2 present, index 0 boots at 9600 from Baud, and the command rate is the first Baud2
  // entry, 57600, instead of double the boot rate.
  link.RunDownload();
  EXPECT_EQ(Bauds(), (std::vector<uint32_t>{9600, 57600}));
  // Unlike DownloadControlProgram, RunDownload itself closes the port and the progress window.
  EXPECT_FALSE(link.Port().IsOpen());
  EXPECT_FALSE(ui.progressOpen);
  EXPECT_TRUE(link.Downloaded());
}

TEST_F(LinkTest, WrongBootRomReplyShowsTheByte) {
  // 0xFF is a byte like any other, not a time-out.
  for (const auto& [reply, shown] : {std::pair<uint8_t, const char*>{0x05, "05"}, {0xFF, "FF"}}) {
    ui.log.clear();
    target.syncReply = reply;
    link.RunDownload();
    // The unexpected byte appears in hex with an H suffix before the error text.
    EXPECT_TRUE(ui.Saw(std::string("info ERROR !!    MCU : ") + shown + "H\r\n No.001 Download error"));
    EXPECT_FALSE(ui.SawText("timeout"));
    EXPECT_TRUE(ui.Saw("icon exclamation"));
    EXPECT_FALSE(ui.SawText("Since the unrecoverable"));  // an error, not fatal
    EXPECT_FALSE(link.Downloaded());
    EXPECT_TRUE(ui.Saw("state not downloaded"));
    EXPECT_FALSE(link.Port().IsOpen());
  }
}

TEST_F(LinkTest, DownloadOptionSkipsTheFirstThreeChecks) {
  ChipSection c = chip;
  c.downloadOption = "1";
  UseChip(c);
  // A silent board makes every exchange wait for its full limit.
  target.silent = true;
  const uint64_t start = clock.TickMs();
  link.RunDownload();
  // 1 s, 3 s and 3 s are waited out, then exchange 4 times out after 5 s.
  EXPECT_GT(clock.TickMs() - start, 12000u);
  // Only two info texts appear: the status text and the timeout error.
  EXPECT_EQ(ui.InfoTexts().size(), 2u);
  EXPECT_EQ(ui.InfoTexts().back(), "ERROR !!    \r\n No.003 timeout error");
  EXPECT_FALSE(link.Downloaded());
}

TEST_F(LinkTest, CancelledResetPromptEndsSilently) {
  // A reset prompt that returns false ends the download before anything is sent. The port is
  // purged once, and no message box appears.
  ui.onReset = [] { return false; };
  link.RunDownload();
  EXPECT_TRUE(ui.Saw("reset? flash|Please reset the microcontroller on userboard.\nThen push OK button."));
  EXPECT_TRUE(ui.Boxes().empty());
  EXPECT_EQ(ui.InfoTexts().size(), 1u);  // the status text only
  EXPECT_TRUE(ui.Saw("state not downloaded"));
  EXPECT_TRUE(ui.Saw("focus chip list"));  // a failed download sends the user to the chip list
  EXPECT_EQ(port.Written().size(), 0u);
  EXPECT_EQ(Count(Kind::Purge), 1);
}

TEST_F(LinkTest, UnusableControlProgramsAreRefusedBeforeSending) {
  struct Case {
    size_t size;  // 0: no file
    const char* message;
  };
  const Case cases[] = {{0, " No.007 Unable to open Download file."},
                        {2, " No.020 The control program file has an unusable size."},
                        {65536, " No.020 The control program file has an unusable size."}};
  for (const Case& c : cases) {
    ui.log.clear();
    port.ClearEvents();
    // The file is removed each time so that neither the fixture's file nor the previous case's
    // file carries over. Size 0 tests a missing file.
    std::remove(dir.File("ctrl.bin").c_str());
    if (c.size != 0) WriteFile(dir.File("ctrl.bin"), std::string(c.size, 'x'));
    link.RunDownload();
    // Both the 2-byte and the 65536-byte files get message 020.
    EXPECT_TRUE(ui.SawText(c.message)) << c.size;
    EXPECT_TRUE(ui.SawText("Since the unrecoverable error occurred"));
    EXPECT_EQ(port.Written().size(), 0u);
    EXPECT_FALSE(link.Downloaded());
  }
}

TEST_F(LinkTest, ClockIndexWithoutBaudIsRefused) {
  // The default chip has two clocks and two bauds, so index 2 has no baud. The refusal comes
  // before any port is opened.
  link.Settings().clockIndex = 2;
  link.RunDownload();
  EXPECT_TRUE(ui.SawText(" No.021 No baud rate for the chosen crystal frequency.\r\n Clock index 2"));
  EXPECT_EQ(Count(Kind::Open), 0);
}

TEST_F(LinkTest, WriteFailureIsReportedOnceAndEndsTheDownload) {
  port.SetWriteFails(true);
  link.RunDownload();
  EXPECT_EQ(ui.Count("info ERROR !!    \r\n No.015 COM port write error"), 1);
  // The three info texts are the status text, the write error and the follow-up text that a fatal
  // report adds.
  EXPECT_EQ(ui.InfoTexts().size(), 3u);  // status, 216, 537
  EXPECT_FALSE(link.Downloaded());
}

TEST_F(LinkTest, PortThatCannotBeOpenedIsFatal) {
  // The board is put into its downloaded state so that the erase reaches the point where it opens
  // the port.
  PretendDownloaded();
  port.SetOpenFails(true);
  link.RunErase();
  EXPECT_TRUE(ui.Saw("info ERROR !!    \r\n No.006 Unable to open COM port."));
  EXPECT_TRUE(ui.Saw("icon error"));
  EXPECT_TRUE(ui.Saw("info Since the unrecoverable error occurred,\r\n please redo from download operation."));
  EXPECT_TRUE(ui.Saw("state not downloaded"));
  EXPECT_FALSE(ui.progressOpen);
}

}  // namespace
}  // namespace flash::testing
