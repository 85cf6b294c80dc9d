/*
 * Carries out the control program's commands over the port once it answers at the command rate.
 * Each command starts with SendCommand's four bytes and ends when a status byte other than busy or
 * NUL arrives; WaitForStatus waits for that byte, and Erase has its own waiting loop. Block writes
 * and reads share SendBlockCommand and a 514-byte frame of data plus CRC, and both repeat a block
 * after a CRC error when the user agrees. cancelPending_ is cleared as each block starts, set by
 * WaitForStatus when Cancel is pressed, and taken only once the block's exchange is over.
 */
#include "flash/link/control_commands.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "flash/link/crc16.h"
#include "flash/texts/messages.h"

namespace flash {
namespace {

constexpr uint8_t kEraseCommand = 0x38;
constexpr uint8_t kBlankCheckCommand = 0x48;
constexpr uint8_t kWriteBlockCommand = 0x08;
constexpr uint8_t kReadBlockCommand = 0x28;

// Erase waits on the millisecond tick, and the other commands wait on the calendar clock through
// WaitForStatus.
constexpr int kEraseLimitSeconds = 60;
constexpr int kStatusLimitSeconds = 5;
constexpr int kEraseBarSteps = 5;
constexpr int kBlankBarSteps = 3;

constexpr const char* kCrcCaption = "crc checking";

// Extracts one address byte: for 0x012345, shift 8 gives 0x23 and shift 16 gives 0x01.
uint8_t Byte(uint32_t address, int shift) { return static_cast<uint8_t>((address >> shift) & 0xFFu); }

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Trace for 1970-01-01: y becomes 1969, era is 4, yoe is 369, doy is 306 and doe is 135080, so
  // the result is 584388 + 135080 - 719468 = 0.
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Whole seconds of the calendar clock.
int64_t CalendarSeconds(const platform::CalendarTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

StatusReply Reply(StatusReply::Kind kind) { return StatusReply{kind, 0}; }

}  // namespace

bool ControlCommands::TakeCancel() { return std::exchange(cancelPending_, false); }

bool ControlCommands::SendCommand(uint8_t command, uint8_t b1, uint32_t address) {
  // Sends the command, b1, bits 8-15 and then bits 16-23 of the address. Bits 24-31 are never
  // sent.
  for (uint8_t byte : {command, b1, Byte(address, 8), Byte(address, 16)}) {
    if (!port_.WriteByte(byte)) return false;
  }
  return true;
}

StatusReply ControlCommands::WaitForStatus(int limitSeconds, bool pollCancel) {
  // Whole seconds are used, so with a limit of 5 and a start at second 100, kTimedOut comes at the
  // first read at second 106 or later.
  const int64_t start = CalendarSeconds(clock_.Now());
  for (;;) {
    const std::optional<uint8_t> status = port_.ReadByte();
    if (port_.Lost()) return Reply(StatusReply::Kind::kLinkLost);
    // A Cancel press is only remembered here; the block's caller acts on it.
    if (pollCancel && progress_ && progress_->IsCancelled()) cancelPending_ = true;
    if (CalendarSeconds(clock_.Now()) - start > limitSeconds) return Reply(StatusReply::Kind::kTimedOut);
    // A NUL byte, a busy byte and a missing byte all keep the loop reading.
    if (status && *status != 0 && *status != kStatusBusy) return StatusReply{StatusReply::Kind::kStatus, *status};
  }
}

StatusReply ControlCommands::Erase(uint32_t address) {
  progress_->SetForm(kFormBarNoButton, false, std::nullopt);
  progress_->InitBar(0, kEraseBarSteps, 1, 0);
  if (!SendCommand(kEraseCommand, 0x00, address)) return Reply(StatusReply::Kind::kLinkLost);
  const uint64_t start = clock_.TickMs();
  uint64_t shownSeconds = 0;
  for (;;) {
    const std::optional<uint8_t> status = port_.ReadByte();
    if (port_.Lost()) return Reply(StatusReply::Kind::kLinkLost);
    const uint64_t seconds = (clock_.TickMs() - start) / 1000u;
    // The bar steps once each time the whole-second count changes, and only below 5. Seconds 1 to
    // 4 fill four steps, and only a '1' fills the fifth.
    if (seconds != shownSeconds) {
      shownSeconds = seconds;
      if (seconds < static_cast<uint64_t>(kEraseBarSteps)) progress_->StepIt();
    }
    // The timeout comes at 61 whole seconds on the tick.
    if (seconds > static_cast<uint64_t>(kEraseLimitSeconds)) return Reply(StatusReply::Kind::kTimedOut);
    if (status && *status != 0 && *status != kStatusBusy) {
      if (*status == kStatusDone) progress_->SetPos(kEraseBarSteps);
      return StatusReply{StatusReply::Kind::kStatus, *status};
    }
  }
}

StatusReply ControlCommands::BlankCheck(uint32_t address, uint8_t* detail) {
  progress_->SetForm(kFormBarNoButton, false, std::nullopt);
  progress_->InitBar(0, kBlankBarSteps, 1, 0);
  // Here b1 carries address bits 0-7, so the low 24 bits travel. Erase and the block commands send
  // 0 in that place.
  if (!SendCommand(kBlankCheckCommand, Byte(address, 0), address)) return Reply(StatusReply::Kind::kLinkLost);
  // No Cancel polling takes place during the blank check.
  const StatusReply reply = WaitForStatus(kStatusLimitSeconds, false);
  if (reply.Is(kStatusDone)) progress_->SetPos(kBlankBarSteps);
  if (reply.Is(kStatusFailedOrNotBlank)) {
    // A failed read leaves zeros; only a lost link stops the report of what was found.
    (void)port_.ReadBytes(detail, kBlankDetailSize);
    if (port_.Lost()) return Reply(StatusReply::Kind::kLinkLost);
  }
  return reply;
}

StatusReply ControlCommands::SendBlockCommand(uint32_t address, bool read) {
  if (!SendCommand(read ? kReadBlockCommand : kWriteBlockCommand, 0x00, address)) {
    return Reply(StatusReply::Kind::kLinkLost);  // reported already, as a failed write is
  }
  return WaitForStatus(kStatusLimitSeconds, true);
}

bool ControlCommands::AskCrcRetry(uint32_t address) {
  char question[64];
  std::snprintf(question, sizeof question, "CRC error detected in 0x%X\nretry?", address);
  return ui_.AskCrcRetry(question, kCrcCaption);
}

WriteBlockResult ControlCommands::WriteFlashBlock(uint32_t address, const uint8_t* data) {
  const auto fatal = [this](int id) {
    reporter_.Report({id, kFatal, kErrorSound});
    return WriteBlockResult::kFailed;
  };
  // Clears a Cancel left over from an earlier block.
  cancelPending_ = false;
  for (;;) {
    const StatusReply command = SendBlockCommand(address, false);
    switch (command.kind) {
      case StatusReply::Kind::kLinkLost: return WriteBlockResult::kFailed;
      case StatusReply::Kind::kTimedOut: return fatal(kMsgTimeout);
      case StatusReply::Kind::kStatus: break;
    }
    // The data goes out only after the first status is '1'.
    if (command.status != kStatusDone) return fatal(kMsgProgramError);

    uint8_t frame[kFrameSize];
    std::memcpy(frame, data, kBlockSize);
    const uint16_t crc = Crc16(data, kBlockSize);
    // The frame holds the 512 data bytes, then the CRC's high byte plus CrcTestOffset, then its
    // low byte.
    frame[kBlockSize] = static_cast<uint8_t>((crc >> 8) + logs_.CrcTestOffset());
    frame[kBlockSize + 1] = static_cast<uint8_t>(crc & 0xFF);
    if (!port_.WriteBytes(frame, kFrameSize)) {
      return port_.Lost() ? WriteBlockResult::kFailed : fatal(kMsgPortWriteError);
    }

    const StatusReply result = WaitForStatus(kStatusLimitSeconds, true);
    switch (result.kind) {
      case StatusReply::Kind::kLinkLost: return WriteBlockResult::kFailed;
      case StatusReply::Kind::kTimedOut: return fatal(kMsgTimeout);
      case StatusReply::Kind::kStatus: break;
    }
    if (result.status == kStatusDone) return TakeCancel() ? WriteBlockResult::kCancelled : WriteBlockResult::kDone;
    if (result.status == kStatusCrcError) {
      // The control program is idle again: a Cancel pressed meanwhile ends here unasked.
      if (TakeCancel()) return WriteBlockResult::kCancelled;
      // Continuing resends the command and the whole frame.
      if (AskCrcRetry(address)) continue;
      return WriteBlockResult::kCancelled;
    }
    return fatal(kMsgProgramError);
  }
}

ReadBlockResult ControlCommands::ReadFlashBlock(uint32_t address, uint8_t* frame) {
  const auto failure = [](StatusReply::Kind kind) {
    switch (kind) {
      case StatusReply::Kind::kLinkLost: return ReadBlockResult::kLinkLost;
      case StatusReply::Kind::kTimedOut: return ReadBlockResult::kTimedOut;
      case StatusReply::Kind::kStatus: break;
    }
    return ReadBlockResult::kBadStatus;
  };
  // Clears a Cancel left over from an earlier block.
  cancelPending_ = false;
  for (;;) {
    const StatusReply command = SendBlockCommand(address, true);
    if (!command.Is(kStatusDone)) return failure(command.kind);

    if (!port_.ReadBytes(frame, kFrameSize)) {
      return port_.Lost() ? ReadBlockResult::kLinkLost : ReadBlockResult::kReadCallFailed;
    }
    // Errors cause the block to be fetched again each time they occur, with the spoilt input
    // purged first.
    if (port_.ClearErrors() != 0) {
      // A framing or overrun error spoilt the frame: fetch the block again, silently.
      port_.Purge(PurgeWhat::kInputOnly);
      continue;
    }
    const StatusReply result = WaitForStatus(kStatusLimitSeconds, true);
    if (!result.Is(kStatusDone)) return failure(result.kind);
    // Cancel is honoured before the CRC test, so no retry question follows a press.
    if (TakeCancel()) return ReadBlockResult::kCancelled;

    // CrcTestOffset is added to the received high CRC byte before the check.
    frame[kBlockSize] = static_cast<uint8_t>(frame[kBlockSize] + logs_.CrcTestOffset());
    // The block passes only when Crc16 over all 514 bytes, CRC included, is zero.
    if (Crc16(frame, kFrameSize) != 0) {
      if (AskCrcRetry(address)) continue;
      return ReadBlockResult::kCancelled;
    }
    return ReadBlockResult::kDone;
  }
}

}  // namespace flash
