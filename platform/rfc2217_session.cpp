/*
 * Turns the raw byte stream from an RFC 2217 server into Telnet option negotiation, Com Port
 * answers, line errors and readable data, and builds the bytes to send back. Offer and Ask queue
 * outgoing frames in output_, which the caller sends from the front and trims with Sent. Receive
 * feeds the TelnetReceiver, then passes data and commands to TakeData and Handle in arrival order.
 * Once Fail runs, every queue and receive attempt returns false.
 */
#include "platform/rfc2217_session.h"

#include <algorithm>

#include "platform/serial_port.h"

namespace platform {

namespace {

using telnet::kIac;

// Ties the server's line-state error bits to LineErrorFlags, so Handle can OR them into
// lineErrors_ unchanged.
static_assert(kLineStateErrorBits == (kLineOverrun | kLineParityError | kLineFrameError | kLineBreak));

// The options this client uses in each direction.
bool WeOffer(uint8_t option) {
  // Com Port Control is offered as our own option only; a server's WILL for it is refused because
  // WeAccept leaves it out.
  return option == telnet::kOptionBinary || option == telnet::kOptionSuppressGoAhead ||
         option == telnet::kOptionComPort;
}
bool WeAccept(uint8_t option) {
  return option == telnet::kOptionBinary || option == telnet::kOptionSuppressGoAhead;
}

std::vector<uint8_t> OptionRequest(uint8_t command, uint8_t option) { return {kIac, command, option}; }

}  // namespace

// Example: DTR on (8) and DTR off (9) both give group 2, RTS on (11) gives 3, and anything above
// 12 gives 4.
int ControlGroup(uint8_t value) {
  if (value <= 3) return 0;
  if (value <= 6) return 1;
  if (value <= 9) return 2;
  if (value <= 12) return 3;
  return 4;
}

// Frees the queued output; failed_ stays set, so later queueing and receiving return false.
void Rfc2217Session::Fail() {
  failed_ = true;
  output_.clear();
  output_.shrink_to_fit();
}

bool Rfc2217Session::QueueOutput(const std::vector<uint8_t>& bytes) {
  if (failed_) return false;
  // Example: with 4090 bytes waiting, a 10-byte frame exceeds 4096 and fails the session; nothing
  // is ever queued in part.
  if (output_.size() + bytes.size() > kMaxOutputBytes) {
    Fail();
    return false;
  }
  output_.insert(output_.end(), bytes.begin(), bytes.end());
  return true;
}

void Rfc2217Session::Sent(size_t count) {
  // The min keeps a count larger than the queue from erasing past its end.
  output_.erase(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(std::min(count, output_.size())));
}

bool Rfc2217Session::Offer() {
  std::vector<uint8_t> offer;
  for (uint8_t option : {telnet::kOptionBinary, telnet::kOptionSuppressGoAhead, telnet::kOptionComPort}) {
    const std::vector<uint8_t> will = OptionRequest(telnet::kWill, option);
    offer.insert(offer.end(), will.begin(), will.end());
    // Marking the option as asked lets the server's agreeing reply count as confirmation instead
    // of being answered again.
    localAsked_.set(option);
    if (WeAccept(option)) {
      const std::vector<uint8_t> doIt = OptionRequest(telnet::kDo, option);
      offer.insert(offer.end(), doIt.begin(), doIt.end());
      remoteAsked_.set(option);
    }
  }
  return QueueOutput(offer);
}

bool Rfc2217Session::Ask(uint8_t command, const std::vector<uint8_t>& value) {
  ForgetAnswer(command);
  std::vector<uint8_t> frame = {kIac, telnet::kSb, telnet::kOptionComPort, command};
  for (uint8_t b : value) {
    frame.push_back(b);
    // A value byte 255 is sent doubled, so the server reads it as data rather than as the start of
    // a command.
    if (b == kIac) frame.push_back(kIac);
  }
  frame.insert(frame.end(), {kIac, telnet::kSe});
  return QueueOutput(frame);
}

bool Rfc2217Session::Receive(const uint8_t* bytes, size_t count) {
  if (failed_) return false;
  std::vector<uint8_t> data;
  std::vector<TelnetEvent> commands;
  const bool wellFormed = receiver_.Feed(bytes, count, data, commands);
  // Data and commands in the order they came: a purge's answer drops what came before it.
  size_t taken = 0;
  for (const TelnetEvent& command : commands) {
    TakeData(data.data() + taken, command.dataBefore - taken);
    taken = command.dataBefore;
    Handle(command);
  }
  TakeData(data.data() + taken, data.size() - taken);
  // Data and commands parsed before the malformed byte are still taken before the session fails.
  if (!wellFormed) Fail();
  return !failed_;
}

void Rfc2217Session::TakeData(const uint8_t* data, size_t count) {
  // The min keeps room at 0, not wrapping, if input_ already holds the limit. Example: 65530 held
  // and 10 arriving keeps 6 and flags an overrun.
  const size_t room = kMaxInputBytes - std::min(kMaxInputBytes, input_.size());
  if (count > room) lineErrors_ |= kLineOverrun;
  input_.insert(input_.end(), data, data + std::min(count, room));
}

size_t Rfc2217Session::TakeInput(uint8_t* buffer, size_t count) {
  const size_t take = std::min(input_.size(), count);
  std::copy_n(input_.begin(), take, buffer);
  input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(take));
  return take;
}

uint32_t Rfc2217Session::TakeLineErrors() {
  const uint32_t errors = lineErrors_;
  lineErrors_ = 0;
  return errors;
}

void Rfc2217Session::Handle(const TelnetEvent& event) {
  if (event.command != telnet::kSb) return HandleOptionRequest(event.command, event.option);
  if (event.option != telnet::kOptionComPort || event.payload.empty()) return;
  const uint8_t code = event.payload[0];
  // Requests to a client (codes below 100): none that this one serves.
  if (code < kComPortServerCode || static_cast<size_t>(code - kComPortServerCode) >= answers_.size()) return;
  const uint8_t command = static_cast<uint8_t>(code - kComPortServerCode);
  std::vector<uint8_t> value(event.payload.begin() + 1, event.payload.end());
  // Only the error bits of the line state are kept; other bits are dropped.
  if (command == kComPortNotifyLineState && !value.empty()) lineErrors_ |= value[0] & kLineStateErrorBits;
  if (command == kComPortPurgeData) {
    input_.clear();
    purgeUnanswered = false;
  }
  // Heard to answer about a line: the next change waits for its answer again.
  if (command == kComPortSetControl && value.size() == 1) {
    const int group = ControlGroup(value[0]);
    // Any answer in the DTR or RTS group clears the flag, e.g. value 9 maps to group 2, like DTR
    // on.
    if (group == ControlGroup(kControlDtrOn) || group == ControlGroup(kControlRtsOn)) controlUnanswered = false;
  }
  answers_[command] = std::move(value);
}

// Each answer changes a state, so a server repeating itself gets no answer twice, and one
// that flips an option back and forth gets no more bytes than it sends.
void Rfc2217Session::HandleOptionRequest(uint8_t command, uint8_t option) {
  // DO and DONT concern our options, WILL and WONT the server's.
  const bool local = command == telnet::kDo || command == telnet::kDont;
  const bool enable = command == telnet::kDo || command == telnet::kWill;
  std::bitset<256>& asked = local ? localAsked_ : remoteAsked_;
  std::bitset<256>& on = local ? localOn_ : remoteOn_;
  std::bitset<256>& refused = local ? localRefused_ : remoteRefused_;
  const bool supported = local ? WeOffer(option) : WeAccept(option);
  const uint8_t yes = local ? telnet::kWill : telnet::kDo;
  const uint8_t no = local ? telnet::kWont : telnet::kDont;
  if (enable) {
    if (!supported) {
      // The refusal is sent once per option, so a server repeating a request gets no further
      // bytes.
      if (!refused.test(option)) static_cast<void>(QueueOutput(OptionRequest(no, option)));
      refused.set(option);
    } else if (asked.test(option)) {
      asked.reset(option);
      on.set(option);
    } else if (!on.test(option)) {
      on.set(option);
      static_cast<void>(QueueOutput(OptionRequest(yes, option)));
    }
    return;
  }
  if (asked.test(option)) {
    asked.reset(option);  // our offer or request refused
    // Remembered for ComPortRefused(), since the asked bit alone is cleared.
    if (local && option == telnet::kOptionComPort) comPortRefused_ = true;
  } else if (on.test(option)) {
    // Disabling an option in force is acknowledged once; the cleared bit keeps a repeat
    // unanswered.
    on.reset(option);
    static_cast<void>(QueueOutput(OptionRequest(no, option)));
  }
}

}  // namespace platform
