// The byte-coded commands of the control program: erase, blank check and the 512-byte
// block transfers with their CRC, each waiting for the status byte that ends it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "flash/link/command_progress.h"
#include "flash/link/diagnostic_logs.h"
#include "flash/link/link_port.h"
#include "flash/link/reporter.h"
#include "flash/link/user_interface.h"
#include "platform/clock.h"

namespace flash {

// Status bytes of the control program.
inline constexpr uint8_t kStatusBusy = '0';
inline constexpr uint8_t kStatusDone = '1';
inline constexpr uint8_t kStatusFailedOrNotBlank = '4';
inline constexpr uint8_t kStatusCrcError = '5';

inline constexpr size_t kBlockSize = 512;
inline constexpr size_t kFrameSize = kBlockSize + 2;
// The bytes after a '4' to a blank check: the address (4) and the flash word (2) found.
inline constexpr size_t kBlankDetailSize = 6;

// How waiting for a command's status byte ended. kStatus carries a byte other than busy.
struct StatusReply {
  enum class Kind { kStatus, kTimedOut, kLinkLost };
  Kind kind = Kind::kTimedOut;
  uint8_t status = 0;

  bool Is(uint8_t byte) const { return kind == Kind::kStatus && status == byte; }
};

enum class WriteBlockResult { kDone, kCancelled, kFailed };
enum class ReadBlockResult { kDone, kCancelled, kTimedOut, kBadStatus, kReadCallFailed, kLinkLost };

class ControlCommands {
 public:
  ControlCommands(LinkPort& port, Reporter& reporter, CommandProgress& progress, UserInterface& ui,
                  platform::Clock& clock, DiagnosticLogs& logs)
      : port_(port), reporter_(reporter), progress_(progress), ui_(ui), clock_(clock), logs_(logs) {}

  // Erases from the first area's start; the bar steps once a second. Waits up to 60 s.
  StatusReply Erase(uint32_t address);
  // Blank check from address, with its bar; on '4' the 6 detail bytes are read into detail.
  StatusReply BlankCheck(uint32_t address, uint8_t* detail);
  // Writes one block with its CRC; a CRC error asks the user whether to send it again.
  // Failures are reported here (kFailed: the user has been told). A Cancel pressed while the
  // block is under way is honoured when the block is complete (kCancelled), so the control
  // program is never left waiting for the rest of a block.
  WriteBlockResult WriteFlashBlock(uint32_t address, const uint8_t* data);
  // frame: kFrameSize bytes; on kDone the 512 data bytes followed by their CRC. Reports
  // nothing but the CRC retry question: the caller knows which message fits.
  ReadBlockResult ReadFlashBlock(uint32_t address, uint8_t* frame);

 private:
  // The command bytes of a block transfer, then its first status byte.
  StatusReply SendBlockCommand(uint32_t address, bool read);
  // Reads until a status byte other than busy (NUL bytes are line noise and skipped), the
  // link is lost, or limitSeconds pass on the calendar clock. Meanwhile (pollCancel) the
  // window's Cancel is polled and a press remembered for the end of the block.
  StatusReply WaitForStatus(int limitSeconds, bool pollCancel);
  // Whether Cancel was pressed during the block now ending; forgets it.
  bool TakeCancel();
  [[nodiscard]] bool SendCommand(uint8_t command, uint8_t b1, uint32_t address);
  bool AskCrcRetry(uint32_t address);

  LinkPort& port_;
  Reporter& reporter_;
  CommandProgress& progress_;
  UserInterface& ui_;
  platform::Clock& clock_;
  DiagnosticLogs& logs_;
  bool cancelPending_ = false;
};

}  // namespace flash
