// kvsim's parts without a pseudo-terminal: CRC, flash model, chip database, faults,
// program images, line model, options, and the board's timing when paced.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "sim/board.h"
#include "sim/chip_config.h"
#include "sim/crc16.h"
#include "sim/fault_plan.h"
#include "sim/flash_memory.h"
#include "sim/line_model.h"
#include "sim/options.h"
#include "sim/program_image.h"
#include "tests/sim/temp_dir.h"
#include "tests/support/kvsim_harness.h"

namespace kvsim {
namespace {

// Exercises kvsim's parts one at a time against fixed expectations: the CRC, a flash model whose
// areas may leave gaps, chip entries from the sample CHIPDEF.INI next to the sources, program
// image checks, fault plans, the line model, option parsing, and the paced board's timing. Board
// tests write bytes with Receive at a given time, move the board on with Process, and collect
// replies with TakeOutput, so every expected time is built from LineTimeMs byte counts at 9600
// baud. Flash save tests work in a TempDir and reread the image with Load to compare it byte for
// byte.
std::string ChipDef() { return kvsim_harness::SourceDataDir() + "/CHIPDEF.INI"; }

using kvsim_test::TempDir;

TEST(KvsimCrc, XmodemCheckValues) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(Crc16(abc, 3), 0x9DD6);
  uint8_t frame[514] = {};
  // i * 3 is cut to one byte, so the pattern wraps: i = 86 gives 258, stored as 2.
  for (int i = 0; i < 512; ++i) frame[i] = static_cast<uint8_t>(i * 3);
  const uint16_t crc = Crc16(frame, 512);
  // The CRC is appended high byte first; run over the data plus its own CRC in that order, the
  // result is zero.
  frame[512] = static_cast<uint8_t>(crc >> 8);
  frame[513] = static_cast<uint8_t>(crc);
  EXPECT_EQ(Crc16(frame, 514), 0);
}

TEST(KvsimFlash, NorProgrammingGapsAndErase) {
  FlashMemory flash({{0x1000, 0x1FFF}, {0x3000, 0x3FFF}});
  // Size spans from the first area's start to the last area's end, gap included: 0x3FFF - 0x1000 +
  // 1 = 0x3000. Bytes() is therefore indexed by address minus 0x1000.
  EXPECT_EQ(flash.Size(), 0x3000u);
  // 0x1E00 + 512 ends exactly at 0x1FFF, the first area's last byte, while 0x1F00 + 512 would
  // reach 0x20FF.
  EXPECT_TRUE(flash.Covers(0x1E00, 512));
  EXPECT_FALSE(flash.Covers(0x1F00, 512));  // runs into the gap
  EXPECT_FALSE(flash.Covers(0x2000, 1));
  const uint8_t f0[2] = {0xF0, 0xF0};
  const uint8_t x0f[2] = {0x0F, 0x0F};
  // Programming only clears bits, as NOR flash does: 0xF0 followed by 0x0F leaves 0xF0 & 0x0F =
  // 0x00, yet the second call reports failure.
  EXPECT_TRUE(flash.Program(0x1000, f0, 2));
  EXPECT_FALSE(flash.Program(0x1000, x0f, 2));  // 0 -> 1 impossible
  EXPECT_EQ(flash.Bytes()[0], 0x00);            // what could be cleared is cleared
  EXPECT_FALSE(flash.Program(0x2000, f0, 2));  // starts in the gap
  EXPECT_TRUE(flash.Program(0x1FFF, f0, 2));   // runs into the gap: the rest is skipped
  // Bytes()[0xFFF] is address 0x1FFF. Bytes()[0x1000] is gap address 0x2000, which stays blank at
  // 0xFF.
  EXPECT_EQ(flash.Bytes()[0xFFF], 0xF0);
  EXPECT_EQ(flash.Bytes()[0x1000], 0xFF);
  // With a count, EraseFrom stops after that many area bytes, so only 0x1FFF returns to 0xFF here.
  EXPECT_TRUE(flash.EraseFrom(0x1FFF, 1));
  EXPECT_TRUE(flash.Program(0x3FFE, f0, 2));
  // FirstNotBlank scans upward across areas. 0x1001 still holds 0x00. From 0x1002 the next
  // programmed byte is 0x3FFE, because 0x1FFF has been erased and the gap is skipped.
  EXPECT_EQ(flash.FirstNotBlank(0x1001), std::optional<uint32_t>(0x1001));
  EXPECT_EQ(flash.FirstNotBlank(0x1002), std::optional<uint32_t>(0x3FFE));
  // An erase starting in the gap between the areas is refused.
  EXPECT_FALSE(flash.EraseFrom(0x2800));
  EXPECT_TRUE(flash.EraseFrom(0x1000, 1));  // interrupted after one byte
  EXPECT_EQ(flash.FirstNotBlank(0x1000), std::optional<uint32_t>(0x1001));
  // Without a count, the erase runs to the end of the last area.
  EXPECT_TRUE(flash.EraseFrom(0x1000));
  EXPECT_EQ(flash.FirstNotBlank(0x1000), std::nullopt);
}

TEST(KvsimFlash, ImageFileRoundTrip) {
  TempDir dir;
  FlashMemory flash({{0xFFFE00, 0xFFFFFF}});
  const uint8_t b[1] = {0x5A};
  ASSERT_TRUE(flash.Program(0xFFFFFF, b, 1));
  ASSERT_TRUE(flash.Save(dir.File("f.bin")));
  FlashMemory again({{0xFFFE00, 0xFFFFFF}});
  ASSERT_TRUE(again.Load(dir.File("f.bin")));
  EXPECT_EQ(again.Bytes(), flash.Bytes());
  // A 0x400-byte model refuses the 0x200-byte file saved above, so Load does not accept a file
  // whose length differs from Size().
  FlashMemory bigger({{0xFFFC00, 0xFFFFFF}});
  EXPECT_FALSE(bigger.Load(dir.File("f.bin")));
}

// One expected chip entry: area count, start of the first area and end of the last, load address,
// download option flag, and command baud rates in their listed order.
struct ChipCase {
  const char* name;
  size_t areas;
  uint32_t firstStart;
  uint32_t lastEnd;
  uint32_t loadAddress;
  bool option;
  std::vector<uint32_t> commandBauds;
};

TEST(KvsimChipConfig, SampleChips) {
  const ChipCase cases[] = {
      {"OS3F10", 1, 0x4000, 0xFFFF, 0x400, false, {9600, 19200, 38400}},
      {"OS3F24", 2, 0x080800, 0x0BFFFF, 0x400, false, {9600, 19200, 38400}},
      {"os3f80", 1, 0xFC0000, 0xFFFFFF, 0x800, false, {19200, 57600}},
      {"OS3F30", 1, 0x8000, 0x1FFFF, 0x400, true, {9600, 19200, 38400}},
      {"KV40K358G", 1, 0x4000, 0x1FFFF, 0x400, false, {9600, 19200, 38400}},
      {"KV40K358", 1, 0x4000, 0x1FFFF, 0x400, false, {9600, 19200, 38400}},
      {"KV40K516", 2, 0x10000, 0x5FFFF, 0x600, false, {9600, 19200, 57600}},
      {"KV41K604", 1, 0x20000, 0x5FFFF, 0xF000, false, {19200, 38400, 76800}},
      {"KV41K725", 1, 0x100000, 0x17FFFF, 0x11000, false, {38400, 57600, 115200}},
  };
  // "os3f80" is written in lower case and still loads, so the section name is found regardless of
  // case.
  for (const ChipCase& c : cases) {
    ChipConfig chip;
    // LoadChipConfig returns an empty string on success and a message otherwise. ASSERT stops the
    // test, because the fields checked after it would be meaningless after a failed load.
    ASSERT_EQ(LoadChipConfig(ChipDef(), c.name, chip), "") << c.name;
    EXPECT_EQ(chip.areas.size(), c.areas) << c.name;
    EXPECT_EQ(chip.areas.front().start, c.firstStart) << c.name;
    EXPECT_EQ(chip.areas.back().end, c.lastEnd) << c.name;
    EXPECT_EQ(chip.loadAddress, c.loadAddress) << c.name;
    EXPECT_EQ(chip.downloadOption, c.option) << c.name;
    EXPECT_EQ(chip.commandBauds, c.commandBauds) << c.name;
  }
  ChipConfig chip;
  // An unknown chip name and a missing file both produce a message rather than an empty string.
  EXPECT_NE(LoadChipConfig(ChipDef(), "KV40K999", chip), "");
  EXPECT_NE(LoadChipConfig(ChipDef() + ".missing", "OS3F10", chip), "");
}

TEST(KvsimChipConfig, InconsistentSectionsAreRefused) {
  TempDir dir;
  // A lists two starts but one end. B gives two clocks but one baud rate. C lists its areas in
  // descending order. The temporary ofstream closes at the end of the statement, so the file is
  // complete before it is read.
  std::ofstream(dir.File("c.ini")) << "[A]\nLoadAddress=0x400\nStartAddress=0x1000,0x3000\nEndAddress=0x1FFF\n"
                                      "Clock=4,8\nBaud=4800,9600\n"
                                      "[B]\nLoadAddress=0x400\nStartAddress=0x1000\nEndAddress=0x1FFF\n"
                                      "Clock=4,8\nBaud=4800\n"
                                      "[C]\nLoadAddress=0x400\nStartAddress=0x3000,0x1000\nEndAddress=0x3FFF,0x1FFF\n"
                                      "Clock=4\nBaud=4800\n";
  ChipConfig chip;
  for (const char* name : {"A", "B", "C"}) EXPECT_NE(LoadChipConfig(dir.File("c.ini"), name, chip), "") << name;
}

TEST(KvsimProgramImage, SampleProgramsFitTheirChips) {
  struct Sample {
    const char* file;
    const char* chip;
    ProgramKind kind;
  };
  const Sample samples[] = {
      {"os3f10.ctl", "OS3F10", ProgramKind::kControl},   {"os3f24.ctl", "OS3F24", ProgramKind::kControl},
      {"os3f80.ctl", "OS3F80", ProgramKind::kControl},   {"os3f30.ctl", "OS3F30", ProgramKind::kControl},
      {"kv40k358.bin", "KV40K358", ProgramKind::kModule}, {"kv40k516.bin", "KV40K516", ProgramKind::kModule},
      {"kv40k120.bin", "KV40K120", ProgramKind::kModule}, {"kv41k604.bin", "KV41K604", ProgramKind::kModule},
      {"kv41k725.bin", "KV41K725", ProgramKind::kModule}, {"ovl/41/ae_flash.725", "KV41K725", ProgramKind::kAutoErase},
  };
  for (const Sample& s : samples) {
    std::ifstream in(kvsim_harness::SourceDataDir() + "/" + s.file, std::ios::binary);
    // The extra parentheses around the first iterator keep this line from being parsed as a
    // function declaration; the whole file is read as raw bytes.
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ProgramInfo info;
    ASSERT_EQ(CheckProgram(image, info), "") << s.file;
    ChipConfig chip;
    ASSERT_EQ(LoadChipConfig(ChipDef(), s.chip, chip), "");
    // Each sample is linked at the load address of the chip it is paired with, and every shipped
    // sample has a clock byte of 0.
    EXPECT_EQ(info.linkAddress, chip.loadAddress) << s.file;
    EXPECT_EQ(info.kind, s.kind) << s.file;
    EXPECT_EQ(info.clockByte, 0) << s.file;
  }
}

TEST(KvsimProgramImage, DamageIsFound) {
  // The last argument becomes the clock byte, as the check of info.clockByte below confirms.
  const std::vector<uint8_t> good = BuildProgram(ProgramKind::kModule, 0x11000, "text", 64, 2);
  ProgramInfo info;
  ASSERT_EQ(CheckProgram(good, info), "");
  EXPECT_EQ(info.clockByte, 2);
  EXPECT_EQ(info.linkAddress, 0x11000u);
  struct Damage {
    size_t at;
    uint8_t value;
  };
  // Each damage goes into a fresh copy of the good image, so every checked image differs from it
  // in exactly one byte.
  for (const Damage d : {Damage{0, 'X'}, Damage{3, 'Z'}, Damage{8, 65}, Damage{40, 0}, Damage{15, 0}}) {
    std::vector<uint8_t> bad = good;
    bad[d.at] = d.value;
    EXPECT_NE(CheckProgram(bad, info), "") << d.at;
  }
  std::vector<uint8_t> clockChanged = good;
  clockChanged[kClockByteOffset] = 7;  // the clock byte is outside the checks
  EXPECT_EQ(CheckProgram(clockChanged, info), "");
  // An image cut down to its first 10 bytes is also rejected.
  EXPECT_NE(CheckProgram(std::vector<uint8_t>(good.begin(), good.begin() + 10), info), "");
}

TEST(KvsimFaultPlan, Parsing) {
  const char* good[] = {"crc-write=2", "crc-read", "write-fail=1", "erase-fail=3", "not-blank=1:00FE00101234",
                        "no-status=erase", "busy=blank:2", "boot-reply=1:05", "short-read=1:100",
                        "nul=connect:1:3", "reset=write", "noise=4", "ae-fail=1", "no-status=exec",
                        "unplug-after-frame=7", "unplug-after-ms=0", "unplug-after-ms=250:erase",
                        "unplug-after-ms=10:write:3", "unplug-after-ms=5:exec"};
  // Counts start at 1, so crc-write=0 and unplug-after-frame=0 are refused. unplug-after-ms
  // accepts 0 but not 3600001, and a fault with too many colon fields is refused.
  const char* bad[] = {"crc-write=0", "crc-write=x", "bogus=1", "not-blank=1:00FE", "no-status=sing",
                       "busy", "busy=exec", "reset=autoerase", "boot-reply=1", "boot-reply=1:1FF", "short-read=1:515", "nul=read:1:2:3",
                       "unplug-after-frame", "unplug-after-frame=0", "unplug-after-frame=1:2",
                       "unplug-after-ms", "unplug-after-ms=x", "unplug-after-ms=5:sing",
                       "unplug-after-ms=5:erase:0", "unplug-after-ms=5:erase:1:2", "unplug-after-ms=3600001"};
  for (const char* text : good) {
    // Each text gets a fresh plan, so no entry's result depends on an earlier one.
    FaultPlan plan;
    EXPECT_EQ(plan.Add(text), "") << text;
  }
  for (const char* text : bad) {
    FaultPlan plan;
    EXPECT_NE(plan.Add(text), "") << text;
  }
}

TEST(KvsimFaultPlan, FiresOnceAtTheNthOccurrence) {
  FaultPlan plan;
  ASSERT_EQ(plan.Add("crc-write=2"), "");
  // Only one write has been counted, so the fault set for the second write does not fire yet.
  plan.Count(Operation::kWrite);
  EXPECT_EQ(plan.Fires(FaultType::kCrcWrite, Operation::kWrite), nullptr);
  // Now two writes are counted. A query for the wrong operation gets nullptr, the matching query
  // gets the fault, and a repeat gets nullptr because the fault fires only once.
  plan.Count(Operation::kWrite);
  EXPECT_EQ(plan.Fires(FaultType::kCrcWrite, Operation::kRead), nullptr);
  EXPECT_NE(plan.Fires(FaultType::kCrcWrite, Operation::kWrite), nullptr);
  EXPECT_EQ(plan.Fires(FaultType::kCrcWrite, Operation::kWrite), nullptr);
}

TEST(KvsimLineModel, RatesAndGarbage) {
  EXPECT_TRUE(RatesMatch(9600, 9600));
  // 9800 is about 2.1% above 9600 and still matches. 4430 is about 7.7% below 4800 and does not. A
  // rate of 0 matches nothing tried.
  EXPECT_TRUE(RatesMatch(9800, 9600));
  EXPECT_FALSE(RatesMatch(9600, 19200));
  EXPECT_FALSE(RatesMatch(4430, 4800));
  EXPECT_FALSE(RatesMatch(0, 9600));
  // The loop covers all 256 values, so Mangle changes every possible byte.
  for (int b = 0; b < 256; ++b) EXPECT_NE(Mangle(static_cast<uint8_t>(b)), b);
  // 96 bytes in 100 ms at 9600 baud is 960 line bits, which is 10 bits per byte. One byte
  // therefore takes about 1.0417 ms.
  EXPECT_DOUBLE_EQ(LineTimeMs(9600, 96), 100.0);
}

TEST(KvsimOptions, VersionAloneIsEnoughAndNamesThePackage) {
  Options o;
  // --version succeeds alone even though the options that --link x shows to be required are
  // absent.
  EXPECT_EQ(ParseOptions({"--version"}, o), "");
  EXPECT_TRUE(o.version);
  EXPECT_FALSE(o.help);
  const std::string text = VersionText();
  EXPECT_EQ(text.rfind("kvsim (kvflash) ", 0), 0u) << text;
  // The only newline is the last character, so the version text is a single line.
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
  EXPECT_GT(text.size(), std::string("kvsim (kvflash) \n").size());
  EXPECT_NE(HelpText().find("--version"), std::string::npos);
}

TEST(KvsimOptions, RequiredUnknownAndHelp) {
  Options o;
  // --link without the other required options is refused.
  EXPECT_NE(ParseOptions({"--link", "x"}, o), "");
  Options p;
  EXPECT_NE(ParseOptions({"--dialect", "kv42"}, p), "");
  Options q;
  EXPECT_EQ(ParseOptions({"--link", "l", "--chipdef", "c", "--chip", "n", "--clock", "8", "--flash-image", "f",
                          "--dialect", "kv41-604", "--fault", "crc-read=1", "--pace", "--erase-ms", "5"},
                         q),
            "");
  // The dialect name kv41-604 selects Dialect::kKv41Old.
  EXPECT_EQ(q.dialect, Dialect::kKv41Old);
  EXPECT_EQ(q.faults.size(), 1u);
  EXPECT_EQ(q.eraseMs, 5);
  EXPECT_EQ(q.deliveryUs, 1000u);  // reply bytes grouped as by a UART's receive FIFO
  // This list ends with --delivery-us, so each value pushed by withDelivery becomes that option's
  // argument.
  const std::vector<std::string> required{"--link", "l", "--chipdef", "c", "--chip", "n", "--clock", "8",
                                         "--flash-image", "f", "--delivery-us"};
  auto withDelivery = [&](const std::string& value) {
    std::vector<std::string> args = required;
    args.push_back(value);
    return args;
  };
  Options d;
  EXPECT_EQ(ParseOptions(withDelivery("0"), d), "");
  EXPECT_EQ(d.deliveryUs, 0u);
  // The accepted range includes 0 and excludes -1 and 1000001. Text that is not a number is
  // refused.
  for (const char* bad : {"-1", "1000001", "x"}) {
    Options e;
    EXPECT_NE(ParseOptions(withDelivery(bad), e), "") << bad;
  }
  Options r;
  // A negative --erase-ms is refused.
  EXPECT_NE(ParseOptions({"--link", "l", "--chipdef", "c", "--chip", "n", "--clock", "8", "--flash-image", "f",
                          "--erase-ms", "-3"},
                         r),
            "");
  const std::string help = HelpText();
  // Every option, signal name and fault keyword must appear somewhere in the help text.
  for (const char* word : {"--link", "--chipdef", "--chip", "--clock", "--dialect", "--flash-image", "--event-log",
                           "--fault", "--pace", "--erase-ms", "--control-file", "SIGUSR1", "SIGUSR2", "crc-write",
                           "crc-read", "write-fail", "erase-fail", "not-blank", "no-status", "busy=", "boot-reply",
                           "short-read", "nul=", "reset=", "noise", "ae-fail", "unplug-after-frame=", "unplug-after-ms=",
                           "TCGETS2", "offset", "--byte-writes", "--delivery-us"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
}

TEST(KvsimBoard, PacedRepliesTakeTheirLineTime) {
  ChipConfig chip;
  ASSERT_EQ(LoadChipConfig(ChipDef(), "OS3F10", chip), "");
  BoardSettings s;
  s.chip = chip;
  s.clockIndex = 1;  // 9600 baud boot ROM
  s.pace = true;
  FlashMemory flash(chip.areas);
  FaultPlan faults;
  EventLog log;
  Board board(s, flash, faults, log);
  const uint8_t sync[] = {0x18, 0x18};
  // Both sync bytes are written at 0 ms, so the board sees them finish arriving at 1 and 2 byte
  // times, about 1.04 and 2.08 ms.
  board.Receive(sync, 2, 9600, 0.0);
  // At 0.5 ms not even the first byte has fully arrived.
  board.Process(0.5);
  TxChunk chunk;
  EXPECT_FALSE(board.TakeOutput(0.5, chunk));  // the first 0x18 is still on the line
  EXPECT_DOUBLE_EQ(board.NextDueMs(), LineTimeMs(9600, 1));
  board.Process(LineTimeMs(9600, 1));
  EXPECT_DOUBLE_EQ(board.NextOutputMs(), LineTimeMs(9600, 2));  // the answer takes its own time
  board.Process(LineTimeMs(9600, 2));
  // A chunk is handed out once nowMs reaches its dueMs, equality included.
  ASSERT_TRUE(board.TakeOutput(LineTimeMs(9600, 2), chunk));
  EXPECT_EQ(chunk.bytes, std::vector<uint8_t>{0x11});
  EXPECT_EQ(chunk.baud, 9600u);
  // The second answer queues behind the first.
  ASSERT_TRUE(board.TakeOutput(LineTimeMs(9600, 3), chunk));
  EXPECT_DOUBLE_EQ(chunk.dueMs, LineTimeMs(9600, 3));
}

// A paced OS3F10 board at 9600 baud (clock index 1), in the dialect given.
BoardSettings PacedSettings(Dialect dialect) {
  BoardSettings settings;
  // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void. A
  // failed load still fails the test.
  EXPECT_EQ(LoadChipConfig(ChipDef(), "OS3F10", settings.chip), "");
  settings.clockIndex = 1;
  settings.dialect = dialect;
  settings.pace = true;
  return settings;
}

struct PacedBoard {
  // Members are built in declaration order. settings is filled first, then flash reads its areas,
  // and board takes the other four members last; reordering them would use them before they exist.
  explicit PacedBoard(Dialect dialect) : settings(PacedSettings(dialect)) {}
  BoardSettings settings;
  FlashMemory flash{settings.chip.areas};
  FaultPlan faults;
  EventLog log;
  Board board{settings, flash, faults, log};
};

// About 1.0417 ms per byte, from LineTimeMs's 10 bits per byte at 9600 baud.
double Byte9600(uint64_t count) { return LineTimeMs(9600, count); }

// Everything the board hands out up to nowMs.
std::vector<uint8_t> TakeAll(Board& board, double nowMs) {
  // Chunks come out in due order until none is due by nowMs, and their bytes are joined into one
  // vector.
  std::vector<uint8_t> sent;
  TxChunk chunk;
  while (board.TakeOutput(nowMs, chunk)) sent.insert(sent.end(), chunk.bytes.begin(), chunk.bytes.end());
  return sent;
}

TEST(KvsimBoard, UnpluggedAtAFrameBeforeAnsweringIt) {
  BoardSettings settings = PacedSettings(Dialect::kBoot);
  // With pacing off, a reply is due at once, so TakeAll at the same moment already finds it.
  settings.pace = false;
  FlashMemory flash(settings.chip.areas);
  FaultPlan faults;
  ASSERT_EQ(faults.Add("unplug-after-frame=2"), "");
  EventLog log;
  Board board(settings, flash, faults, log);
  const uint8_t sync[] = {0x18};
  board.Receive(sync, 1, 9600, 0.0);
  board.Process(0.0);
  EXPECT_EQ(TakeAll(board, 0.0), std::vector<uint8_t>{0x11});
  EXPECT_FALSE(board.Unplugged());
  // The second frame triggers unplug-after-frame=2 before the board answers it.
  board.Receive(sync, 1, 9600, 1.0);
  board.Process(1.0);
  EXPECT_TRUE(board.Unplugged());
  EXPECT_TRUE(TakeAll(board, 100.0).empty());
  // Once unplugged, the board ignores further input and has nothing left to send.
  board.Receive(sync, 1, 9600, 2.0);
  board.Process(2.0);
  EXPECT_TRUE(TakeAll(board, 100.0).empty());
  EXPECT_EQ(board.NextDueMs(), std::numeric_limits<double>::infinity());
}

// Paced: the unplug comes 3 ms after the first sync has arrived. The answer to it is
// through the line before that; the answer to a second sync would not be.
TEST(KvsimBoard, UnpluggedAfterMillisecondsHandsOutOnlyWhatIsThroughTheLine) {
  PacedBoard p(Dialect::kBoot);
  ASSERT_EQ(p.faults.Add("unplug-after-ms=3"), "");
  const uint8_t sync[] = {0x18};
  p.board.Receive(sync, 1, 9600, 0.0);
  p.board.Process(Byte9600(1));
  // The first sync arrives at about 1.04 ms, so the unplug falls at about 4.04 ms. Its answer is
  // due at about 2.08 ms and goes out before the unplug.
  const double unplugAt = Byte9600(1) + 3.0;
  // Written at about 2.5 ms, this sync arrives at about 3.54 ms, and its answer would be due at
  // about 4.58 ms, after the unplug.
  p.board.Receive(sync, 1, 9600, unplugAt - Byte9600(1) - 0.5);  // answered after unplugAt
  p.board.Process(unplugAt - 0.1);
  EXPECT_FALSE(p.board.Unplugged());
  // The unplug is the board's earliest pending event, ahead of the second answer's due time.
  EXPECT_DOUBLE_EQ(p.board.NextDueMs(), unplugAt);
  p.board.Process(unplugAt + 10.0);
  EXPECT_TRUE(p.board.Unplugged());
  EXPECT_EQ(TakeAll(p.board, unplugAt + 10.0), std::vector<uint8_t>{0x11});
}

TEST(KvsimBoard, RepliesAreTimedFromTheArrivalNotFromALateCaller) {
  PacedBoard p(Dialect::kBoot);
  const uint8_t sync[] = {0x18};
  p.board.Receive(sync, 1, 9600, 0.0);
  p.board.Process(50.0);  // woken 49 ms late
  TxChunk chunk;
  // A caller arriving late at 50 ms still gets the chunk stamped with its own earlier due time.
  ASSERT_TRUE(p.board.TakeOutput(50.0, chunk));
  EXPECT_EQ(chunk.bytes, std::vector<uint8_t>{0x11});
  EXPECT_DOUBLE_EQ(chunk.dueMs, Byte9600(2));  // arrived after one byte time, answered in the next
}

TEST(KvsimBoard, WaitsForTheByteThatCompletesAFrameNotForEveryByte) {
  PacedBoard p(Dialect::kBoot);
  const uint8_t sync[] = {0x18};
  p.board.Receive(sync, 1, 9600, 0.0);
  p.board.Process(5.0);
  // A load frame of 4 bytes: header (5 bytes), data, sum; 10 bytes written at once.
  const uint8_t frame[] = {0x00, 0x04, 0x00, 0x00, 0x04, 1, 2, 3, 4, 0x12};
  p.board.Receive(frame, sizeof frame, 9600, 5.0);
  p.board.Process(5.0);
  // The first byte says what frame it is, the fifth how long it is; then the whole frame.
  for (uint64_t bytes : {1, 5, 10}) {
    // Each wake-up is measured from 5.0 ms, when the ten bytes were written: after 1 byte time,
    // then 5, then 10.
    EXPECT_DOUBLE_EQ(p.board.NextDueMs(), 5.0 + Byte9600(bytes)) << bytes;
    p.board.Process(p.board.NextDueMs());
  }
  // Bytes written while the line is still busy queue behind the ones before.
  const uint8_t more[] = {0x18};
  // Written at 6.0 ms, while the frame occupies the line until 5 + 10 byte times (about 15.42 ms).
  // The byte therefore arrives at 5 + 11 byte times and is answered at 5 + 12.
  p.board.Receive(more, 1, 9600, 6.0);
  p.board.Process(5.0 + Byte9600(11));
  TxChunk chunk;
  std::vector<uint8_t> sent;
  double lastDue = 0;
  while (p.board.TakeOutput(100.0, chunk)) {
    sent.insert(sent.end(), chunk.bytes.begin(), chunk.bytes.end());
    lastDue = chunk.dueMs;
  }
  // The replies come out in arrival order: the first sync, the load frame, then the second sync.
  EXPECT_EQ(sent, (std::vector<uint8_t>{0x11, 0x01, 0x11}));
  EXPECT_DOUBLE_EQ(lastDue, 5.0 + Byte9600(12));
}

TEST(KvsimBoard, LongRunsKeepExactByteTimes) {
  PacedBoard p(Dialect::kKv41);
  // 1000 'V' written at once: every 'F' answer follows the 'V' before it, back to back.
  const std::vector<uint8_t> v(1000, 'V');
  p.board.Receive(v.data(), v.size(), 9600, 0.0);
  // Processing at 1000 byte times settles every answer, including the last one, which falls due
  // one byte time later.
  p.board.Process(Byte9600(1000));
  TxChunk chunk;
  size_t count = 0;
  double lastDue = 0;
  while (p.board.TakeOutput(1e9, chunk)) {
    count += chunk.bytes.size();
    lastDue = chunk.dueMs;
  }
  EXPECT_EQ(count, 1000u);
  // EXPECT_DOUBLE_EQ allows only a few units in the last place. The last due time must equal
  // LineTimeMs(9600, 1001) itself, not a sum of a thousand rounded byte times.
  EXPECT_DOUBLE_EQ(lastDue, Byte9600(1001));
}

TEST(KvsimBoard, DeliveryGroupsBackToBackBytesAndEndsAtAPause) {
  PacedBoard p(Dialect::kKv41);
  const uint8_t three[] = {'V', 'V', 'V'};
  p.board.Receive(three, 3, 9600, 0.0);
  p.board.Process(Byte9600(3));
  const uint8_t late[] = {'V'};
  p.board.Receive(late, 1, 9600, 20.0);  // after a pause
  p.board.Process(20.0 + Byte9600(1));
  // The 'F' answers are due at 2, 3 and 4 byte times, and the late one at 20 ms + 2.
  struct Case {
    double granuleMs;
    double expected;
  };
  const Case cases[] = {
      {0.0, Byte9600(2)}, {Byte9600(1) * 1.2, Byte9600(3)}, {Byte9600(2), Byte9600(4)}, {1000.0, Byte9600(4)}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(p.board.NextDeliveryMs(c.granuleMs), c.expected) << c.granuleMs;
    EXPECT_FALSE(p.board.DeliveryEndsOutput(c.granuleMs)) << "the late answer is still to come";
  }
  TxChunk chunk;
  while (p.board.TakeOutput(Byte9600(4), chunk)) {
  }
  // With the first three taken, only the late answer is left. Delivering it ends the output.
  EXPECT_DOUBLE_EQ(p.board.NextDeliveryMs(1000.0), 20.0 + Byte9600(2));
  EXPECT_TRUE(p.board.DeliveryEndsOutput(1000.0));
  while (p.board.TakeOutput(1e9, chunk)) {
  }
  // With nothing pending, no delivery time remains, and there is no output left to end.
  EXPECT_EQ(p.board.NextDeliveryMs(1000.0), std::numeric_limits<double>::infinity());
  EXPECT_FALSE(p.board.DeliveryEndsOutput(1000.0));
}

TEST(KvsimFlash, SaveChangesWritesTheChangedBytesInPlace) {
  TempDir dir;
  const std::string path = dir.File("f.bin");
  FlashMemory flash({{0x1000, 0x1FFF}});
  // A full Save first leaves nothing marked as changed.
  ASSERT_TRUE(flash.Save(path));
  EXPECT_FALSE(flash.HasChanges());
  const uint8_t data[3] = {0x12, 0x34, 0x56};
  ASSERT_TRUE(flash.Program(0x1800, data, 3));
  ASSERT_TRUE(flash.Program(0x1100, data, 1));
  EXPECT_TRUE(flash.HasChanges());
  ASSERT_TRUE(flash.SaveChanges(path));
  EXPECT_FALSE(flash.HasChanges());
  FlashMemory reread({{0x1000, 0x1FFF}});
  ASSERT_TRUE(reread.Load(path));
  EXPECT_EQ(reread.Bytes(), flash.Bytes());
  // Programming what is already there changes nothing.
  ASSERT_TRUE(flash.Program(0x1800, data, 3));
  EXPECT_FALSE(flash.HasChanges());
  ASSERT_TRUE(flash.EraseFrom(0x1000));
  EXPECT_TRUE(flash.HasChanges());
  // A missing file, or one of another size, is written whole.
  for (const std::string& content : {std::string(), std::string("short")}) {
    std::filesystem::remove(path);
    // For the empty content no file is created. The other content leaves a 5-byte file where the
    // image is 0x1000 bytes.
    if (!content.empty()) std::ofstream(path, std::ios::binary) << content;
    const uint8_t one[1] = {0x00};
    // Each round makes one change for SaveChanges to write, then erases again so the next round
    // starts blank.
    ASSERT_TRUE(flash.Program(0x1FFF, one, 1));
    ASSERT_TRUE(flash.SaveChanges(path));
    ASSERT_TRUE(reread.Load(path));
    EXPECT_EQ(reread.Bytes(), flash.Bytes());
    ASSERT_TRUE(flash.EraseFrom(0x1000));
  }
}

// An erase that stops part way (across the gap between two areas) reaches the file in place:
// the erased bytes blank, the bytes past the stop and in the gap as they were.
TEST(KvsimFlash, InterruptedEraseAcrossAreasIsSavedInPlace) {
  TempDir dir;
  const std::string path = dir.File("f.bin");
  FlashMemory flash({{0x1000, 0x1FFF}, {0x3000, 0x3FFF}});
  ASSERT_TRUE(flash.Save(path));
  const uint8_t data[2] = {0x00, 0x00};
  // Zero pairs sit at both ends of each area and at 0x3100, so the partial erase below hits some
  // of them and misses others.
  for (uint32_t at : {0x1000u, 0x1FFEu, 0x3000u, 0x3100u, 0x3FFEu}) ASSERT_TRUE(flash.Program(at, data, 2));
  ASSERT_TRUE(flash.SaveChanges(path));
  // 0x1F00..0x1FFF and 0x3000..0x30FF: 0x200 area bytes.
  ASSERT_TRUE(flash.EraseFrom(0x1F00, 0x200));
  EXPECT_EQ(flash.FirstNotBlank(0x1001), std::optional<uint32_t>(0x1001));
  // The erase took out the pairs at 0x1FFE and 0x3000. The pair at 0x1000 survives before the
  // stop, and 0x3100 lies past it.
  EXPECT_EQ(flash.FirstNotBlank(0x1002), std::optional<uint32_t>(0x3100));
  ASSERT_TRUE(flash.SaveChanges(path));
  FlashMemory reread({{0x1000, 0x1FFF}, {0x3000, 0x3FFF}});
  ASSERT_TRUE(reread.Load(path));
  EXPECT_EQ(reread.Bytes(), flash.Bytes());
  ASSERT_TRUE(flash.EraseFrom(0x1000));
  EXPECT_EQ(flash.FirstNotBlank(0x1000), std::nullopt);
  ASSERT_TRUE(flash.SaveChanges(path));
  ASSERT_TRUE(reread.Load(path));
  // The whole file, gap included, reads back as 0xFF over all 0x3000 bytes.
  EXPECT_EQ(reread.Bytes(), std::vector<uint8_t>(flash.Size(), 0xFF));
}

// Boards started side by side in one directory never share a temporary name: a file that
// merely has the name "<image>.tmp" belongs to someone else and is left alone, and nothing
// but the image is left behind.
TEST(KvsimFlash, SaveLeavesOtherFilesBesideTheImageAlone) {
  TempDir dir;
  const std::string path = dir.File("f.bin");
  const std::string bystander = path + ".tmp";
  // The temporary ofstream closes at the end of the statement, so the file exists with its content
  // before Save runs.
  std::ofstream(bystander, std::ios::binary) << "not kvsim's";
  FlashMemory flash({{0x1000, 0x11FF}});
  const uint8_t data[2] = {0xA5, 0x5A};
  ASSERT_TRUE(flash.Program(0x1000, data, 2));
  ASSERT_TRUE(flash.Save(path));
  FlashMemory reread({{0x1000, 0x11FF}});
  ASSERT_TRUE(reread.Load(path));
  EXPECT_EQ(reread.Bytes(), flash.Bytes());
  std::ifstream in(bystander, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "not kvsim's");
  size_t entries = 0;
  // Exactly two entries, the image and the other file, means Save left no temporary file of its
  // own behind.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.File(""))) ++entries;
  EXPECT_EQ(entries, 2u);
}

}  // namespace
}  // namespace kvsim
