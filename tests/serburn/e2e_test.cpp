// The real serburn binary against kvsim over a pseudo-terminal. A pseudo-terminal has no
// modem lines, so the runs use /t and the board starts in boot mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "tests/support/elf_file.h"
#include "tests/support/scoped_env.h"

namespace serburn {
namespace {

using kvsim_harness::KvsimProcess;
using testing::Chip;
using testing::EndToEnd;
using testing::kKV40;
using testing::kKV41New;
using testing::kKV41Old;
using testing::ProcessResult;
using testing::ReadFile;
using testing::TempDir;

// Every run's output begins with this banner; the usage and reset tests below expect it to be all
// of the output, or all of it up to the first run message.
const std::string kBanner = "\nInSystem Serial Programmer KV4X.     v3.00(w32)";

class Dialects : public EndToEnd, public ::testing::WithParamInterface<Chip> {};

// Runs /p, /v and /r in one run. The read-back overwrites the data file, so the file and the flash
// area must match afterwards. Count() of 1 shows that no temporary file is left beside image.bin.
TEST_P(Dialects, ProgramVerifyReadLeavesFlashAndFileEqual) {
  const Chip& chip = GetParam();
  ASSERT_TRUE(StartBoard(chip));
  const std::string image = SampleImage(chip);
  const std::string file = work.Write("image.bin", image);
  const ProcessResult r = Run(chip, {"/t", "/p", "/v", "/r", "/b", file});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  ExpectAreaHolds(chip, image);
  EXPECT_EQ(ReadFile(file), Area(chip));
  EXPECT_NE(r.out.find("\nWait RESET MCU.\nDownloading "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nRead   : rrrrrrrrrrrrrrrr|"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - 3), " Ok");
  EXPECT_EQ(work.Count(), 1u);
}

// The flash starts filled with 0x00 so that the erase has something to clear. With no command
// switch, serburn announces the default mode and runs /e, /c and /p in that order.
TEST_P(Dialects, DefaultModeErasesChecksAndPrograms) {
  const Chip& chip = GetParam();
  ASSERT_TRUE(StartBoard(chip, {}, std::string(chip.end - chip.start + 1, '\x00')));
  const std::string image = SampleImage(chip);
  const ProcessResult r = Run(chip, {"/t", "/b", work.Write("image.bin", image)});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  // For example, "kv40k358.bin" gives "kv40k358" plus ".bin".
  const std::string moduleName = std::string(chip.image).substr(0, 8) + ".bin";
  std::string marks;
  for (size_t i = 0; i < image.size() / 512; ++i) marks += 'p';
  const std::string expected = kBanner + "\nDefault mode, commands: /e /c /p\nWait RESET MCU.\nDownloading " +
                               std::string(chip.name).substr(0, 4) + " " + moduleName + " for parameter /" +
                               chip.name + " :  Ok\nErase  : . Ok\nCheck  :  Ok\nProgram: ";
  // Only the prefix up to "Program: " is compared, because the program marks that follow depend on
  // the image's size.
  EXPECT_EQ(r.out.substr(0, expected.size()), expected) << r.out;
  EXPECT_EQ(Area(chip).substr(0, image.size()), image);
}

// With /n, each message line carries a "--- INFO  " tag, but the banner does not. The whole output
// is compared, so no other line may appear.
TEST_P(Dialects, TaggedOutput) {
  const Chip& chip = GetParam();
  ASSERT_TRUE(StartBoard(chip));
  const ProcessResult r = Run(chip, {"/t", "/n", "/c"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out, kBanner + "\n--- INFO  Wait RESET MCU.\n--- INFO  Downloading " + std::string(chip.name).substr(0, 4) +
                       " " + std::string(chip.image).substr(0, 8) + ".bin for parameter /" + chip.name +
                       " :  Ok\n--- INFO  Check  :  Ok");
}

INSTANTIATE_TEST_SUITE_P(All, Dialects, ::testing::Values(kKV40, kKV41Old, kKV41New),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(EndToEnd, KV40WithDownloadOption) {
  // KV40K120 shares the KV40 dialect and the sample image, but its range ends at 0xFFFF. Its Area
  // is therefore 0xC000 bytes, which is exactly what the read-back writes into the file.
  const Chip chip{"KV40K120", "kv40", "16", 0x4000, 0xFFFF, "kv40k358.bin"};
  ASSERT_TRUE(StartBoard(chip));
  const std::string image = SampleImage(chip);
  const std::string file = work.Write("image.bin", image);
  const ProcessResult r = Run(chip, {"/t", "/p", "/v", "/r", "/b", file});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(Area(chip).substr(0, image.size()), image);
  EXPECT_EQ(ReadFile(file), Area(chip));
}

TEST_F(EndToEnd, EraseAlone) {
  // Every byte starts as 0x12, so any byte the erase missed would not show 0xFF.
  ASSERT_TRUE(StartBoard(kKV40, {}, std::string(kKV40.end - kKV40.start + 1, '\x12')));
  const ProcessResult r = Run(kKV40, {"/t", "/e"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(Area(kKV40), std::string(kKV40.end - kKV40.start + 1, '\xFF'));
}

TEST_F(EndToEnd, AutoEraseBeforeProgramming) {
  ASSERT_TRUE(StartBoard(kKV41New, {}, std::string(kKV41New.end - kKV41New.start + 1, '\x00')));
  const std::string image = SampleImage(kKV41New);
  // /u asks for the auto-erase module, which SetUp copied into the program directory's ovl/41.
  const ProcessResult r = Run(kKV41New, {"/t", "/u", "/p", "/v", "/b", work.Write("image.bin", image)});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("\nDownloading KV41 ae_flash.725 for parameter /KV41K725 :  Ok\nAutoErase    : ."),
            std::string::npos)
      << r.out;
  // The auto-erase replaces the ordinary erase step, so no "Erase  :" line may appear.
  EXPECT_EQ(r.out.find("Erase  :"), std::string::npos);
  ExpectAreaHolds(kKV41New, image);
}

TEST_F(EndToEnd, MhxInput) {
  ASSERT_TRUE(StartBoard(kKV40));
  // The .mhx sample describes the same bytes as the .bin sample, so the flash is checked against
  // the binary.
  const std::string mhx = work.Write("image.mhx", ReadFile(kvsim_harness::SourceDataDir() + "/hex/kv40k358.mhx"));
  const ProcessResult r = Run(kKV40, {"/t", "/p", "/v", "/b", mhx});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::string image = SampleImage(kKV40);
  EXPECT_EQ(Area(kKV40).substr(0, image.size()), image);
  EXPECT_EQ(work.Count(), 1u);  // no temporary file left
}

// Blocks that are blank in the file are read and compared unless this run erased the flash:
// stale data there fails the verify instead of passing as "Ok".
TEST_F(EndToEnd, VerifyFindsStaleDataWhereTheFileIsBlank) {
  // The image is four 512-byte blocks, and block 2 is all 0xFF. The stale byte sits at offset
  // 2*512+17 = 1041 = 0x411, so the board reports address 0x100000+0x411 = 0x100411.
  std::string image = SampleImage(kKV41New).substr(0, 4 * 512);
  image.replace(2 * 512, 512, std::string(512, '\xFF'));
  std::string flash(kKV41New.end - kKV41New.start + 1, '\xFF');
  flash.replace(0, image.size(), image);
  flash[2 * 512 + 17] = 0x3C;  // left over from an earlier program
  ASSERT_TRUE(StartBoard(kKV41New, {}, flash));
  const std::string file = work.Write("image.bin", image);
  ProcessResult r = Run(kKV41New, {"/t", "/v", "/b", file});
  // Blocks 0 and 1 verify and print "vv", and block 2 fails. Exit code 5 is the RAM-execute error
  // class used throughout ExitCodes.
  EXPECT_EQ(r.exitCode, 5) << r.out;
  EXPECT_NE(r.out.find("\nVerify : vv\nRAM-execute operations error: Verify FAIL. Address=0x100411: readed=0x3c, "
                       "must be=0xff \n"),
            std::string::npos)
      << r.out;
  // Erased in the same run, the blank block is known and skipped.
  ASSERT_TRUE(board.ResetIntoBoot());
  r = Run(kKV41New, {"/t", "/e", "/p", "/v", "/b", file});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  // Here the skipped blank block shows as '.' between the verified blocks.
  EXPECT_NE(r.out.find("\nVerify : vv.v Ok"), std::string::npos) << r.out;
  EXPECT_EQ(Area(kKV41New).substr(0, image.size()), image);
}

// A read into a .mhx name writes S2 records of the whole range, which program back.
TEST_F(EndToEnd, ReadOutIntoMhxWritesS2Records) {
  // The whole area is set, including the 0xFF tail after the image, because the read-out covers
  // the full range.
  std::string flash(kKV40.end - kKV40.start + 1, '\xFF');
  const std::string image = SampleImage(kKV40);
  flash.replace(0, image.size(), image);
  ASSERT_TRUE(StartBoard(kKV40, {}, flash));
  const std::string mhx = work.File("out.mhx");
  ProcessResult r = Run(kKV40, {"/t", "/r", "/b", mhx});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::string text = ReadFile(mhx);
  EXPECT_EQ(text.substr(0, 11), "S0030000FC\n");
  EXPECT_EQ(text.substr(text.size() - 13), "S804000000FB\n");
#ifdef SREC_CAT
  const std::string bin = work.File("out.bin");
  // The records carry flash addresses from 0x4000, so an offset of -0x4000 makes the binary start
  // at the area's first byte.
  const std::string cmd = std::string(SREC_CAT) + " " + mhx + " -offset -0x4000 -o " + bin + " -binary";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(ReadFile(bin), flash);
  std::filesystem::remove(bin);
#endif
  // The read-out programs a blank board back to the same flash.
  board.Stop();
  ASSERT_TRUE(StartBoard(kKV40));
  r = Run(kKV40, {"/t", "/e", "/p", "/v", "/b", mhx});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(Area(kKV40), flash);
  // Only out.mhx remains: out.bin was removed, and no temporary file may be left over.
  EXPECT_EQ(work.Count(), 1u);
}

// Ctrl-C or kill while a read-out is being written leaves the old file and no temporary one.
TEST_F(EndToEnd, InterruptedReadOutKeepsTheOldFile) {
  // The fault makes kvsim never finish the third read frame, so serburn stays blocked in the
  // middle of writing the read-out.
  ASSERT_TRUE(StartBoard(kKV41New, {"no-status=read:3"}));
  const std::string old = work.Write("out.bin", "an earlier read-out");
  const std::vector<std::string> args = {"/L" + board.LinkPath(), "/KV41K725", "/t", "/r", "/b", old};
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // This is the child. stdin and stdout go to /dev/null, and setsid puts serburn in a new session
  // away from the test's terminal. The SIGINT comes only from the kill below.
  if (child == 0) {
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDIN_FILENO);
    dup2(devNull, STDOUT_FILENO);
    setsid();
    std::vector<char*> argv = {const_cast<char*>(serburn.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(serburn.c_str(), argv.data());
    // execv returns only on failure. _exit leaves without running the test process's exit handlers
    // in the child.
    _exit(127);
  }
  // The third read frame never ends: serburn waits there with its temporary file open.
  ASSERT_TRUE(board.WaitForEvents("fault", 1, 10000));
  // There are two files: the old out.bin and the temporary file serburn is filling.
  EXPECT_EQ(work.Count(), 2u);
  kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // serburn must end by the signal itself, not by an ordinary exit status.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  EXPECT_EQ(ReadFile(old), "an earlier read-out");
  // The temporary file is gone, and the old content was never replaced.
  EXPECT_EQ(work.Count(), 1u);
}

// A port that cannot be opened: the usual error line, then the device and the reason, as
// information lines that scripts reading the error line can ignore.
TEST_F(EndToEnd, PortErrorsSayWhichDeviceAndWhy) {
  // The device does not exist. With /n, the error line is tagged "*** ERROR" and the device line
  // "--- INFO".
  ProcessResult r = testing::RunProcess(serburn, {"/L/dev/ttyNOSUCH9", "/n", "/t", "/KV40K358"}, work.path());
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.out.find("\n*** ERROR COM-port error: unable to open COM\n--- INFO  device /dev/ttyNOSUCH9: No such file "
                       "or directory\n--- INFO  "),
            std::string::npos)
      << r.out;
  // A board that another programmer holds.
  ASSERT_TRUE(StartBoard(kKV40));
  const int held = open(board.LinkPath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(held, 0);
  // An exclusive lock taken without waiting plays the other programmer. serburn's open must then
  // fail, and it names the holder.
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  r = Run(kKV40, {"/t", "/c"});
  // The lock is released before the checks, so a failed assertion cannot leave the pty locked.
  close(held);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.out.find("\nCOM-port error: unable to open COM\ndevice " + board.LinkPath() + ": "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("held by "), std::string::npos) << r.out;
}

// On a terminal the run's last line is ended, so the shell prompt starts on a line of its
// own; redirected output keeps ending in " Ok".
TEST_F(EndToEnd, OutputOnATerminalEndsWithALineBreak) {
  ASSERT_TRUE(StartBoard(kKV40));
  int master = -1;
  // forkpty gives the child a pseudo-terminal as its controlling terminal and standard output, so
  // serburn sees a terminal. The parent reads everything through master.
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string link = "/L" + board.LinkPath();
    execl(serburn.c_str(), serburn.c_str(), link.c_str(), "/t", "/KV40K358", "/c", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  char buffer[256];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has gone
    seen.append(buffer, static_cast<size_t>(n));
  }
  close(master);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WEXITSTATUS is read without WIFEXITED; a child killed by a signal would not show as status 0
  // here.
  EXPECT_EQ(WEXITSTATUS(status), 0) << seen;
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ(seen.substr(seen.size() - 5), " Ok\r\n") << seen;  // the terminal shows \n as \r\n
  // A second run through RunProcess, whose output is not a terminal, must still end in " Ok" with
  // no line break.
  ASSERT_TRUE(board.ResetIntoBoot());
  const ProcessResult r = Run(kKV40, {"/t", "/c"});
  EXPECT_EQ(r.out.substr(r.out.size() - 3), " Ok");
}

#ifdef SREC_CAT
// Intel-Hex and S-record files are recognised by their content and programmed as the
// bytes they describe, not as their text.
TEST_F(EndToEnd, HexRecordFilesAreProgrammedAsTheirBytes) {
  const std::string image = SampleImage(kKV40);
  const std::string bin = work.Write("image.bin", image);
  for (const char* format : {"-intel", "-motorola"}) {
    ASSERT_TRUE(StartBoard(kKV40));
    const std::string hex = work.File("image.hex");
    // srec_cat places the binary at 0x4000, the KV40 start address, in the format chosen by this
    // pass of the loop.
    const std::string cmd = std::string(SREC_CAT) + " " + bin + " -binary -offset 0x4000 -o " + hex + " " + format;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const ProcessResult r = Run(kKV40, {"/t", "/e", "/p", "/v", "/b", hex});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // format[1] tells "-intel" from "-motorola" by its first letter after the dash.
    EXPECT_NE(r.out.find(std::string("\nData file: ") + (format[1] == 'i' ? "Intel-Hex" : "S-record") + " records\nWait"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(Area(kKV40).substr(0, image.size()), image) << format;
    // The board is stopped so that the next pass starts a fresh one and does not find the previous
    // pass's flash.
    board.Stop();
  }
}
#endif

TEST_F(EndToEnd, ElfExecutableIsProgrammedAtItsPhysicalAddresses) {
  ASSERT_TRUE(StartBoard(kKV40));
  const std::string image = SampleImage(kKV40);
  // A single loadable segment carries the sample image at physical address 0x4000.
  const std::string elf = work.Write(
      "fw.elf", elf_test::ElfFile({{PT_LOAD, 0x4000, std::vector<uint8_t>(image.begin(), image.end()), 0}}));
  const ProcessResult r = Run(kKV40, {"/t", "/e", "/p", "/v", "/b", elf});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("\nData file: ELF executable, 1 loadable segment(s)"), std::string::npos) << r.out;
  EXPECT_EQ(Area(kKV40).substr(0, image.size()), image);
}

TEST_F(EndToEnd, TextThatOnlyBeginsLikeRecordsIsBinaryWithAWarning) {
  ASSERT_TRUE(StartBoard(kKV40));
  // The first line looks like an Intel-Hex record but is not one. It is padded with 'x' to exactly
  // 512 bytes, one block, so the whole file is checked.
  std::string text = ":10000000 not really a record\n";
  text += std::string(512 - text.size(), 'x');
  const ProcessResult r = Run(kKV40, {"/t", "/e", "/p", "/b", work.Write("notes.hex", text)});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("\nWarning: data file begins like hex records but is not all records; it is programmed as "
                       "binary\n"),
            std::string::npos)
      << r.out;
  // The text is programmed byte for byte, as binary.
  EXPECT_EQ(Area(kKV40).substr(0, 512), text);
}

TEST_F(EndToEnd, RangeFromStartSwitch) {
  ASSERT_TRUE(StartBoard(kKV40));
  const std::string image(1024, '\x5A');
  // /s0x8000 moves the start of programming 0x4000 bytes into the KV40 area, which begins at
  // 0x4000.
  const ProcessResult r = Run(kKV40, {"/t", "/s0x8000", "/p", "/b", work.Write("i.bin", image)});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::string flash = Area(kKV40);
  EXPECT_EQ(flash.substr(0x8000 - kKV40.start, 1024), image);
  // Everything before the new start is left as kvsim's default flash content, 0xFF.
  EXPECT_EQ(flash.substr(0, 0x8000 - kKV40.start), std::string(0x8000 - kKV40.start, '\xFF'));
}

TEST_F(EndToEnd, ManualBaudLeavesTheModulesClockByte) {
  ASSERT_TRUE(StartBoard(kKV40));
  // With /i the clock byte of the module file stays as it is (0: the 4 MHz entry, whose
  // module rate is 9600), while the boot ROM listens at the fitted 16 MHz entry's rate.
  const ProcessResult r = Run(kKV40, {"/t", "/i19200:9600", "/c"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - 13), "\nCheck  :  Ok");
  // Waits until kvsim has logged that the module started, before reading the logged clock byte.
  ASSERT_TRUE(board.WaitForEvents("exec", 1));
  EXPECT_EQ(kvsim_harness::EventField(board.Events("exec").at(0), "clock_byte"), "0");
}

// One failing run: the switches, the kvsim faults, the expected exit code, and a message that must
// appear in the output.
struct ExitCase {
  const char* label;
  std::vector<std::string> args;
  std::vector<std::string> faults;
  int exitCode;
  // Some cases use a fragment that starts mid-line, because the text before it varies or is not
  // checked.
  const char* message;
};

class ExitCodes : public EndToEnd, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitCodes, ClassAndMessage) {
  ASSERT_TRUE(StartBoard(kKV40, GetParam().faults));
  std::vector<std::string> args = GetParam().args;
  for (std::string& a : args) {
    // "IMAGE" stands for the sample image's path, which is only known once the work directory
    // exists.
    if (a == "IMAGE") a = work.Write("image.bin", SampleImage(kKV40));
  }
  const ProcessResult r = Run(kKV40, args);
  EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.out;
  EXPECT_NE(r.out.find(GetParam().message), std::string::npos) << r.out;
  // A failed run's output ends with a line break, unlike the " Ok" endings of successful runs.
  EXPECT_EQ(r.out.back(), '\n');
  // At most the data file may remain, so no temporary file may be left.
  EXPECT_LE(work.Count(), 1u);
}

// The codes are 1 configuration, 2 COM port, 3 file, 4 boot ROM and 5 module; with /q each of
// these cases exits 1. A single fault of the same kind is survived in Recovers below; these cases
// use two or more.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExitCodes,
    ::testing::Values(
        ExitCase{"Config", {"/t", "/o20"}, {}, 1, "\nError in configuration: /oCLOCK option not found in CHIPDEF.ini\n"},
        ExitCase{"PinsOnPty", {"/c"}, {}, 2, "\nCOM-port error: unable to control state of DTR/RTS pins\n"},
        ExitCase{"PinsOnPtyQ", {"/c", "/q"}, {}, 1, "\nCOM-port error: unable to control state of DTR/RTS pins\n"},
        ExitCase{"File", {"/t", "/p", "/b", "missing.bin"}, {}, 3, "\nFile operations error: unable to open data file\n"},
        ExitCase{"FileQ", {"/t", "/q", "/p", "/b", "missing.bin"}, {}, 1, "unable to open data file\n"},
        ExitCase{"Birom", {"/t", "/c"}, {"boot-reply=2:15", "boot-reply=4:15", "boot-reply=6:15", "boot-reply=8:15",
                                        "boot-reply=10:15"},
                 4, " : :::::\nBIROM operations error: MCU not reply during executing 'DOWNLOAD' command\n"},
        ExitCase{"Module", {"/t", "/e"}, {"erase-fail=1"}, 5, "\nErase  : .\nRAM-execute operations error: COMMAND fails\n"},
        ExitCase{"ModuleQ", {"/t", "/q", "/e"}, {"erase-fail=1"}, 1, "RAM-execute operations error: COMMAND fails\n"},
        ExitCase{"CrcTwice", {"/t", "/p", "/b", "IMAGE"}, {"crc-write=1", "crc-write=2"}, 5,
                 "\nProgram: \nRAM-execute operations error: CRC error in transmit data block\n"},
        ExitCase{"ReadCrcTwice", {"/t", "/p", "/v", "/b", "IMAGE"}, {"crc-read=1", "crc-read=3"}, 5,
                 "\nVerify : v\nRAM-execute operations error: CRC error in received data block\n"},
        ExitCase{"WriteFailTwice", {"/t", "/p", "/b", "IMAGE"}, {"write-fail=1", "write-fail=2"}, 5,
                 "\nProgram: \nRAM-execute operations error: 'write block' fails\n"}),
    [](const auto& p) { return std::string(p.param.label); });

// A single fault, or two short frames, that serburn retries through and then finishes the run.
struct RecoverCase {
  const char* label;
  std::vector<std::string> faults;
};

class Recovers : public EndToEnd, public ::testing::WithParamInterface<RecoverCase> {};

TEST_P(Recovers, RetryOnceThenSuccess) {
  ASSERT_TRUE(StartBoard(kKV40, GetParam().faults));
  const std::string image = SampleImage(kKV40);
  const std::string file = work.Write("image.bin", image);
  const ProcessResult r = Run(kKV40, {"/t", "/p", "/v", "/b", file});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(Area(kKV40).substr(0, image.size()), image);
}

INSTANTIATE_TEST_SUITE_P(Cases, Recovers,
                         ::testing::Values(RecoverCase{"CrcWrite", {"crc-write=3"}},
                                           RecoverCase{"CrcRead", {"crc-read=2"}},
                                           RecoverCase{"ShortFrame", {"short-read=1"}},
                                           RecoverCase{"ShortFrameTwice", {"short-read=1", "short-read=2"}},
                                           RecoverCase{"WriteFail", {"write-fail=4"}},
                                           RecoverCase{"DownloadRetry", {"boot-reply=2:15"}}),
                         [](const auto& p) { return std::string(p.param.label); });

TEST_F(EndToEnd, ShortFrameThreeTimesFails) {
  ASSERT_TRUE(StartBoard(kKV40, {"short-read=1", "short-read=2", "short-read=3"}));
  // "out.bin" is relative, so it lands in the work directory, where RunProcess runs serburn.
  const ProcessResult r = Run(kKV40, {"/t", "/r", "/b", "out.bin"});
  EXPECT_EQ(r.exitCode, 5);
  // Three short frames in a row end the read before any block mark, where two are still survived
  // (ShortFrameTwice).
  EXPECT_NE(r.out.find("\nRead   : \nRAM-execute operations error: received data block has incorrect size\n"),
            std::string::npos)
      << r.out;
}

TEST_F(EndToEnd, VerifyDifference) {
  std::string flash(kKV40.end - kKV40.start + 1, '\xFF');
  const std::string image = SampleImage(kKV40);
  flash.replace(0, image.size(), image);
  // XOR with 0x0F flips the low four bits, so the byte differs from the image whatever its value.
  // Its address is 0x4000+0x234 = 0x4234.
  flash[0x234] = static_cast<char>(image[0x234] ^ 0x0F);
  ASSERT_TRUE(StartBoard(kKV40, {}, flash));
  const ProcessResult r = Run(kKV40, {"/t", "/v", "/b", work.Write("image.bin", image)});
  EXPECT_EQ(r.exitCode, 5);
  char expected[120];
  // The expected message is built with snprintf, because the two byte values come from the sample
  // image.
  std::snprintf(expected, sizeof expected,
                "\nVerify : v\nRAM-execute operations error: Verify FAIL. Address=0x004234: readed=0x%02x, must be=0x%02x \n",
                static_cast<unsigned char>(flash[0x234]), static_cast<unsigned char>(image[0x234]));
  EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
}

TEST_F(EndToEnd, UsageAndHelpStayOutOfStandardOutput) {
  ASSERT_TRUE(StartBoard(kKV40));
  // With no switches, or with /h, the exit code is 1 and the captured output holds only the
  // banner.
  ProcessResult r = testing::RunProcess(serburn, {}, work.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, kBanner);
  r = testing::RunProcess(serburn, {"/h"}, work.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, kBanner);
}

// The board registers in the runtime directory it inherits; serburn lists it from there.
TEST_F(EndToEnd, ListPortsShowsARunningSimulatedBoardAndWhetherItIsHeld) {
  TempDir runtime;
  // The variable is set before StartBoard, so kvsim registers in this directory, and the serburn
  // runs look there too.
  testing_support::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().c_str());
  ASSERT_TRUE(StartBoard(kKV40));
  const std::string line = board.LinkPath() + "  simulated KV40K358";
  ProcessResult r = testing::RunProcess(serburn, {"--list-ports"}, work.path());
  EXPECT_EQ(r.exitCode, 0);
  // An rfind at position 0 checks that the output starts with the banner and a line break.
  EXPECT_EQ(r.out.rfind(kBanner + "\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\n" + line + "\n"), std::string::npos) << r.out;

  // O_CLOEXEC keeps the descriptor from passing into the serburn child, so only this test process
  // holds the port.
  const int holder = open(board.LinkPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  r = testing::RunProcess(serburn, {"--list-ports"}, work.path());
  close(holder);
  EXPECT_NE(r.out.find("\n" + line + "  [in use]\n"), std::string::npos) << r.out;

  // Stop returns kvsim's exit status. Once the board is stopped, its entry must disappear from the
  // list.
  EXPECT_EQ(board.Stop(), 0);
  r = testing::RunProcess(serburn, {"--list-ports"}, work.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.find(board.LinkPath()), std::string::npos) << r.out;
}

TEST_F(EndToEnd, ResetOnlyOnAPtyNeedsNoPins) {
  ASSERT_TRUE(StartBoard(kKV40));
  // /g only produces the reset. With /t no control lines are driven, so a pty without modem lines
  // still succeeds.
  ProcessResult r = testing::RunProcess(serburn, {"/L" + board.LinkPath(), "/t", "/g"}, work.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, kBanner + "\nGeneration RESET impuls");
}

TEST_F(EndToEnd, ResetOnlyOnAPtyWithPinsFails) {
  ASSERT_TRUE(StartBoard(kKV40));
  ProcessResult r = testing::RunProcess(serburn, {"/L" + board.LinkPath(), "/g"}, work.path());
  EXPECT_EQ(r.exitCode, 2);
  // Without /t, serburn tries to drive DTR/RTS for the reset, which fails on a pty with exit code
  // 2.
  EXPECT_EQ(r.out, kBanner + "\nGeneration RESET impuls\nCOM-port error: unable to control state of DTR/RTS pins\n");
}

TEST_F(EndToEnd, StartOnlyLeavesTheModuleRunning) {
  ASSERT_TRUE(StartBoard(kKV41New));
  const ProcessResult r =
      Run(kKV41New, {"/t", "/d", kvsim_harness::SourceDataDir() + "/kv41k725.bin"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - 27), "\nStart RAMexecute module Ok");
  // The board must report the module's start, since serburn does not wait for the module's end.
  EXPECT_TRUE(board.WaitForEvents("exec", 1));
}

}  // namespace
}  // namespace serburn
