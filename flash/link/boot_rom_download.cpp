/*
 * Loads the control program into the target through its boot ROM and brings it up at the command
 * rate. Transfer runs eight numbered stages, each finishing with one step of an eight-step bar: it
 * checks the file and both rates, patches the clock index into the image, opens the port at the
 * boot rate, shows the reset prompt, makes four boot-ROM exchanges, changes the rate, and runs a
 * final check exchange. Send writes each exchange's bytes and Expect reads its one reply. Replies
 * from the boot ROM are examined only when the chip's download option reads 0, but the control
 * program's '1' status is always examined.
 */
#include "flash/link/boot_rom_download.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "flash/chipdef/download_settings.h"
#include "flash/link/control_commands.h"
#include "flash/texts/messages.h"
#include "platform/paths.h"
#include "platform/text_file.h"

namespace flash {
namespace {

constexpr const char* kResetPrompt = "Please reset the microcontroller on userboard.\nThen push OK button.";
constexpr const char* kResetCaption = "flash";

// Boot-ROM exchange bytes: kBootSync is answered by kBootSyncReply, and the loaded image by
// kBootLoadReply. kStartCommand and kBaudCheckCommand are answered by the control program's status
// byte.
constexpr uint8_t kBootSync = 0x18;
constexpr uint8_t kBootSyncReply = 0x11;
constexpr uint8_t kBootLoadReply = 0x01;
constexpr uint8_t kStartCommand = 0x40;
constexpr uint8_t kBaudCheckCommand = 0xE8;

// The smallest file that has a byte 2 to carry the clock index, and the largest length
// the 16-bit length field can announce.
constexpr size_t kMinControlProgramSize = 3;
constexpr size_t kMaxControlProgramSize = 0xFFFF;

}  // namespace

void BootRomDownload::ReportFatal(int id, std::string detail) {
  reporter_.Report({id, kFatal, kErrorSound, std::move(detail)});
}

void BootRomDownload::Pause(uint32_t ms) {
  // Sleeps in slices of kWaitingPeriodMs and pumps events after each one. The last slice is cut
  // short so the total sleep equals ms, and an ms of 0 does not sleep at all.
  for (uint32_t waited = 0; waited < ms; waited += LinkPort::kWaitingPeriodMs) {
    clock_.SleepMs(std::min(LinkPort::kWaitingPeriodMs, ms - waited));
    ui_.PumpEvents();
  }
}

bool BootRomDownload::Send(std::initializer_list<uint8_t> bytes) {
  for (uint8_t byte : bytes) {
    // Stops at the first byte that cannot be written, so the later bytes are never sent.
    if (!port_.WriteByte(byte)) return false;
  }
  return true;
}

bool BootRomDownload::Expect(int seconds, uint8_t wanted, bool examine) {
  const std::optional<uint8_t> reply = port_.ReadByteWithin(seconds);
  // A lost link fails even an unexamined reply. With examine false, a timeout or any reply byte
  // counts as success.
  if (port_.Lost()) return false;
  if (!examine) return true;
  if (!reply) {
    reporter_.Report({kMsgTimeout, kError, kErrorSound});
    return false;
  }
  if (*reply != wanted) {
    char prefix[16];
    // Shows the unexpected byte in hex: a reply of 0x3F gives "MCU : 3FH".
    std::snprintf(prefix, sizeof prefix, "MCU : %02XH", *reply);
    reporter_.Report({kMsgDownloadError, kError, kErrorSound, {}, prefix});
    return false;
  }
  return true;
}

bool BootRomDownload::Transfer() {
  progress_->SetForm(kFormBarNoButton, false, std::nullopt);
  progress_->InitBar(0, 8, 1, 0);

  // 1. The chip's download settings and the control program file.
  const std::string& chipDef = settings_.chipDefPath;
  const std::string& chip = settings_.chip.chipName;
  // Boot-ROM replies are checked only when the download option reads 0.
  const bool checkReplies = ReadDownloadOption(chipDef, chip) == 0;
  const std::string path = DownloadFilePath(settings_.programDirectory, chipDef, chip);
  std::string image;
  // An empty path and a path to a missing file get the same report.
  if (path.empty() || !platform::FileExists(path)) {
    ReportFatal(kMsgCannotOpenDownloadFile);
    return false;
  }
  // 2. The whole file in one piece.
  if (!platform::ReadWholeFile(path, image)) {
    ReportFatal(kMsgFileAccessError);
    return false;
  }
  if (image.size() < kMinControlProgramSize || image.size() > kMaxControlProgramSize) {
    char detail[160];
    // The detail names the file, its size and the allowed range, for example " name : 2 bytes (3 -
    // 65535)".
    std::snprintf(detail, sizeof detail, " %s : %zu bytes (%zu - %zu)", platform::BaseName(path).c_str(),
                  image.size(), kMinControlProgramSize, kMaxControlProgramSize);
    ReportFatal(kMsgBadControlProgramSize, detail);
    return false;
  }
  // Both rates are settled before anything is sent, so a clock index without a rate never
  // reaches the line.
  const int clockIndex = settings_.clockIndex;
  const std::optional<int32_t> bootBaud = ReadBootRomBaud(chipDef, chip, clockIndex);
  const std::optional<int32_t> commandBaud = ReadCommandBaud(chipDef, chip, clockIndex);
  // A rate that is missing, zero or negative stops the download before the port is opened.
  if (!bootBaud || !commandBaud || *bootBaud <= 0 || *commandBaud <= 0) {
    ReportFatal(kMsgNoBaudForClock, " Clock index " + std::to_string(clockIndex));
    return false;
  }

  // 3. The control program learns the crystal frequency from its byte 2.
  image[2] = static_cast<char>(clockIndex & 0xFF);
  progress_->StepIt();

  // 4. The port at the boot-ROM rate.
  if (const PortSetup opened = port_.Open(settings_.portName, static_cast<uint32_t>(*bootBaud)); !opened.ok()) {
    port_.Close();
    ReportFatal(opened.failureMessage, opened.detail);
    return false;
  }
  // 5. The user resets the board into its boot mode.
  const bool reset = ui_.AskResetTarget(kResetPrompt, kResetCaption);
  // The buffers are purged whatever the answer, which drops anything received while the board was
  // reset.
  port_.Purge(PurgeWhat::kInputAndOutput);
  if (!reset) return false;

  // 6. Exchanges 1 to 4 at the boot-ROM rate.
  progress_->StepIt();
  if (!Send({kBootSync}) || !Expect(1, kBootSyncReply, checkReplies)) return false;

  progress_->StepIt();
  // The header is big-endian and keeps the low 16 bits of the load address: 0x12345 and a length
  // of 0x0400 give 0x23 0x45 0x04 0x00.
  const uint16_t loadAddress = static_cast<uint16_t>(settings_.chip.loadAddress & 0xFFFF);
  const uint16_t length = static_cast<uint16_t>(image.size());
  const uint8_t header[] = {static_cast<uint8_t>(loadAddress >> 8), static_cast<uint8_t>(loadAddress & 0xFF),
                            static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)};
  // The checksum is the 8-bit sum of the header and image bytes, wrapping modulo 256. The leading
  // 0x00 is not added in.
  uint8_t sum = 0;
  if (!port_.WriteByte(0x00)) return false;
  for (uint8_t byte : header) {
    sum = static_cast<uint8_t>(sum + byte);
    if (!port_.WriteByte(byte)) return false;
  }
  for (char c : image) {
    const auto byte = static_cast<uint8_t>(c);
    sum = static_cast<uint8_t>(sum + byte);
    if (!port_.WriteByte(byte)) return false;
  }
  if (!port_.WriteByte(sum) || !Expect(3, kBootLoadReply, checkReplies)) return false;

  progress_->StepIt();
  if (!Send({kBootSync}) || !Expect(3, kBootSyncReply, checkReplies)) return false;

  progress_->StepIt();
  // From here on the reply comes from the control program, so it is examined whatever the download
  // option says.
  if (!Send({kStartCommand, 0x00, 0x00, 0x00, 0x00}) || !Expect(5, kStatusDone, true)) return false;

  // 7. The control program now talks at the command rate.
  progress_->StepIt();
  // A 100 ms pause, with events still pumped, comes before the rate change and again before the
  // check byte.
  Pause(100);
  if (const PortSetup changed = port_.ChangeBaudRate(static_cast<uint32_t>(*commandBaud)); !changed.ok()) {
    port_.Close();
    ReportFatal(changed.failureMessage, changed.detail);
    return false;
  }
  // 8. Exchange 5 proves the new rate.
  progress_->StepIt();
  Pause(100);
  // A '1' reply at the new rate confirms that both sides agree on it.
  if (!Send({kBaudCheckCommand}) || !Expect(3, kStatusDone, true)) return false;

  progress_->StepIt();
  return true;
}

}  // namespace flash
