#include "platform/telnet_receiver.h"

namespace platform {

namespace {

// NOP, Data Mark, Break, Interrupt Process, Abort Output, Are You There, Erase Character,
// Erase Line, Go Ahead: commands without an argument that a serial port has no use for.
bool IsSimpleCommand(uint8_t byte) { return byte >= 241 && byte <= 249; }

bool IsOptionRequest(uint8_t byte) {
  return byte == telnet::kWill || byte == telnet::kWont || byte == telnet::kDo || byte == telnet::kDont;
}

}  // namespace

bool TelnetReceiver::Fail(Error error) {
  error_ = error;
  payload_.clear();
  payload_.shrink_to_fit();
  return false;
}

bool TelnetReceiver::AddSubnegotiationByte(uint8_t byte) {
  if (payload_.size() >= kMaxSubnegotiationBytes) return Fail(Error::SubnegotiationTooLong);
  payload_.push_back(byte);
  return true;
}

bool TelnetReceiver::Feed(const uint8_t* bytes, size_t count, std::vector<uint8_t>& data,
                          std::vector<TelnetEvent>& events) {
  if (error_ != Error::None) return false;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    switch (state_) {
      case State::Data:
        if (b == telnet::kIac) {
          state_ = State::Iac;
        } else {
          data.push_back(b);
        }
        break;
      case State::Iac:
        if (b == telnet::kIac) {
          data.push_back(b);
          state_ = State::Data;
        } else if (IsOptionRequest(b)) {
          command_ = b;
          state_ = State::Option;
        } else if (b == telnet::kSb) {
          state_ = State::SubnegotiationOption;
        } else if (IsSimpleCommand(b)) {
          state_ = State::Data;
        } else {
          return Fail(Error::Malformed);  // SE outside a subnegotiation, or no command at all
        }
        break;
      case State::Option:
        events.push_back(TelnetEvent{command_, b, {}, data.size()});
        state_ = State::Data;
        break;
      case State::SubnegotiationOption:
        if (b == telnet::kIac) return Fail(Error::Malformed);  // a subnegotiation names its option
        option_ = b;
        payload_.clear();
        state_ = State::Subnegotiation;
        break;
      case State::Subnegotiation:
        if (b == telnet::kIac) {
          state_ = State::SubnegotiationIac;
        } else if (!AddSubnegotiationByte(b)) {
          return false;
        }
        break;
      case State::SubnegotiationIac:
        if (b == telnet::kIac) {
          if (!AddSubnegotiationByte(b)) return false;
          state_ = State::Subnegotiation;
        } else if (b == telnet::kSe) {
          events.push_back(TelnetEvent{telnet::kSb, option_, payload_, data.size()});
          payload_.clear();
          state_ = State::Data;
        } else {
          return Fail(Error::Malformed);  // an undoubled IAC inside a subnegotiation
        }
        break;
    }
  }
  return true;
}

}  // namespace platform
