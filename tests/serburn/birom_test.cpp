/*
 * Exercises serburn's serial link and boot-ROM operations against the fixture's FakeSerialPort and
 * clock. The areas covered are opening the port, the DTR/RTS reset pulses, the handshake in the
 * KV40 dialect and the KV41 series 604 and 725 dialects, auto-baud, ROM entry, module download
 * framing with retries, and the start command. Each test sets settings (and sometimes the
 * session), opens the port and may install a peer callback that answers each write by queueing
 * input. It then checks the recorded port events (kind, value, data, time), the writes, the text
 * sent to out and the exit code.
 */
#include <optional>
#include <string>

#include "link_fixture.h"
#include "serburn/birom.h"
#include "temp_dir.h"

namespace serburn {
namespace {

using testing::Bytes;
using testing::Kind;
using testing::LinkFixture;
using testing::TempDir;

// A boot ROM that answers the handshake byte of the older dialects.
void AnswerSync(platform::FakeSerialPort& port, const Bytes& written) {
  // The peer sees every write, and only a write of the single byte 0x18 gets 0x11 queued in reply.
  if (written == Bytes{0x18}) port.QueueInput(0x11, 2);
}

class Birom : public LinkFixture {
 protected:
  // Writes the bytes to mods/mod.bin under the test's temporary directory and returns the path,
  // which is why the download lines name mod.bin.
  std::string Module(const Bytes& bytes) {
    return dir.Write("mods/mod.bin", std::string(bytes.begin(), bytes.end()));
  }
  TempDir dir;
};

// COM3 is not opened directly: the ports map resolves it to /dev/pts/77, which is the path the
// fake records.
TEST_F(Birom, OpenSetsTimeoutsLowersLinesAndResolvesThePortName) {
  settings.portName = "COM3";
  ports.Map("COM3", "/dev/pts/77");
  ASSERT_TRUE(link.Open());
  EXPECT_EQ(port.OpenedPath(), "/dev/pts/77");
  const platform::SerialTimeouts t = port.Timeouts();
  EXPECT_EQ(t.readIntervalMs, 500u);
  EXPECT_EQ(t.readTotalPerByteMs, 50u);
  EXPECT_EQ(t.readTotalConstantMs, 750u);
  EXPECT_EQ(t.writeTotalPerByteMs, 20u);
  EXPECT_EQ(t.writeTotalConstantMs, 100u);
  // Open leaves both modem lines low.
  EXPECT_FALSE(port.Dtr());
  EXPECT_FALSE(port.Rts());
}

// A name that is already a device path needs no mapping entry and is opened unchanged.
TEST_F(Birom, DevicePathIsUsedAsItStands) {
  settings.portName = "/dev/ttyUSB0";
  ASSERT_TRUE(link.Open());
  EXPECT_EQ(port.OpenedPath(), "/dev/ttyUSB0");
}

// A byte that arrives is the byte; silence is nothing, never a byte of 0.
TEST_F(Birom, ReadByteTellsSilenceFromAZeroByte) {
  OpenPort();
  port.QueueInput(0x00);
  EXPECT_EQ(link.ReadByte(), std::optional<uint8_t>(0x00));
  // The queue is now empty, so the read times out and yields nullopt rather than a 0 byte.
  EXPECT_EQ(link.ReadByte(), std::nullopt);
  port.QueueInput(0x42);
  EXPECT_EQ(link.ReadByte(), std::optional<uint8_t>(0x42));
}

// A reply that is waited for but not judged is one read of its length.
TEST_F(Birom, SkipBytesIsOneReadOfTheCountAsked) {
  OpenPort();
  port.QueueInput({1, 2, 3});
  link.SkipBytes(2);
  // SkipBytes(2) records one Read event whose value is the count 2, leaving the third queued byte
  // for ReadByte.
  const auto reads = EventsOf(Kind::Read);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].value, 2u);
  EXPECT_EQ(link.ReadByte(), std::optional<uint8_t>(3));
}

// Each fake failure makes its call return false and print its own COM-port error line, framed by
// newlines. Open fails on timeouts even when opening the device works.
TEST_F(Birom, PortErrors) {
  port.SetOpenFails(true);
  EXPECT_FALSE(link.Open());
  port.SetOpenFails(false);
  port.SetTimeoutsFail(true);
  EXPECT_FALSE(link.Open());
  port.SetTimeoutsFail(false);
  ASSERT_TRUE(link.Open());
  port.SetBaudFails(true);
  EXPECT_FALSE(link.SetBaud(9600));
  // SetBaudFails is still set here, so this checks that a write failure reports its own message.
  port.SetWriteFails(true);
  EXPECT_FALSE(link.WriteByte(1));
  EXPECT_EQ(out.str(),
            "\nCOM-port error: unable to open COM\n\nCOM-port error: unable to set timeouts for COM\n"
            "\nCOM-port error: unable to set baudrate\n\nCOM-port error: unable to write to COM\n");
  // Exit code 2 is the COM-port error class, the same code the port-without-modem-lines test
  // expects.
  EXPECT_EQ(reporter.ExitCode(), 2);
}

// The expected sequence is RTS on and DTR on at t0, DTR off after 100 to 102 ms, a purge after a
// further 400 to 402 ms, then the 0x18 handshake byte.
TEST_F(Birom, ResetPulseIntoBiromThenHandshake) {
  OpenPort();
  port.SetPeer(AnswerSync);
  const uint64_t t0 = clock.TickMs();
  EXPECT_EQ(Sync(session), SyncResult::Synced);
  const auto& e = port.Events();
  // The ASSERT guards the indexing below.
  ASSERT_GE(e.size(), 6u);
  EXPECT_EQ(e[0].kind, Kind::Rts);  // mode line on
  EXPECT_EQ(e[0].value, 1u);
  EXPECT_EQ(e[1].kind, Kind::Dtr);  // reset line on
  EXPECT_EQ(e[1].value, 1u);
  EXPECT_EQ(e[0].timeMs, t0);
  EXPECT_EQ(e[1].timeMs, t0);
  EXPECT_EQ(e[2].kind, Kind::Dtr);  // reset line off after more than 100 ms
  EXPECT_EQ(e[2].value, 0u);
  EXPECT_GT(e[2].timeMs - t0, 100u);
  EXPECT_LE(e[2].timeMs - t0, 102u);
  EXPECT_EQ(e[3].kind, Kind::Purge);  // after the reset wait
  EXPECT_GT(e[3].timeMs - e[2].timeMs, 400u);
  EXPECT_LE(e[3].timeMs - e[2].timeMs, 402u);
  EXPECT_EQ(e[4].kind, Kind::Write);
  EXPECT_EQ(e[4].data, Bytes{0x18});
  EXPECT_TRUE(port.Rts());  // the mode line keeps its state
  EXPECT_FALSE(port.Dtr());
}

// swapPins exchanges the roles: DTR becomes the mode line held high and RTS carries the reset
// pulse.
TEST_F(Birom, SwappedPinsPulseRtsAndSetModeOnDtr) {
  settings.swapPins = true;
  OpenPort();
  port.SetPeer(AnswerSync);
  EXPECT_EQ(Sync(session), SyncResult::Synced);
  const auto& e = port.Events();
  EXPECT_EQ(e[0].kind, Kind::Dtr);
  EXPECT_EQ(e[0].value, 1u);
  EXPECT_EQ(e[1].kind, Kind::Rts);
  EXPECT_EQ(e[1].value, 1u);
  EXPECT_EQ(e[2].kind, Kind::Rts);
  EXPECT_EQ(e[2].value, 0u);
  EXPECT_TRUE(port.Dtr());
}

// With resetWaitMs 0, the handshake write follows the last DTR event within 1 ms.
TEST_F(Birom, ZeroResetWaitSendsTheHandshakeAtOnce) {
  settings.resetWaitMs = 0;
  OpenPort();
  port.SetPeer(AnswerSync);
  EXPECT_EQ(Sync(session), SyncResult::Synced);
  const auto pulseEnd = EventsOf(Kind::Dtr).back().timeMs;
  const auto handshake = EventsOf(Kind::Write).front().timeMs;
  EXPECT_LE(handshake - pulseEnd, 1u);
}

// With noPinControl, neither Sync nor CloseAfterReset produces any DTR or RTS event, and the only
// write is the handshake.
TEST_F(Birom, NoPinControlNeverTouchesTheLines) {
  settings.noPinControl = true;
  OpenPort();
  port.SetPeer(AnswerSync);
  EXPECT_EQ(Sync(session), SyncResult::Synced);
  link.CloseAfterReset();
  EXPECT_TRUE(EventsOf(Kind::Dtr).empty());
  EXPECT_TRUE(EventsOf(Kind::Rts).empty());
  EXPECT_EQ(Writes(), std::vector<Bytes>{Bytes{0x18}});
}

// When the lines cannot be driven, Sync fails with the COM-port class (exit 2). CloseAfterReset
// then prints nothing more but still closes the port.
TEST_F(Birom, PortWithoutModemLinesFailsThePulse) {
  port.SetHasModemLines(false);
  OpenPort();
  EXPECT_EQ(Sync(session), SyncResult::Failed);
  EXPECT_EQ(out.str(), "\nCOM-port error: unable to control state of DTR/RTS pins\n");
  EXPECT_EQ(reporter.ExitCode(), 2);
  // The closing pulse fails quietly and the port is closed.
  link.CloseAfterReset();
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(out.str(), "\nCOM-port error: unable to control state of DTR/RTS pins\n");
}

// The closing pulse sets RTS low, pulses DTR, and closes the port more than 400 ms after DTR
// drops, in exactly four events.
TEST_F(Birom, ClosingPulseIntoNormalMode) {
  OpenPort();
  link.CloseAfterReset();
  const auto& e = port.Events();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].kind, Kind::Rts);
  EXPECT_EQ(e[0].value, 0u);
  EXPECT_EQ(e[1].kind, Kind::Dtr);
  EXPECT_EQ(e[1].value, 1u);
  EXPECT_EQ(e[2].kind, Kind::Dtr);
  EXPECT_EQ(e[2].value, 0u);
  EXPECT_EQ(e[3].kind, Kind::Close);
  EXPECT_GT(e[3].timeMs - e[2].timeMs, 400u);
}

// Silence and a wrong byte (0x12) both give NotSynced. With two 0x11 bytes queued, Sync succeeds
// and prints nothing itself.
TEST_F(Birom, HandshakeAnswers) {
  OpenPort();
  EXPECT_EQ(Sync(session), SyncResult::NotSynced);  // silence
  port.SetPeer([](platform::FakeSerialPort& p, const Bytes&) { p.QueueInput(0x12); });
  EXPECT_EQ(Sync(session), SyncResult::NotSynced);
  port.SetPeer([](platform::FakeSerialPort& p, const Bytes&) { p.QueueInput({0x11, 0x11}); });
  EXPECT_EQ(Sync(session), SyncResult::Synced);  // one byte is read
  EXPECT_EQ(out.str(), "");
}

// With downloadOption set, Sync writes nothing and does one read, and it counts as Synced even
// with nothing queued. Switching to KV41 series 604 brings back the 0x18 write, and with no peer
// that gives NotSynced.
TEST_F(Birom, DownloadOptionSyncTakesWhateverComes) {
  settings.downloadOption = true;
  OpenPort();
  EXPECT_EQ(Sync(session), SyncResult::Synced);
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(EventsOf(Kind::Read).size(), 1u);
  // The older KV41 dialect keeps the 0x18/0x11 exchange.
  UseKV41(604);
  port.ClearEvents();
  EXPECT_EQ(Sync(session), SyncResult::NotSynced);
  EXPECT_EQ(Writes(), std::vector<Bytes>{Bytes{0x18}});
}

// Series 725 writes 0x56 seven times, more than 30 ms apart. The peer answers only the seventh
// write, with 00 46 00, and Sync reads 7 bytes once, more than 30 ms after the last write.
TEST_F(Birom, NewerDialectSendsSevenVWithGaps) {
  UseKV41(725);
  OpenPort();
  port.SetPeer([](platform::FakeSerialPort& p, const Bytes&) {
    static int n = 0;
    if (++n == 7) p.QueueInput({0x00, 0x46, 0x00});
  });
  EXPECT_EQ(Sync(session), SyncResult::Synced);
  const auto writes = EventsOf(Kind::Write);
  ASSERT_EQ(writes.size(), 7u);
  for (size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i].data, Bytes{0x56});
    if (i > 0) {
      EXPECT_GT(writes[i].timeMs - writes[i - 1].timeMs, 30u);
    }
  }
  const auto reads = EventsOf(Kind::Read);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].value, 7u);
  EXPECT_GT(reads[0].timeMs - writes.back().timeMs, 30u);
}

// A reply that lacks 0x46 does not count as a sync.
TEST_F(Birom, NewerDialectWithoutFIsNoSync) {
  UseKV41(725);
  OpenPort();
  port.SetPeer([](platform::FakeSerialPort& p, const Bytes&) { p.QueueInput(0x45); });
  EXPECT_EQ(Sync(session), SyncResult::NotSynced);
}

// Auto-baud tries 4800 and then 9600, stops at the first rate that answers, and stores it as
// biromBaud, with progBaud set to 19200.
TEST_F(Birom, AutoBaudSettlesOnTheAnsweringRate) {
  OpenPort();
  port.SetPeer([](platform::FakeSerialPort& p, const Bytes& w) {
    if (p.BaudRate() == 9600 && w == Bytes{0x18}) p.QueueInput(0x11);
  });
  ASSERT_TRUE(AutoBaud(session));
  EXPECT_EQ(out.str(), "\nBIROM Baud   : 9600 Ok.");
  EXPECT_EQ(settings.biromBaud, 9600);
  EXPECT_EQ(settings.progBaud, 19200);
  std::vector<uint32_t> rates;
  for (const auto& e : EventsOf(Kind::SetBaud)) rates.push_back(e.value);
  EXPECT_EQ(rates, (std::vector<uint32_t>{4800, 9600}));
}

// With no answer, three rates are tried before the test-connect error.
TEST_F(Birom, AutoBaudWithoutAnswer) {
  OpenPort();
  EXPECT_FALSE(AutoBaud(session));
  EXPECT_EQ(out.str(), "\nBIROM Baud   : \nBIROM operations error: MCU not found during test connect\n");
  EXPECT_EQ(EventsOf(Kind::SetBaud).size(), 3u);
}

// Without pin control, EnterBirom prints the reset prompt and repeats the handshake until one is
// answered (the third here). With no answer at all, it gives up after 200 handshake writes.
TEST_F(Birom, ManualResetWaitsUpTo200Syncs) {
  settings.noPinControl = true;
  OpenPort();
  int syncs = 0;
  port.SetPeer([&syncs](platform::FakeSerialPort& p, const Bytes&) {
    if (++syncs == 3) p.QueueInput(0x11);
  });
  ASSERT_TRUE(EnterBirom(session));
  EXPECT_EQ(syncs, 3);
  EXPECT_EQ(out.str(), "\nWait RESET MCU.");
  port.SetPeer({});
  port.ClearEvents();
  EXPECT_FALSE(EnterBirom(session));
  EXPECT_EQ(Writes().size(), 200u);
}

// With pin control there is exactly one handshake, and failure ends with exit code 4, the BIROM
// error class.
TEST_F(Birom, EntryWithPinsIsOneSync) {
  OpenPort();
  EXPECT_FALSE(EnterBirom(session));
  EXPECT_EQ(Writes().size(), 1u);
  EXPECT_EQ(out.str(), "\nBIROM operations error: MCU not found during test connect\n");
  EXPECT_EQ(reporter.ExitCode(), 4);
}

// KV41 series 604 tries the handshake only once even without pin control, after printing the
// prompt.
TEST_F(Birom, KV41ManualResetIsOneSync) {
  UseKV41(604);
  settings.noPinControl = true;
  OpenPort();
  EXPECT_FALSE(EnterBirom(session));
  EXPECT_EQ(Writes().size(), 1u);
  EXPECT_EQ(out.str(), "\nWait RESET MCU.\nBIROM operations error: MCU not found during test connect\n");
}

// The frame is 0x00, the low 16 bits of the load address (0x23 0x45), the length 0x00 0x04, the
// module with its third byte shown as 0x02, and an 8-bit sum of every byte after the leading 0x00.
// Here 0x23+0x45+0x04+0xA0+0xA1+0x02+0xA3 = 0x252, so 0x52 is sent. A purge comes before the write
// and a drain after it.
TEST_F(Birom, KV40DownloadFrame) {
  settings.clockIndex = 3;
  settings.loadAddress = 0x12345;
  OpenPort();
  port.SetPeer([](platform::FakeSerialPort& p, const Bytes& w) {
    if (w.size() > 1) p.QueueInput(0x01);
  });
  ASSERT_TRUE(DownloadModule(session, Module({0xA0, 0xA1, 0xA2, 0xA3})));
  const Bytes frame = {0x00, 0x23, 0x45, 0x00, 0x04, 0xA0, 0xA1, 0x02, 0xA3,
                       static_cast<uint8_t>(0x23 + 0x45 + 0x04 + 0xA0 + 0xA1 + 0x02 + 0xA3)};
  EXPECT_EQ(Writes(), std::vector<Bytes>{frame});
  EXPECT_EQ(port.Events()[0].kind, Kind::Purge);
  EXPECT_EQ(port.Events()[2].kind, Kind::Drain);
  EXPECT_EQ(out.str(), "\nDownloading KV40 mod.bin for parameter /KV40K358 :  Ok");
}

// Each retry prints a mark after its sync. The unanswered first sync gives "." and the answered
// second gives ":". The third frame is acknowledged, then " Ok" follows.
TEST_F(Birom, KV40DownloadRetriesMarkTheSyncResult) {
  OpenPort();
  int downloads = 0;
  int syncs = 0;
  port.SetPeer([&](platform::FakeSerialPort& p, const Bytes& w) {
    if (w == Bytes{0x18} && ++syncs == 2) p.QueueInput(0x11);  // the second sync is answered
    if (w.size() > 1 && ++downloads == 3) p.QueueInput(0x01);
  });
  ASSERT_TRUE(DownloadModule(session, Module({1, 2, 3})));
  EXPECT_EQ(downloads, 3);
  EXPECT_EQ(out.str(), "\nDownloading KV40 mod.bin for parameter /KV40K358 : .: Ok");
}

// Five frames, five marks, then the DOWNLOAD error.
TEST_F(Birom, KV40DownloadGivesUpAfterFiveAttempts) {
  OpenPort();
  EXPECT_FALSE(DownloadModule(session, Module({1, 2, 3})));
  EXPECT_EQ(out.str(),
            "\nDownloading KV40 mod.bin for parameter /KV40K358 : .....\n"
            "BIROM operations error: MCU not reply during executing 'DOWNLOAD' command\n");
  size_t frames = 0;
  for (const Bytes& w : Writes()) frames += w.size() > 1 ? 1 : 0;
  EXPECT_EQ(frames, 5u);
}

// With downloadOption set, the reply is one two-byte read, and the download succeeds even with no
// peer answering.
TEST_F(Birom, KV40DownloadOptionReadsTwoBytesWhateverCome) {
  settings.downloadOption = true;
  OpenPort();
  ASSERT_TRUE(DownloadModule(session, Module({1})));
  const auto reads = EventsOf(Kind::Read);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].value, 2u);
}

// A missing file and a directory path both fail with the file error class (exit 3) before anything
// is written.
TEST_F(Birom, ModuleFileErrors) {
  OpenPort();
  EXPECT_FALSE(DownloadModule(session, dir.File("none.bin")));
  EXPECT_EQ(out.str(), "\nFile operations error: unable to open boot file\n");
  // An empty DownloadFile value names the series directory itself.
  out.str("");
  EXPECT_FALSE(DownloadModule(session, dir.path() + "\\"));
  EXPECT_EQ(out.str(), "\nFile operations error: unable to open boot file\n");
  EXPECT_EQ(reporter.ExitCode(), 3);
  EXPECT_TRUE(Writes().empty());
}

TEST_F(Birom, KV40ModuleOver65535BytesIsRefused) {
  OpenPort();
  // 65536 bytes cannot fit the 16-bit length field of the KV40 frame and are refused before any
  // write.
  EXPECT_FALSE(DownloadModule(session, Module(Bytes(65536, 0x55))));
  EXPECT_EQ(out.str(), "\nFile operations error: boot file is too big\n");
  EXPECT_TRUE(Writes().empty());
}

TEST_F(Birom, KV41OlderDialectFileHeaderAndData) {
  UseKV41(604);
  settings.loadAddress = 0x01020304;
  OpenPort();
  port.SetPeer([](platform::FakeSerialPort& p, const Bytes&) { p.QueueInput(0x01); });
  ASSERT_TRUE(DownloadModule(session, Module({0x10, 0x20, 0x30})));
  // The header is 0x00, the load address as four big-endian bytes, the length as four big-endian
  // bytes, then the sum 1+2+3+4+3 = 0x0D. The data write ends with its own sum: 0x10+0x20+0x30 =
  // 0x60.
  const Bytes header = {0x00, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x03, 0x0D};
  const Bytes data = {0x10, 0x20, 0x30, 0x60};
  EXPECT_EQ(Writes(), (std::vector<Bytes>{header, data}));
  EXPECT_EQ(out.str(), "\nDownloading KV41 mod.bin for parameter /KV41K604 :  Ok");
}

TEST_F(Birom, KV41OlderDialectRefusals) {
  UseKV41(604);
  OpenPort();
  // With no reply to the header, the FILE command fails before the download label is printed.
  EXPECT_FALSE(DownloadModule(session, Module({1, 2})));
  EXPECT_EQ(out.str(), "\nBIROM operations error: MCU not reply during executing 'FILE' command\n");
  out.str("");
  int n = 0;
  port.SetPeer([&n](platform::FakeSerialPort& p, const Bytes&) {
    if (++n == 1) p.QueueInput(0x01);
  });
  // The peer answers only the header, so the data write goes unanswered and is not retried.
  EXPECT_FALSE(DownloadModule(session, Module({1, 2})));
  EXPECT_EQ(out.str(), "\nDownloading KV41 mod.bin for parameter /KV41K604 : \n"
                       "BIROM operations error: MCU not reply during executing 'DOWNLOAD' command\n");
  EXPECT_EQ(n, 2);  // one attempt only
}

// A KV41 series, a module size, and whether DownloadModule must accept that size.
struct SizeCase {
  int series;
  size_t size;
  bool accepted;
};

class ModuleSizes : public Birom, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ModuleSizes, KV41Limits) {
  UseKV41(GetParam().series);
  OpenPort();
  port.SetPeer([](platform::FakeSerialPort& p, const Bytes&) { p.QueueInput(0x01); });
  // Series 725 needs the four-byte F1 83 00 00 reply instead of 0x01, so the peer is replaced.
  if (GetParam().series != 604) {
    port.SetPeer([](platform::FakeSerialPort& p, const Bytes&) { p.QueueInput({0xF1, 0x83, 0, 0}); });
  }
  EXPECT_EQ(DownloadModule(session, Module(Bytes(GetParam().size, 0x77))), GetParam().accepted) << out.str();
  if (!GetParam().accepted) {
    EXPECT_EQ(out.str(), "\nFile operations error: boot file is too big\n");
    EXPECT_TRUE(Writes().empty());
  }
}

// Both series refuse an empty module and anything over 12288 bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, ModuleSizes,
                         ::testing::Values(SizeCase{604, 0, false}, SizeCase{604, 1, true},
                                           SizeCase{604, 12288, true}, SizeCase{604, 12289, false},
                                           SizeCase{725, 0, false}, SizeCase{725, 12288, true},
                                           SizeCase{725, 12289, false}));

TEST_F(Birom, KV41NewerDialectFrame) {
  UseKV41(725);
  settings.loadAddress = 0x123456;
  settings.clockIndex = 1;
  OpenPort();
  port.SetPeer([](platform::FakeSerialPort& p, const Bytes&) { p.QueueInput({0xF1, 0x83, 0x00, 0x00}); });
  ASSERT_TRUE(DownloadModule(session, Module({9, 8, 7, 6})));
  // The frame is 0x01 0x03, the address 0x123456 little-endian in four bytes, the length 0x0004
  // little-endian, then the module, with no trailing sum. The module's third byte appears as
  // clockIndex minus one here (1 gives 0), just as in the KV40 frame (3 gives 0x02).
  const Bytes frame = {0x01, 0x03, 0x56, 0x34, 0x12, 0x00, 0x04, 0x00, 9, 8, 0, 6};
  EXPECT_EQ(Writes(), std::vector<Bytes>{frame});
  EXPECT_EQ(EventsOf(Kind::Read)[0].value, 4u);
  EXPECT_EQ(out.str(), "\nDownloading KV41 mod.bin for parameter /KV41K725 :  Ok");
}

TEST_F(Birom, KV41NewerDialectRetriesWithMarks) {
  UseKV41(725);
  OpenPort();
  int frames = 0;
  port.SetPeer([&frames](platform::FakeSerialPort& p, const Bytes& w) {
    if (w.size() > 1 && ++frames == 2) p.QueueInput({0xF1, 0x83, 0x00, 0x00});
    // The first frame gets only three reply bytes and fails, so one "." is printed before the
    // retried frame is acknowledged.
    if (w.size() > 1 && frames == 1) p.QueueInput({0xF1, 0x83, 0x00});  // three bytes are not enough
  });
  ASSERT_TRUE(DownloadModule(session, Module({1})));
  EXPECT_EQ(out.str(), "\nDownloading KV41 mod.bin for parameter /KV41K725 : . Ok");
}

// The start frame is followed by a switch to 19200 baud, a wait of more than 100 ms and one read.
TEST_F(Birom, KV40Start) {
  OpenPort();
  ASSERT_EQ(StartModule(session), StartResult::Started);
  EXPECT_EQ(Writes(), std::vector<Bytes>{Bytes({0x40, 0, 0, 0, 0})});
  const auto bauds = EventsOf(Kind::SetBaud);
  ASSERT_EQ(bauds.size(), 1u);
  EXPECT_EQ(bauds[0].value, 19200u);
  EXPECT_EQ(EventsOf(Kind::Read).size(), 1u);
  EXPECT_GT(clock.TickMs() - bauds[0].timeMs, 100u);
}

// With stopAfterStart set, KV40 reports success and stops without any baud change or read.
TEST_F(Birom, KV40StartWithStopAfterStart) {
  settings.stopAfterStart = true;
  OpenPort();
  EXPECT_EQ(StartModule(session), StartResult::StoppedAfterStart);
  EXPECT_FALSE(reporter.Failed());
  EXPECT_EQ(out.str(), "\nStart RAMexecute module Ok");
  EXPECT_TRUE(EventsOf(Kind::Read).empty());
  EXPECT_TRUE(EventsOf(Kind::SetBaud).empty());
}

TEST_F(Birom, KV41OlderStartIgnoresStopAfterStart) {
  UseKV41(604);
  settings.stopAfterStart = true;
  OpenPort();
  port.SetPeer([](platform::FakeSerialPort& p, const Bytes&) { p.QueueInput(0x31); });
  ASSERT_EQ(StartModule(session), StartResult::Started);
  // The last byte 0x40 is the sum of the bytes after the leading 0x40, by the same rule as the
  // older download header. The expected reply is 0x31, and 0x32 fails with the EXEC error.
  EXPECT_EQ(Writes(), std::vector<Bytes>{Bytes({0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0x40})});
  EXPECT_EQ(EventsOf(Kind::SetBaud).at(0).value, 19200u);
  EXPECT_GT(clock.TickMs() - EventsOf(Kind::SetBaud).at(0).timeMs, 50u);
  port.SetPeer([](platform::FakeSerialPort& p, const Bytes&) { p.QueueInput(0x32); });
  EXPECT_EQ(StartModule(session), StartResult::Failed);
  EXPECT_EQ(out.str(), "\nBIROM operations error: bad reply during executing command 'EXEC'\n");
}

TEST_F(Birom, KV41NewerStartPutsNineBytesOnTheWire) {
  UseKV41(725);
  OpenPort();
  port.SetPeer([](platform::FakeSerialPort& p, const Bytes& w) {
    // The start is two writes of six and three bytes, and only the three-byte write gets the
    // reply.
    if (w.size() == 3) p.QueueInput({0xF1, 0x84, 0x31});
  });
  ASSERT_EQ(StartModule(session), StartResult::Started);
  EXPECT_EQ(Writes(), (std::vector<Bytes>{Bytes{0x01, 0x04, 0x00, 0x10, 0x01, 0x00}, Bytes{0x01, 0x04, 0x00}}));
  EXPECT_EQ(EventsOf(Kind::SetBaud).at(0).value, 19200u);
}

// The reply to the three-byte start write, the session's auto-erase flag, stopAfterStart, whether
// the start must succeed, and the exact output expected.
struct StartCase {
  Bytes reply;
  bool autoErase;
  bool stop;
  bool ok;
  const char* output;
};

class NewerStart : public Birom, public ::testing::WithParamInterface<StartCase> {};

TEST_P(NewerStart, Replies) {
  UseKV41(725);
  settings.stopAfterStart = GetParam().stop;
  session.autoEraseStart = GetParam().autoErase;
  OpenPort();
  const Bytes reply = GetParam().reply;
  port.SetPeer([reply](platform::FakeSerialPort& p, const Bytes& w) {
    if (w.size() == 3) p.QueueInput(reply);
  });
  const StartResult result = StartModule(session);
  EXPECT_EQ(result == StartResult::Started, GetParam().ok);
  EXPECT_EQ(out.str(), GetParam().output);
  if (GetParam().ok) {
    // A successful start clears autoEraseStart.
    EXPECT_FALSE(session.autoEraseStart);
  }
  // The start stops after starting only with stop set, auto-erase off and a full three-byte reply.
  EXPECT_EQ(result == StartResult::StoppedAfterStart,
            GetParam().stop && !GetParam().autoErase && GetParam().reply.size() == 3);
  // A start with auto-erase never changes the baud rate.
  if (GetParam().autoErase) {
    EXPECT_TRUE(EventsOf(Kind::SetBaud).empty());
  }
}

const char* const kExecError = "\nBIROM operations error: bad reply during executing command 'EXEC'\n";

// A wrong third or second byte fails. A two-byte reply fails even with auto-erase. With
// auto-erase, a third byte of 0x00 is accepted. Without auto-erase, the same reply with stop set
// ends as StoppedAfterStart, which does not count as Started.
INSTANTIATE_TEST_SUITE_P(Cases, NewerStart,
                         ::testing::Values(StartCase{{0xF1, 0x84, 0x32}, false, false, false, kExecError},
                                           StartCase{{0xF1, 0x85, 0x31}, false, false, false, kExecError},
                                           StartCase{{0xF1, 0x84}, true, false, false, kExecError},
                                           StartCase{{0xF1, 0x84, 0x00}, true, false, true, ""},
                                           StartCase{{0xF1, 0x84, 0x00}, false, true, false,
                                                     "\nStart RAMexecute module Ok"}));

}  // namespace
}  // namespace serburn
