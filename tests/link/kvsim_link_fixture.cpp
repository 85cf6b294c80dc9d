/*
 * Prepares a program directory for the kvsim tests, starts kvsim, and points the link at it. SetUp
 * copies each .ctl control program from the source data directory and writes CHIPDEF.INI as the
 * sample file with two small chips appended. StartBoard must run before any command: it launches
 * the board with the test's faults and fills the link's settings from that CHIPDEF.INI. Image and
 * HexFile supply the input file, ExpectFlashEquals checks the board afterwards, and Download
 * brings the link to the downloaded state with a clean log.
 */
#include "tests/link/kvsim_link_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "flash/chipdef/chip_database.h"
#include "flash/texts/messages.h"

namespace flash::testing {
namespace {

namespace fs = std::filesystem;

// TWOAREA's areas hold 0x800 and 0xC00 bytes, 5120 in all; PARTIAL's second area ends at 0x5A01,
// giving 0x800 + 0xA02 = 4610. The leading CRLF keeps the first section header off the sample
// file's last line.
constexpr const char* kExtraChips =
    "\r\n[TWOAREA]\r\nDownloadFile=os3f10.ctl\r\nLoadAddress=0x0400\r\nStartAddress=0x4000,0x5000\r\n"
    "EndAddress=0x47FF,0x5BFF\r\nFlashSize=5120\r\nClock=4,8,16\r\nBaud=4800,9600,19200\r\n"
    "Baud2=9600,19200,38400\r\n"
    "\r\n[PARTIAL]\r\nDownloadFile=os3f10.ctl\r\nLoadAddress=0x0400\r\nStartAddress=0x4000,0x5000\r\n"
    "EndAddress=0x47FF,0x5A01\r\nFlashSize=4610\r\nClock=4,8,16\r\nBaud=4800,9600,19200\r\n"
    "Baud2=9600,19200,38400\r\n";

}  // namespace

void KvsimLinkFixture::SetUp() {
  SetLanguage(Language::kEnglish);
  const std::string data = kvsim_harness::SourceDataDir();
  for (const auto& entry : fs::directory_iterator(data)) {
    if (entry.path().extension() == ".ctl") fs::copy_file(entry.path(), fs::path(dir.path()) / entry.path().filename());
  }
  WriteFile(dir.File("CHIPDEF.INI"), ReadFile(data + "/CHIPDEF.INI") + kExtraChips);
  // At the reset prompt the scripted user resets the board, and the prompt gets the result of
  // ResetIntoBoot.
  ui.onReset = [this] { return board.ResetIntoBoot(); };
}

void KvsimLinkFixture::TearDown() {}

void KvsimLinkFixture::StartBoard(const std::string& chip, const std::string& clock, std::vector<std::string> faults,
                                  const std::string& initialFlash, std::vector<std::string> extra) {
  kvsim_harness::KvsimOptions o;
  o.chipdef = dir.File("CHIPDEF.INI");
  o.chip = chip;
  o.clock = clock;
  o.faults = std::move(faults);
  o.initialFlash = initialFlash;
  o.extraArgs = std::move(extra);
  // A failed ASSERT here returns only from StartBoard. The calling test goes on running, with the
  // failure recorded.
  ASSERT_TRUE(board.Start(o)) << board.Error();
  ports.Map("COM3", board.LinkPath());
  LinkSettings& s = link.Settings();
  s.programDirectory = dir.path() + "/";
  s.chipDefPath = dir.File("CHIPDEF.INI");
  s.portName = "COM3";
  ChipRecord record;
  ASSERT_TRUE(LoadChipRecord(s.chipDefPath, chip, record));
  s.chip = record;
  const auto& labels = record.clockLabels;
  // This is the position of the clock label in the record, for example 2 for "16" in TWOAREA's
  // list 4,8,16. An unknown label gives the size of the list.
  s.clockIndex = static_cast<int>(std::find(labels.begin(), labels.end(), clock) - labels.begin());
}

std::string KvsimLinkFixture::HexFile(const std::string& name, const std::vector<uint8_t>& image, uint32_t base) {
  WriteFile(dir.File(name), MakeSRecords(image, base));
  return dir.File(name);
}

std::vector<uint8_t> KvsimLinkFixture::Image(size_t size) {
  std::vector<uint8_t> image(size, 0xFF);
  for (size_t i = 0x200; i < 0x400; ++i) image[i] = static_cast<uint8_t>(i ^ 0x55);
  for (size_t i = 0x1000; i < 0x1100; ++i) image[i] = static_cast<uint8_t>(i);
  image[0x1A00] = 0x12;
  image[0x1A01] = 0x34;
  // These two bytes are written last. In PARTIAL (size 0x1A02) they overwrite the 0x12 0x34 at
  // 0x1A00, so that block holds 0x56 0x78.
  image[size - 2] = 0x56;
  image[size - 1] = 0x78;
  return image;
}

void KvsimLinkFixture::ExpectFlashEquals(const std::vector<uint8_t>& image) {
  const std::string flash = board.ReadFlashImage();
  // The sizes are asserted first so that std::equal never reads past the end of the board's image.
  ASSERT_EQ(flash.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), reinterpret_cast<const uint8_t*>(flash.data())));
}

void KvsimLinkFixture::Download() {
  link.RunDownload();
  ASSERT_TRUE(link.Downloaded()) << ::testing::PrintToString(ui.log);
  ui.log.clear();
  ui.positions.clear();
  ui.titles.clear();
}

}  // namespace flash::testing
