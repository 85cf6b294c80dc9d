// The program in the simulated board's RAM: test connect, erase, blank check, block write
// and read, and the faults that act on them.
#include "sim/board.h"

#include <optional>

#include "sim/board_codes.h"
#include "sim/crc16.h"
#include "sim/line_model.h"

namespace kvsim {

using namespace codes;

// Counts this occurrence of op before gathering faults, because FiresOnReply matches each fault's
// N against the count just raised. ArmUnplug gets the same op. Each fault that fires is logged
// with the text it was given. FiresOnReply yields at most one fault per type, so the Active
// returned holds no two faults of one type.
Board::Active Board::Collect(Operation op) {
  faults_.Count(op);
  ArmUnplug(op);
  Active a;
  for (const Fault* f : faults_.FiresOnReply(op)) {
    Log(nowMs_, "fault", {JsonField("fault", f->text)});
    a.Add(*f);
  }
  return a;
}

// Sends one busy '0' and schedules itself again kBusyRepeatMs (500 ms) later. Nothing here ends
// the chain.
void Board::EndlessBusy() {
  SendProgram({kStatusBusy});
  Schedule(kBusyRepeatMs, [this] { EndlessBusy(); });
}

// Sends status (its last byte being the completion status), unless a fault holds it back.
void Board::Complete(const Active& a, Operation op, const std::vector<uint8_t>& status) {
  // bytes is the status minus its last byte, so a one-byte status such as {'1'} leaves bytes
  // empty. status must hold at least one byte, since both end() - 1 and back() rely on a last
  // byte.
  std::vector<uint8_t> bytes(status.begin(), status.end() - 1);
  // With no-status, only the bytes before the completion status go out, and the board hangs. The
  // reason names the operation.
  if (a.Has(FaultType::kNoStatus)) {
    SendProgram(bytes);
    Hang(std::string("fault: no status after ") + OperationName(op));
    return;
  }
  if (a.Has(FaultType::kEndlessBusy)) {
    SendProgram(bytes);
    Log(nowMs_, "busy", {JsonField("op", OperationName(op))});
    EndlessBusy();
    state_ = State::kHung;  // busy for ever: it takes nothing more in
    return;
  }
  // A nul fault inserts value NUL bytes between the earlier bytes and the status. COUNT 3 turns
  // {'1'} into 00 00 00 '1'.
  if (const Fault* nul = a.Find(FaultType::kNulBefore)) bytes.insert(bytes.end(), nul->value, kNul);
  bytes.push_back(status.back());
  SendProgram(bytes);
}

Board::Step Board::StepProgram() {
  // The test connect is one byte with no address. The four other commands are the code followed by
  // a 3-byte address.
  const uint8_t code = Peek(0);
  if (code == kTestConnect) {
    Consume(1);
    const Active a = Collect(Operation::kConnect);
    Log(nowMs_, "connect", {});
    // A reset fault sends the board to boot mode without any status, and the comma expression
    // still reports the byte as consumed.
    if (a.Has(FaultType::kReset)) return Reset(ResetMode::kBoot, "fault", nowMs_), Step::kConsumed;
    Complete(a, Operation::kConnect, {kStatusDone});
    return Step::kConsumed;
  }
  if (code != kEraseCommand && code != kBlankCheckCommand && code != kWriteBlockCommand &&
      code != kReadBlockCommand) {
    // An unknown byte is dropped by itself, so the next byte is tried as a command.
    Drop(1, "not a command");
    return Step::kConsumed;
  }
  // Until the code and all three address bytes are in, it returns Need(4) and consumes nothing.
  if (Available() < 4) return Need(4);
  // The address comes low byte first: bytes 00 10 02 after the code give 0x021000.
  const uint32_t address = Peek(1) | (static_cast<uint32_t>(Peek(2)) << 8) | (static_cast<uint32_t>(Peek(3)) << 16);
  Consume(4);

  if (code == kEraseCommand) {
    const Active a = Collect(Operation::kErase);
    Log(nowMs_, "command", {JsonField("op", "erase"), JsonAddress("address", address)});
    // Busy goes out at once; the result follows only after eraseMs.
    SendProgram({kStatusBusy});
    if (a.Has(FaultType::kReset)) {
      // A reset fault erases half the flash's size from address once half the erase time has
      // passed. It saves the flash and resets into boot mode, and no completion status is sent.
      Schedule(settings_.eraseMs / 2.0, [this, address] {
        flash_.EraseFrom(address, flash_.Size() / 2);
        SaveFlash();
        Reset(ResetMode::kBoot, "fault", nowMs_);
      });
      return Step::kConsumed;
    }
    Schedule(settings_.eraseMs, [this, a, address] {
      bool ok = false;
      // The erase runs only when there is no erase-fail fault and clockRight_ holds. The flash is
      // saved only when EraseFrom reports success; anything else answers '4'.
      if (!a.Has(FaultType::kEraseFail) && clockRight_) ok = flash_.EraseFrom(address);
      if (ok) SaveFlash();
      Log(nowMs_, "erase", {JsonAddress("address", address), JsonBool("ok", ok), JsonBool("clock_right", clockRight_)});
      Complete(a, Operation::kErase, {ok ? kStatusDone : kStatusFailed});
    });
    return Step::kConsumed;
  }

  if (code == kBlankCheckCommand) {
    const Active a = Collect(Operation::kBlank);
    Log(nowMs_, "command", {JsonField("op", "blank"), JsonAddress("address", address)});
    SendProgram({kStatusBusy});
    if (a.Has(FaultType::kReset)) return Reset(ResetMode::kBoot, "fault", nowMs_), Step::kConsumed;
    // The check runs when the timer fires, so it sees the flash as it is after blankMs and not as
    // it was when the command came in.
    Schedule(settings_.blankMs, [this, a, address] {
      std::vector<uint8_t> reply;
      // A not-blank fault answers '4' with the fault's six detail bytes, whatever the flash holds.
      if (const Fault* notBlank = a.Find(FaultType::kNotBlank)) {
        reply.push_back(kStatusFailed);
        reply.insert(reply.end(), notBlank->detail.begin(), notBlank->detail.end());
      } else {
        // An address outside every flash area counts as not blank at that address itself.
        const auto first = flash_.Covers(address, 1) ? flash_.FirstNotBlank(address) : std::optional<uint32_t>(address);
        if (first) {
          // Detail: the address of the first 16-bit word that is not erased (most significant
          // byte first) and that word's two bytes.
          const uint32_t word = *first & ~1u;
          uint8_t data[2];
          flash_.Read(word, data, 2);
          reply = {kStatusFailed,
                   static_cast<uint8_t>(word >> 24),
                   static_cast<uint8_t>(word >> 16),
                   static_cast<uint8_t>(word >> 8),
                   static_cast<uint8_t>(word),
                   data[0],
                   data[1]};
        } else {
          reply = {kStatusDone};
        }
      }
      Log(nowMs_, "blank", {JsonAddress("address", address), JsonBool("blank", reply[0] == kStatusDone)});
      // The detail bytes follow the status; NULs and faults go before the status.
      if (reply.size() == 1) {
        Complete(a, Operation::kBlank, reply);
      } else {
        // Only the status byte goes through Complete, so NULs, no-status and endless busy act
        // before it. The detail follows only when the status was actually sent.
        Active head = a;
        std::vector<uint8_t> status = {reply[0]};
        Complete(head, Operation::kBlank, status);
        if (!a.Has(FaultType::kNoStatus) && !a.Has(FaultType::kEndlessBusy)) {
          SendProgram(std::vector<uint8_t>(reply.begin() + 1, reply.end()));
        }
      }
    });
    return Step::kConsumed;
  }

  const bool isWrite = code == kWriteBlockCommand;
  const Operation op = isWrite ? Operation::kWrite : Operation::kRead;
  const Active a = Collect(op);
  Log(nowMs_, "command", {JsonField("op", isWrite ? "write" : "read"), JsonAddress("address", address)});
  // A block starts inside an area; where an area ends inside a block, the rest is not there.
  if (address % kBlockSize != 0 || !flash_.Covers(address, 1)) {
    Log(nowMs_, "refused", {JsonAddress("address", address), JsonField("why", "block does not start in a flash area")});
    SendProgram({kStatusBusy, kStatusFailed});
    return Step::kConsumed;
  }
  if (isWrite) {
    // A write is acknowledged '0' '1' before its data arrives. The address and the faults that
    // fired are kept for StepWriteFrame, which takes the 514-byte block in kWriteFrame state.
    SendProgram({kStatusBusy, kStatusDone});
    writeAddress_ = address;
    writeFaults_ = a;
    state_ = State::kWriteFrame;
    return Step::kConsumed;
  }

  // The frame is laid out as 512 data bytes, the CRC high byte first, then the closing '1'.
  std::vector<uint8_t> frame(kReadFrameSize);
  flash_.Read(address, frame.data(), kBlockSize);
  uint16_t crc = Crc16(frame.data(), kBlockSize);
  // Adding 0x100 raises only the CRC's high byte by one, wrapping from FF to 00.
  if (a.Has(FaultType::kCrcRead)) crc = static_cast<uint16_t>(crc + 0x100);
  frame[kBlockSize] = static_cast<uint8_t>(crc >> 8);
  frame[kBlockSize + 1] = static_cast<uint8_t>(crc);
  frame[kBlockSize + 2] = kStatusDone;
  if (a.Has(FaultType::kNoise)) {
    // The bytes are mangled after the CRC is taken, so the CRC still belongs to the unmangled
    // data.
    for (size_t i = kNoiseFrom; i < kNoiseEnd; ++i) frame[i] = Mangle(frame[i]);
  }
  Log(nowMs_, "read", {JsonAddress("address", address)});
  SendProgram({kStatusBusy, kStatusDone});
  if (a.Has(FaultType::kReset)) {
    // A reset fault sends the first 256 data bytes, then resets on a zero-delay timer.
    SendProgram(std::vector<uint8_t>(frame.begin(), frame.begin() + kBlockSize / 2));
    Schedule(0, [this] { Reset(ResetMode::kBoot, "fault", nowMs_); });
    return Step::kConsumed;
  }
  if (const Fault* shortRead = a.Find(FaultType::kShortRead)) {
    // Bytes lost on the way: the frame stops early, and after a pause the status follows.
    SendProgram(std::vector<uint8_t>(frame.begin(), frame.begin() + shortRead->value));
    Schedule(kShortFramePauseMs, [this] { SendProgram({kStatusDone}); });
    return Step::kConsumed;
  }
  // Everything but the closing '1' goes out here. Complete sends that '1', so nul, no-status and
  // busy faults act on it.
  SendProgram(std::vector<uint8_t>(frame.begin(), frame.end() - 1));
  Complete(a, Operation::kRead, {kStatusDone});
  return Step::kConsumed;
}

Board::Step Board::StepWriteFrame() {
  // A reset fault strikes once half of the frame is in.
  const bool resets = writeFaults_.Has(FaultType::kReset);
  // With a reset fault, the board resets as soon as 257 of the 514 bytes are in, before the whole
  // block arrives.
  if (resets && Available() >= kWriteFrameSize / 2) {
    Reset(ResetMode::kBoot, "fault", nowMs_);
    return Step::kConsumed;
  }
  // With a reset fault it asks for only half a frame, so this step runs again at the point where
  // the reset must strike.
  if (Available() < kWriteFrameSize) return Need(resets ? kWriteFrameSize / 2 : kWriteFrameSize);
  std::vector<uint8_t> frame(kWriteFrameSize);
  for (size_t i = 0; i < kWriteFrameSize; ++i) frame[i] = Peek(i);
  Consume(kWriteFrameSize);
  state_ = State::kProgram;
  const Active a = writeFaults_;
  const uint32_t address = writeAddress_;
  // The CRC is taken over the data and its two CRC bytes together; an intact block, CRC high byte
  // first, gives 0.
  const bool crcOk = Crc16(frame.data(), kWriteFrameSize) == 0;
  if (a.Has(FaultType::kCrcWrite) || !crcOk) {
    Log(nowMs_, "write", {JsonAddress("address", address), JsonBool("ok", false), JsonField("why", "crc")});
    // A CRC error is answered with '5' alone, with no busy before it, and nothing is written. The
    // state is already back to kProgram for the next command.
    SendProgram({kStatusCrcError});
    return Step::kConsumed;
  }
  SendProgram({kStatusBusy});
  Schedule(settings_.programMs, [this, a, address, frame] {
    bool ok = false;
    if (!a.Has(FaultType::kWriteFail) && clockRight_) {
      // SaveFlash runs whenever Program was tried, even when Program reports failure.
      ok = flash_.Program(address, frame.data(), kBlockSize);
      SaveFlash();
    }
    Log(nowMs_, "write", {JsonAddress("address", address), JsonBool("ok", ok), JsonBool("clock_right", clockRight_)});
    Complete(a, Operation::kWrite, {ok ? kStatusDone : kStatusFailed});
  });
  return Step::kConsumed;
}

}  // namespace kvsim
