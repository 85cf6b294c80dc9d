// The protocol side of one RFC 2217 client connection, without the socket: bytes from the
// server in (data kept for reading, option requests answered, Com Port answers and line
// errors remembered), bytes for the server out. Everything it keeps is bounded: data beyond
// kMaxInputBytes that nobody takes is dropped as a real port's overrun would be (and
// reported as one), and output backed up past kMaxOutputBytes fails the session, as does a
// stream Telnet does not allow.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/telnet_receiver.h"

namespace platform {

// Com Port Control commands as the client sends them; the server answers with the code plus
// kComPortServerCode.
enum ComPortCommand : uint8_t {
  kComPortSetBaudRate = 1,
  kComPortSetDataSize = 2,
  kComPortSetParity = 3,
  kComPortSetStopSize = 4,
  kComPortSetControl = 5,
  kComPortNotifyLineState = 6,
  kComPortSetLineStateMask = 10,
  kComPortPurgeData = 12,
};
constexpr uint8_t kComPortServerCode = 100;

// SET-CONTROL values of the lines and of flow control; PURGE-DATA values.
constexpr uint8_t kControlNoFlowControl = 1;
constexpr uint8_t kControlDtrOn = 8, kControlDtrOff = 9, kControlRtsOn = 11, kControlRtsOff = 12;
constexpr uint8_t kPurgeServerReceived = 1, kPurgeServerToSend = 2, kPurgeServerBoth = 3;
// Line-state bits of overrun, parity and framing errors and break: the same bits as
// LineErrorFlags.
constexpr uint8_t kLineStateErrorBits = 0x02 | 0x04 | 0x08 | 0x10;

// A SET-CONTROL answer reports the state of the group asked about (outbound flow control
// 0..3, break 4..6, DTR 7..9, RTS 10..12, inbound flow control 13..19).
int ControlGroup(uint8_t value);

class Rfc2217Session {
 public:
  static constexpr size_t kMaxInputBytes = 64 * 1024;
  static constexpr size_t kMaxOutputBytes = 4 * 1024;
  using Answer = std::optional<std::vector<uint8_t>>;

  // Queues the options this client wants: binary both ways, no go-ahead, and Com Port
  // Control.
  [[nodiscard]] bool Offer();
  // Takes in bytes from the server. False once the session has failed.
  [[nodiscard]] bool Receive(const uint8_t* bytes, size_t count);
  bool Failed() const { return failed_; }
  bool ComPortAccepted() const { return localOn_.test(telnet::kOptionComPort); }
  bool ComPortRefused() const { return comPortRefused_; }

  // Queues a Com Port command and forgets the earlier answer to it.
  [[nodiscard]] bool Ask(uint8_t command, const std::vector<uint8_t>& value);
  // The server's latest answer to command since it was last asked.
  const Answer& AnswerTo(uint8_t command) const { return answers_.at(command); }
  void ForgetAnswer(uint8_t command) { answers_.at(command).reset(); }
  // Whether the server was left silent by the last change of a control line or purge; an
  // answer that comes later clears it.
  bool controlUnanswered = false;
  bool purgeUnanswered = false;

  // Data from the server, oldest first.
  size_t TakeInput(uint8_t* buffer, size_t count);
  size_t InputSize() const { return input_.size(); }
  void DropInput() { input_.clear(); }
  // LineErrorFlags reported since the last call.
  uint32_t TakeLineErrors();

  // Bytes for the server, to be sent from the front; Sent(n) drops the first n.
  const std::vector<uint8_t>& Output() const { return output_; }
  void Sent(size_t count);
  // Adds bytes to the output as they stand. False (and the session failed) when too much
  // waits already.
  [[nodiscard]] bool QueueOutput(const std::vector<uint8_t>& bytes);

 private:
  void TakeData(const uint8_t* data, size_t count);
  void Handle(const TelnetEvent& event);
  void HandleOptionRequest(uint8_t command, uint8_t option);
  void Fail();

  TelnetReceiver receiver_;
  std::deque<uint8_t> input_;
  std::vector<uint8_t> output_;
  // The latest answer to each Com Port command (server codes 100..112) since it was asked.
  std::array<Answer, 13> answers_{};
  uint32_t lineErrors_ = 0;
  // Telnet options: those we offered or asked for and await, and those in force.
  std::bitset<256> localAsked_, localOn_, localRefused_;
  std::bitset<256> remoteAsked_, remoteOn_, remoteRefused_;
  bool comPortRefused_ = false;
  bool failed_ = false;
};

}  // namespace platform
