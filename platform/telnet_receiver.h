// The receive side of a Telnet connection, as a network serial port (RFC 2217) sees it:
// bytes from the socket in, data bytes and completed Telnet commands out. IAC IAC becomes
// one data byte 0xFF; a subnegotiation longer than kMaxSubnegotiationBytes and any sequence
// Telnet does not allow put the receiver into a lasting error state instead of growing or
// guessing. It keeps no more than one subnegotiation's bytes between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

namespace telnet {
constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kDo = 253;
constexpr uint8_t kWont = 252;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;

constexpr uint8_t kOptionBinary = 0;
constexpr uint8_t kOptionSuppressGoAhead = 3;
constexpr uint8_t kOptionComPort = 44;
}  // namespace telnet

// One completed Telnet command: an option request (WILL, WONT, DO or DONT with its
// option) or a subnegotiation (command SB, its option, and the bytes between the option
// and IAC SE, with IAC IAC already undone). dataBefore is the size the data vector had when
// the command completed, so a caller can tell which data came before it and which after.
struct TelnetEvent {
  uint8_t command = 0;
  uint8_t option = 0;
  std::vector<uint8_t> payload;
  size_t dataBefore = 0;
  bool operator==(const TelnetEvent&) const = default;
};

class TelnetReceiver {
 public:
  // RFC 2217's longest reply, the signature text, stays far below this.
  static constexpr size_t kMaxSubnegotiationBytes = 1024;

  enum class Error {
    None,
    Malformed,                // IAC followed by a byte Telnet does not allow there
    SubnegotiationTooLong,    // more than kMaxSubnegotiationBytes without IAC SE
  };

  // Appends the data bytes among bytes to data and the commands they complete to events.
  // False once the stream is in error (now or before); nothing is appended from then on.
  [[nodiscard]] bool Feed(const uint8_t* bytes, size_t count, std::vector<uint8_t>& data,
                          std::vector<TelnetEvent>& events);
  Error error() const { return error_; }

 private:
  enum class State { Data, Iac, Option, SubnegotiationOption, Subnegotiation, SubnegotiationIac };
  [[nodiscard]] bool Fail(Error error);
  [[nodiscard]] bool AddSubnegotiationByte(uint8_t byte);

  State state_ = State::Data;
  Error error_ = Error::None;
  uint8_t command_ = 0;
  uint8_t option_ = 0;
  std::vector<uint8_t> payload_;
};

}  // namespace platform
