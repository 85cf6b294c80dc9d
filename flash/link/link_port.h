// The serial port as the link uses it: opened by name for one command at a time with fixed
// line settings and time-outs, single bytes for the handshake and the status bytes, one call
// per 514-byte frame. A read or write that fails is reported as fatal once; the link is then
// lost until the next open, and every call after it fails at once without a second report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/port_factory.h"
#include "platform/serial_port.h"

namespace flash {

class Reporter;

// Which data Purge discards.
enum class PurgeWhat { kInputAndOutput, kInputOnly };

// How a port set-up went: ok, or the number of the message that says why not, with the
// detail that message carries.
struct PortSetup {
  int failureMessage = 0;
  std::string detail;
  bool ok() const { return failureMessage == 0; }
};

class LinkPort {
 public:
  // While the port waits for the line, waiting is called every kWaitingPeriodMs (the GUI
  // processes its events there).
  LinkPort(platform::PortFactory& ports, platform::Clock& clock, Reporter& reporter,
           std::function<void()> waiting);
  static constexpr uint32_t kWaitingPeriodMs = 20;

  // Opens the named port (closing the one open before) at baud. Fails with 206 (the detail
  // names the device, why and what to do), or 211. Reports nothing.
  [[nodiscard]] PortSetup Open(const std::string& portName, uint32_t baud);
  void Close();
  bool IsOpen() const;
  // The control program's rate, from now on the command baud as well. 210 without a port.
  [[nodiscard]] PortSetup ChangeBaudRate(uint32_t baud);
  uint32_t LineBaud() const { return lineBaud_; }
  uint32_t CommandBaud() const { return commandBaud_; }
  void SetCommandBaud(uint32_t baud) { commandBaud_ = baud; }

  // One byte; false after a failure (reported as fatal: 216).
  [[nodiscard]] bool WriteByte(uint8_t byte);
  // One byte, or nothing when none came within the time-outs or the read failed (reported
  // as fatal: 218).
  std::optional<uint8_t> ReadByte();
  // The first byte other than NUL within seconds; nothing when none came or the link was
  // lost. The line idles as NUL bytes after a reset, and no reply of the boot ROM is NUL.
  std::optional<uint8_t> ReadByteWithin(int seconds);
  // count bytes in one call; false when the call failed (not reported: the caller knows the
  // message). A short read leaves zeros in the rest of buffer.
  [[nodiscard]] bool WriteBytes(const uint8_t* data, size_t count);
  [[nodiscard]] bool ReadBytes(uint8_t* buffer, size_t count);
  void Purge(PurgeWhat what);
  // The line errors seen since the last call (platform::LineErrorFlags), cleared.
  uint32_t ClearErrors();

  // True once a fatal report has closed the port during the running command: the command
  // then ends at its next test, without further messages.
  bool Lost() const { return lost_; }
  void MarkLost() { lost_ = true; }

 private:
  platform::PortFactory& ports_;
  platform::Clock& clock_;
  Reporter& reporter_;
  std::function<void()> waiting_;
  // A closed port of the default kind until the first open, so every call has a port.
  std::unique_ptr<platform::SerialPort> port_;
  uint32_t lineBaud_ = 0;
  uint32_t commandBaud_ = 0;
  bool lost_ = false;
};

}  // namespace flash
