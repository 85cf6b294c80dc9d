/*
 * Wraps one serial port for the link. Open resolves the name through the factory, replaces the
 * port object, applies the fixed time-outs and baud, and clears the lost flag; the byte and frame
 * calls then share that port. WriteByte and ReadByte report a failed call as fatal, and every
 * transfer call checks lost_ first, so after MarkLost the command ends without more messages.
 * ChangeBaudRate later moves the open port to the control program's rate and records it as the
 * command baud.
 */
#include "flash/link/link_port.h"

#include <utility>

#include "flash/link/reporter.h"
#include "flash/texts/messages.h"
#include "platform/port_diagnosis.h"

namespace flash {
namespace {

// Every part of every bound is 100 ms: a one-byte read gives up after 200 ms, a frame
// read ends 100 ms after the line falls silent.
constexpr platform::SerialTimeouts kLinkTimeouts{100, 100, 100, 100, 100};

}  // namespace

// An empty name still yields a closed port object, so Close and IsOpen never meet a null port_.
LinkPort::LinkPort(platform::PortFactory& ports, platform::Clock& clock, Reporter& reporter,
                   std::function<void()> waiting)
    : ports_(ports), clock_(clock), reporter_(reporter), waiting_(std::move(waiting)), port_(ports.Create("")) {}

PortSetup LinkPort::Open(const std::string& portName, uint32_t baud) {
  Close();
  const std::string device = ports_.Resolve(portName);
  port_ = ports_.Create(device);
  if (!port_->Open(device)) {
    PortSetup failed{kMsgCannotOpenPort, {}};
    if (port_->OpenError() != 0) {
      for (const std::string& line : platform::DescribeOpenFailure(device, port_->OpenError())) {
        // The first line is prefixed by a space, each later one by CRLF and a space.
        failed.detail += (failed.detail.empty() ? " " : "\r\n ") + line;
      }
    }
    return failed;
  }
  // Only a successful open clears the flag; a failed open leaves an earlier loss in force.
  lost_ = false;
  port_->SetWaitCallback(waiting_, kWaitingPeriodMs);
  if (!port_->SetTimeouts(kLinkTimeouts)) return {kMsgCannotChangePortSetting, {}};
  if (!port_->SetBaudRate(baud)) return {kMsgCannotChangePortSetting, {}};
  // Recorded only once both the time-outs and the rate were accepted.
  lineBaud_ = baud;
  return {};
}

void LinkPort::Close() {
  if (port_->IsOpen()) port_->Close();
}

bool LinkPort::IsOpen() const { return port_->IsOpen(); }

PortSetup LinkPort::ChangeBaudRate(uint32_t baud) {
  if (!IsOpen()) return {kMsgCannotGetPortInfo, {}};
  if (!port_->SetBaudRate(baud)) return {kMsgCannotChangePortSetting, {}};
  lineBaud_ = baud;
  commandBaud_ = baud;
  return {};
}

bool LinkPort::WriteByte(uint8_t byte) {
  // After a fatal report closed the port, the command is over: no second report.
  if (lost_) return false;
  if (!port_->Write(&byte, 1).ok) {
    reporter_.Report({kMsgPortWriteError, kFatal, kErrorSound});
    return false;
  }
  return true;
}

std::optional<uint8_t> LinkPort::ReadByte() {
  if (lost_) return std::nullopt;
  uint8_t byte = 0;
  const platform::IoResult result = port_->Read(&byte, 1);
  if (!result.ok) {
    reporter_.Report({kMsgPortReadError, kFatal, kErrorSound});
    return std::nullopt;
  }
  // A time-out is no failure: nothing is reported and the caller just sees no byte.
  if (result.count == 0) return std::nullopt;
  return byte;
}

std::optional<uint8_t> LinkPort::ReadByteWithin(int seconds) {
  const uint64_t start = clock_.TickMs();
  const uint64_t limitMs = static_cast<uint64_t>(seconds) * 1000u;
  for (;;) {
    const std::optional<uint8_t> byte = ReadByte();
    // NUL counts as idle line, so polling goes on; with seconds 3 the limit is 3000 ms, checked
    // after each read of up to 200 ms.
    if (byte && *byte != 0) return byte;
    if (lost_) return std::nullopt;
    if (clock_.TickMs() - start > limitMs) return std::nullopt;
  }
}

bool LinkPort::WriteBytes(const uint8_t* data, size_t count) {
  if (lost_) return false;
  return port_->Write(data, count).ok;
}

bool LinkPort::ReadBytes(uint8_t* buffer, size_t count) {
  if (lost_) return false;
  const platform::IoResult result = port_->Read(buffer, count);
  // A short frame keeps no stale bytes from an earlier block; its CRC test then fails.
  for (size_t i = result.count; i < count; ++i) buffer[i] = 0;
  return result.ok;
}

void LinkPort::Purge(PurgeWhat what) {
  // Any value other than kInputOnly discards both directions.
  port_->Purge(what == PurgeWhat::kInputOnly
                   ? static_cast<uint32_t>(platform::kPurgeInput)
                   : static_cast<uint32_t>(platform::kPurgeInput | platform::kPurgeOutput));
}

uint32_t LinkPort::ClearErrors() { return port_->ClearErrors(); }

}  // namespace flash
