#include "platform/rfc2217_port.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/transfer_bounds.h"

namespace platform {

namespace {

using telnet::kIac;

// Com Port Control commands, as the client sends them; the server answers with the code
// plus kServerCode.
enum ComPortCommand : uint8_t {
  kSetBaudRate = 1,
  kSetDataSize = 2,
  kSetParity = 3,
  kSetStopSize = 4,
  kSetControl = 5,
  kNotifyLineState = 6,
  kSetLineStateMask = 10,
  kPurgeData = 12,
};
constexpr uint8_t kServerCode = 100;

constexpr uint8_t kParityNone = 1;
constexpr uint8_t kOneStopBit = 1;
constexpr uint8_t kNoFlowControl = 1;
constexpr uint8_t kDtrOn = 8, kDtrOff = 9, kRtsOn = 11, kRtsOff = 12;
constexpr uint8_t kPurgeReceived = 1, kPurgeToSend = 2, kPurgeBoth = 3;
// Line-state bits the server reports: overrun, parity, framing error and break, the same
// bits as LineErrorFlags.
constexpr uint8_t kLineErrorBits = kLineOverrun | kLineParityError | kLineFrameError | kLineBreak;

// The options this port uses in each direction.
bool WeOffer(uint8_t option) {
  return option == telnet::kOptionBinary || option == telnet::kOptionSuppressGoAhead ||
         option == telnet::kOptionComPort;
}
bool WeAccept(uint8_t option) {
  return option == telnet::kOptionBinary || option == telnet::kOptionSuppressGoAhead;
}

std::vector<uint8_t> OptionRequest(uint8_t command, uint8_t option) { return {kIac, command, option}; }

std::vector<uint8_t> ComPortFrame(uint8_t command, const std::vector<uint8_t>& value) {
  std::vector<uint8_t> frame = {kIac, telnet::kSb, telnet::kOptionComPort, command};
  for (uint8_t b : value) {
    frame.push_back(b);
    if (b == kIac) frame.push_back(kIac);
  }
  frame.insert(frame.end(), {kIac, telnet::kSe});
  return frame;
}

std::vector<uint8_t> BigEndian32(uint32_t value) {
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value)};
}

bool AnyAnswer(const std::vector<uint8_t>&, const std::vector<uint8_t>& answer) { return !answer.empty(); }

// A SET-CONTROL answer reports the state of the group asked about (outbound flow control
// 0..3, break 4..6, DTR 7..9, RTS 10..12, inbound flow control 13..19); answers about
// another group are not the answer awaited.
int ControlGroup(uint8_t value) {
  if (value <= 3) return 0;
  if (value <= 6) return 1;
  if (value <= 9) return 2;
  if (value <= 12) return 3;
  return 4;
}
bool SameControlGroup(const std::vector<uint8_t>& request, const std::vector<uint8_t>& answer) {
  return answer.size() == 1 && ControlGroup(answer[0]) == ControlGroup(request[0]);
}

// errno for a name lookup that failed.
int LookupError(int code) {
  if (code == EAI_SYSTEM) return errno;
  if (code == EAI_MEMORY) return ENOMEM;
  return ENOENT;
}

// The errors of a connection the other end has ended.
bool ConnectionGone(int error) {
  return error == ECONNRESET || error == EPIPE || error == ENOTCONN || error == ETIMEDOUT || error == EHOSTUNREACH ||
         error == ENETUNREACH;
}

}  // namespace

Rfc2217Port::Rfc2217Port(Clock& clock, Rfc2217Limits limits) : clock_(clock), limits_(limits) {}

Rfc2217Port::~Rfc2217Port() { Close(); }

bool Rfc2217Port::Connect(const NetworkPortAddress& address, uint64_t deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int lookup = getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found);
  if (lookup != 0) {
    openError_ = LookupError(lookup);
    return false;
  }
  openError_ = ETIMEDOUT;
  for (const addrinfo* ai = found; ai != nullptr && fd_ < 0; ai = ai->ai_next) {
    const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      openError_ = errno;
      continue;
    }
    int error = connect(fd, ai->ai_addr, ai->ai_addrlen) == 0 ? 0 : errno;
    while (error == EINPROGRESS || error == EINTR) {
      const uint64_t now = clock_.TickMs();
      const int events = now >= deadline ? 0 : PollFor(fd, POLLOUT, deadline - now);
      if (events == 0) {
        error = ETIMEDOUT;
      } else if (events > 0 && (events & (POLLOUT | POLLERR | POLLHUP)) != 0) {
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
      } else if (events < 0) {
        error = errno;
      }
    }
    if (error == 0) {
      fd_ = fd;
    } else {
      openError_ = error;
      close(fd);
      if (error == ETIMEDOUT) break;  // the time is spent for every further address too
    }
  }
  freeaddrinfo(found);
  if (fd_ < 0) return false;
  // Request and answer, a few bytes each way: nothing is to wait for more to send.
  const int on = 1;
  (void)setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  (void)setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  openError_ = 0;
  return true;
}

bool Rfc2217Port::Open(const std::string& name) {
  Close();
  openError_ = 0;
  const std::optional<NetworkPortAddress> address = ParseNetworkPortName(name);
  if (!address) {
    openError_ = EINVAL;
    return false;
  }
  if (!Connect(*address, clock_.TickMs() + limits_.connectMs)) return false;
  open_ = true;
  if (!NegotiateComPort(clock_.TickMs() + limits_.replyMs) || !SetLineFormat(clock_.TickMs() + limits_.replyMs) ||
      broken_) {
    if (openError_ == 0) openError_ = broken_ ? ECONNRESET : EPROTO;
    Close();
    return false;
  }
  return true;
}

bool Rfc2217Port::NegotiateComPort(uint64_t deadline) {
  std::vector<uint8_t> offer;
  for (uint8_t option : {telnet::kOptionBinary, telnet::kOptionSuppressGoAhead, telnet::kOptionComPort}) {
    const std::vector<uint8_t> will = OptionRequest(telnet::kWill, option);
    offer.insert(offer.end(), will.begin(), will.end());
    localAsked_.set(option);
    if (WeAccept(option)) {
      const std::vector<uint8_t> doIt = OptionRequest(telnet::kDo, option);
      offer.insert(offer.end(), doIt.begin(), doIt.end());
      remoteAsked_.set(option);
    }
  }
  if (!Queue(offer) || !Flush(deadline)) return false;
  while (!localOn_.test(telnet::kOptionComPort)) {
    const uint64_t now = clock_.TickMs();
    if (comPortRefused_ || broken_ || now >= deadline) return false;
    if (!Receive(deadline - now)) return false;
  }
  return true;
}

bool Rfc2217Port::SetLineFormat(uint64_t deadline) {
  // Lines with no flow control report their errors; neither needs an answer to go on.
  if (!Queue(ComPortFrame(kSetControl, {kNoFlowControl})) || !Queue(ComPortFrame(kSetLineStateMask, {kLineErrorBits}))) {
    return false;
  }
  const struct {
    uint8_t command;
    uint8_t value;
  } kFormat[] = {{kSetDataSize, 8}, {kSetParity, kParityNone}, {kSetStopSize, kOneStopBit}};
  for (const auto& f : kFormat) {
    const Reply answer = Request(f.command, {f.value}, deadline, AnyAnswer);
    if (!answer || (*answer)[0] != f.value) return false;
  }
  // Rate 0 asks for the rate the line has.
  const Reply rate = Request(kSetBaudRate, BigEndian32(0), deadline, AnyAnswer);
  if (!rate || rate->size() != 4) return false;
  baud_ = (uint32_t{(*rate)[0]} << 24) | (uint32_t{(*rate)[1]} << 16) | (uint32_t{(*rate)[2]} << 8) | (*rate)[3];
  return true;
}

void Rfc2217Port::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  open_ = false;
  broken_ = false;
  baud_ = 0;
  receiver_ = TelnetReceiver();
  input_.clear();
  backlog_.clear();
  answers_ = {};
  lineErrors_ = 0;
  localAsked_.reset();
  localOn_.reset();
  localRefused_.reset();
  remoteAsked_.reset();
  remoteOn_.reset();
  remoteRefused_.reset();
  comPortRefused_ = false;
  controlUnanswered_ = purgeUnanswered_ = false;
}

void Rfc2217Port::Break() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  broken_ = true;
  backlog_.clear();
  backlog_.shrink_to_fit();
}

bool Rfc2217Port::Queue(const std::vector<uint8_t>& bytes) {
  if (broken_ || fd_ < 0) return false;
  if (backlog_.size() + bytes.size() > kMaxBacklogBytes) {
    Break();
    return false;
  }
  backlog_.insert(backlog_.end(), bytes.begin(), bytes.end());
  return true;
}

bool Rfc2217Port::Flush(uint64_t deadline) {
  size_t sent = 0;
  while (sent < backlog_.size() && fd_ >= 0) {
    const ssize_t n = send(fd_, backlog_.data() + sent, backlog_.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      Break();
      return false;
    }
    const uint64_t now = clock_.TickMs();
    if (now >= deadline || PollFor(fd_, POLLOUT, deadline == kNoDeadline ? kNoDeadline : deadline - now) == 0) break;
  }
  if (fd_ < 0) return false;
  backlog_.erase(backlog_.begin(), backlog_.begin() + static_cast<std::ptrdiff_t>(sent));
  return backlog_.empty();
}

Rfc2217Port::Reply Rfc2217Port::Request(uint8_t command, const std::vector<uint8_t>& value, uint64_t deadline,
                                        bool (*fits)(const std::vector<uint8_t>&, const std::vector<uint8_t>&)) {
  Reply& answer = answers_[command];
  answer.reset();
  if (!Queue(ComPortFrame(command, value)) || !Flush(deadline)) return std::nullopt;
  for (;;) {
    // An answer that came just before the connection broke is still the answer.
    if (answer && fits(value, *answer)) return answer;
    answer.reset();
    const uint64_t now = clock_.TickMs();
    if (broken_ || now >= deadline) return std::nullopt;
    static_cast<void>(Receive(deadline - now));
  }
}

bool Rfc2217Port::Receive(uint64_t waitMs) {
  if (broken_ || fd_ < 0) return false;
  const int events = PollFor(fd_, POLLIN, waitMs);
  if (events == 0) return true;
  if (events < 0) {
    Break();
    return false;
  }
  uint8_t buffer[4096];
  const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
    Break();  // closed by the server, or reset
    return false;
  }
  if (n < 0) return true;
  // Acknowledge at once: a server whose replies wait for our acknowledgement (Nagle's rule
  // on its side) would otherwise stall every request/answer turn by the delayed-ACK time.
  const int on = 1;
  (void)setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
  std::vector<uint8_t> data;
  std::vector<TelnetEvent> commands;
  const bool wellFormed = receiver_.Feed(buffer, static_cast<size_t>(n), data, commands);
  // Data and commands in the order they came: a purge's answer drops what came before it.
  size_t taken = 0;
  for (const TelnetEvent& command : commands) {
    TakeData(data.data() + taken, command.dataBefore - taken);
    taken = command.dataBefore;
    Handle(command);
  }
  TakeData(data.data() + taken, data.size() - taken);
  if (!wellFormed) {
    Break();
    return false;
  }
  // Answers to the server's requests go out as far as the connection takes them now.
  if (!backlog_.empty()) Flush(clock_.TickMs());
  return !broken_;
}

void Rfc2217Port::TakeData(const uint8_t* data, size_t count) {
  const size_t room = kMaxInputBytes - std::min(kMaxInputBytes, input_.size());
  if (count > room) lineErrors_ |= kLineOverrun;
  input_.insert(input_.end(), data, data + std::min(count, room));
}

void Rfc2217Port::Handle(const TelnetEvent& event) {
  if (event.command != telnet::kSb) return HandleOptionRequest(event.command, event.option);
  if (event.option != telnet::kOptionComPort || event.payload.empty()) return;
  const uint8_t code = event.payload[0];
  if (code < kServerCode || static_cast<size_t>(code - kServerCode) >= answers_.size()) return;  // requests to a client: none we serve
  const uint8_t command = static_cast<uint8_t>(code - kServerCode);
  std::vector<uint8_t> value(event.payload.begin() + 1, event.payload.end());
  if (command == kNotifyLineState && !value.empty()) lineErrors_ |= value[0] & kLineErrorBits;
  if (command == kPurgeData) input_.clear();
  if (command == kSetControl && value.size() == 1) {
    // Heard to answer about a line: the next change waits for its answer again.
    const int group = ControlGroup(value[0]);
    if (group == ControlGroup(kDtrOn) || group == ControlGroup(kRtsOn)) controlUnanswered_ = false;
  }
  if (command == kPurgeData) purgeUnanswered_ = false;
  answers_[command] = std::move(value);
}

// Each answer changes a state, so a server repeating itself gets no answer twice, and one
// that flips an option back and forth gets no more bytes than it sends.
void Rfc2217Port::HandleOptionRequest(uint8_t command, uint8_t option) {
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
      if (!refused.test(option)) Queue(OptionRequest(no, option));
      refused.set(option);
    } else if (asked.test(option)) {
      asked.reset(option);
      on.set(option);
    } else if (!on.test(option)) {
      on.set(option);
      Queue(OptionRequest(yes, option));
    }
    return;
  }
  if (asked.test(option)) {
    asked.reset(option);  // our offer or request refused
    if (local && option == telnet::kOptionComPort) comPortRefused_ = true;
  } else if (on.test(option)) {
    on.reset(option);
    Queue(OptionRequest(no, option));
  }
}

bool Rfc2217Port::SetBaudRate(uint32_t baud) {
  if (!open_ || broken_ || baud == 0) return false;
  const Reply answer = Request(kSetBaudRate, BigEndian32(baud), clock_.TickMs() + limits_.replyMs, AnyAnswer);
  if (!answer || *answer != BigEndian32(baud)) return false;
  baud_ = baud;
  return true;
}

bool Rfc2217Port::SetTimeouts(const SerialTimeouts& timeouts) {
  if (!open_) return false;
  timeouts_ = timeouts;
  return true;
}

IoResult Rfc2217Port::Read(uint8_t* buffer, size_t count) {
  IoResult result;
  if (!open_) return result;
  result.ok = true;
  if (count == 0) return result;
  TransferBounds bounds = TransferBounds::ForRead(timeouts_, clock_.TickMs(), count);
  for (;;) {
    const size_t take = std::min(input_.size(), count - result.count);
    if (take > 0) {
      std::copy_n(input_.begin(), take, buffer + result.count);
      input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(take));
      result.count += take;
      bounds.DataArrived(clock_.TickMs());
    }
    if (result.count == count) return result;
    // Bytes that came before the connection ended are still read; then the read fails.
    if (broken_) {
      result.ok = false;
      result.lost = true;
      return result;
    }
    const std::optional<uint64_t> wait = bounds.WaitMs(clock_.TickMs());
    if (!wait) return result;
    static_cast<void>(Receive(*wait));
  }
}

IoResult Rfc2217Port::Write(const uint8_t* data, size_t count) {
  IoResult result;
  if (!open_) return result;
  if (broken_) {
    result.lost = true;
    return result;
  }
  result.ok = true;
  const TransferBounds bounds = TransferBounds::ForWrite(timeouts_, clock_.TickMs(), count);
  const auto deadline = [&] {
    const uint64_t now = clock_.TickMs();
    const std::optional<uint64_t> wait = bounds.WaitMs(now);
    return !wait ? now : (*wait == kNoDeadline ? kNoDeadline : now + *wait);
  };
  if (!Flush(deadline())) {
    result.ok = !broken_;
    result.lost = broken_;
    return result;
  }
  std::vector<uint8_t> escaped;
  escaped.reserve(count + 16);
  for (size_t i = 0; i < count; ++i) {
    escaped.push_back(data[i]);
    if (data[i] == kIac) escaped.push_back(kIac);
  }
  size_t sent = 0;
  while (sent < escaped.size()) {
    const ssize_t n = send(fd_, escaped.data() + sent, escaped.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      result.ok = false;
      result.lost = ConnectionGone(errno);
      Break();
      break;
    }
    const uint64_t until = deadline();
    const uint64_t now = clock_.TickMs();
    if (now >= until || PollFor(fd_, POLLOUT, until == kNoDeadline ? kNoDeadline : until - now) == 0) break;
  }
  // Count the bytes whose whole form went out; a doubled 0xFF cut in half counts as written
  // and its second half goes out first next time, so the stream stays well formed.
  size_t position = 0;
  for (size_t i = 0; i < count && position < sent; ++i) {
    position += data[i] == kIac ? 2 : 1;
    ++result.count;
    if (position > sent && result.ok) backlog_.push_back(kIac);
  }
  return result;
}

bool Rfc2217Port::Purge(uint32_t flags) {
  if (!open_ || broken_) return false;
  const bool in = (flags & kPurgeInput) != 0;
  const bool out = (flags & kPurgeOutput) != 0;
  if (!in && !out) return true;
  if (in) input_.clear();
  const uint8_t what = in && out ? kPurgeBoth : (in ? kPurgeReceived : kPurgeToSend);
  if (purgeUnanswered_) return Queue(ComPortFrame(kPurgeData, {what})) && Flush(clock_.TickMs() + limits_.replyMs);
  if (Request(kPurgeData, {what}, clock_.TickMs() + limits_.replyMs, AnyAnswer)) return true;
  if (broken_) return false;
  purgeUnanswered_ = true;
  return true;  // asked; a server that does not confirm purges is not waited for again
}

bool Rfc2217Port::Drain() {
  if (!open_ || broken_) return false;
  const TransferBounds bounds = TransferBounds::ForWrite(timeouts_, clock_.TickMs(), backlog_.size());
  const std::optional<uint64_t> wait = bounds.WaitMs(clock_.TickMs());
  return Flush(!wait || *wait == kNoDeadline ? kNoDeadline : clock_.TickMs() + *wait);
}

uint32_t Rfc2217Port::ClearErrors() {
  const uint32_t errors = lineErrors_;
  lineErrors_ = 0;
  return errors;
}

bool Rfc2217Port::SetControl(uint8_t value) {
  if (!open_ || broken_) return false;
  if (controlUnanswered_) {
    // Still asked, so a server that answers late is heard and waited for again.
    static_cast<void>(Queue(ComPortFrame(kSetControl, {value})) && Flush(clock_.TickMs()));
    return false;
  }
  const Reply answer = Request(kSetControl, {value}, clock_.TickMs() + limits_.replyMs, SameControlGroup);
  if (!answer) {
    controlUnanswered_ = !broken_;
    return false;
  }
  return (*answer)[0] == value;
}

bool Rfc2217Port::SetDtr(bool on) { return SetControl(on ? kDtrOn : kDtrOff); }

bool Rfc2217Port::SetRts(bool on) { return SetControl(on ? kRtsOn : kRtsOff); }

}  // namespace platform
