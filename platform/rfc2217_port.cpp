/*
 * Drives a remote serial line over TCP with the RFC 2217 COM-port option. Open connects,
 * negotiates the option, sets 8 data bits, no parity and one stop bit, and reads back the rate;
 * Rfc2217Session holds queued output, received input and the server's answers. Request queues a
 * command, flushes and pumps Receive until a fitting answer or the deadline. Break closes the
 * socket but keeps open_, so later reads and writes report loss until Close.
 */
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

constexpr uint8_t kParityNone = 1;
constexpr uint8_t kOneStopBit = 1;

// Most significant byte first: 115200 gives 00 01 C2 00.
std::vector<uint8_t> BigEndian32(uint32_t value) {
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value)};
}

bool AnyAnswer(const std::vector<uint8_t>&, const std::vector<uint8_t>& answer) { return !answer.empty(); }

// An answer about another group of SET-CONTROL is not the answer awaited.
bool SameControlGroup(const std::vector<uint8_t>& request, const std::vector<uint8_t>& answer) {
  // The answer must also be exactly one byte, so a longer reply never matches.
  return answer.size() == 1 && ControlGroup(answer[0]) == ControlGroup(request[0]);
}

// errno for a name lookup that failed.
int LookupError(int code) {
  // Only EAI_SYSTEM carries a real errno; memory shortage becomes ENOMEM and every other lookup
  // failure ENOENT.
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

// Tries each resolved address in turn, all against one deadline; the first success keeps its
// socket and ends the loop, and openError_ holds the last error.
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
    // EINTR repeats the wait, a wakeup without POLLOUT, POLLERR or POLLHUP polls again, and
    // SO_ERROR gives the connect's outcome, 0 on success.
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
  // Connect gets connectMs; negotiation and line format each get a fresh replyMs from their own
  // start.
  if (!Connect(*address, clock_.TickMs() + limits_.connectMs)) return false;
  open_ = true;
  if (!NegotiateComPort(clock_.TickMs() + limits_.replyMs) || !SetLineFormat(clock_.TickMs() + limits_.replyMs) ||
      broken_) {
    // A step that set no errno reports EPROTO, or ECONNRESET after a break; the broken_ test also
    // fails an open whose answers all came just before the connection broke.
    if (openError_ == 0) openError_ = broken_ ? ECONNRESET : EPROTO;
    Close();
    return false;
  }
  return true;
}

bool Rfc2217Port::NegotiateComPort(uint64_t deadline) {
  // The offer is queued, then sent; the loop receives until the server accepts or refuses, the
  // connection breaks, or the deadline passes.
  if (!session_.Offer()) return false;
  if (!Flush(deadline)) return false;
  while (!session_.ComPortAccepted()) {
    const uint64_t now = clock_.TickMs();
    if (session_.ComPortRefused() || broken_ || now >= deadline) return false;
    if (!Receive(deadline - now)) return false;
  }
  return true;
}

bool Rfc2217Port::SetLineFormat(uint64_t deadline) {
  // Lines with no flow control report their errors; neither needs an answer to go on.
  if (!session_.Ask(kComPortSetControl, {kControlNoFlowControl}) ||
      !session_.Ask(kComPortSetLineStateMask, {kLineStateErrorBits})) {
    Break();
    return false;
  }
  // The two requests queued above go out with the first of these, all share one deadline, and each
  // answer must echo the value asked.
  const struct {
    uint8_t command;
    uint8_t value;
  } kFormat[] = {{kComPortSetDataSize, 8}, {kComPortSetParity, kParityNone}, {kComPortSetStopSize, kOneStopBit}};
  for (const auto& f : kFormat) {
    const Reply answer = Request(f.command, {f.value}, deadline, AnyAnswer);
    if (!answer || (*answer)[0] != f.value) return false;
  }
  // Rate 0 asks for the rate the line has.
  const Reply rate = Request(kComPortSetBaudRate, BigEndian32(0), deadline, AnyAnswer);
  if (!rate || rate->size() != 4) return false;
  // The four answered bytes are joined big-endian: 00 01 C2 00 gives 115200.
  baud_ = (uint32_t{(*rate)[0]} << 24) | (uint32_t{(*rate)[1]} << 16) | (uint32_t{(*rate)[2]} << 8) | (*rate)[3];
  return true;
}

// Clears all connection state, session included, so the port can be opened again.
void Rfc2217Port::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  open_ = false;
  broken_ = false;
  baud_ = 0;
  session_ = Rfc2217Session();
}

// Unlike Close, keeps open_ and the session, so buffered input can still be read and callers see
// the loss.
void Rfc2217Port::Break() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  broken_ = true;
}

bool Rfc2217Port::Queue(const std::vector<uint8_t>& bytes) {
  if (broken_ || fd_ < 0) return false;
  if (session_.QueueOutput(bytes)) return true;
  Break();
  return false;
}

// Sends queued output without blocking, waiting on POLLOUT while the deadline allows; a deadline
// already reached sends only what the socket takes now. True only when nothing is left queued.
bool Rfc2217Port::Flush(uint64_t deadline) {
  size_t sent = 0;
  const std::vector<uint8_t>& output = session_.Output();
  while (sent < output.size() && fd_ >= 0) {
    const ssize_t n = send(fd_, output.data() + sent, output.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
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
  session_.Sent(sent);
  return session_.Output().empty();
}

// An answer that fits rejects is forgotten, so an unrelated reply cannot satisfy a later wait.
Rfc2217Port::Reply Rfc2217Port::Request(uint8_t command, const std::vector<uint8_t>& value, uint64_t deadline,
                                        bool (*fits)(const std::vector<uint8_t>&, const std::vector<uint8_t>&)) {
  if (broken_ || fd_ < 0) return std::nullopt;
  if (!session_.Ask(command, value)) {
    Break();
    return std::nullopt;
  }
  if (!Flush(deadline)) return std::nullopt;
  for (;;) {
    // An answer that came just before the connection broke is still the answer.
    const Reply& answer = session_.AnswerTo(command);
    if (answer && fits(value, *answer)) return answer;
    session_.ForgetAnswer(command);
    const uint64_t now = clock_.TickMs();
    if (broken_ || now >= deadline) return std::nullopt;
    static_cast<void>(Receive(deadline - now));
  }
}

// An expired wait or a read that would block still returns true; false means the connection is
// broken.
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
  if (!session_.Receive(buffer, static_cast<size_t>(n))) {
    Break();
    return false;
  }
  // Answers to the server's requests go out as far as the connection takes them now.
  if (!session_.Output().empty()) Flush(clock_.TickMs());
  return !broken_;
}

bool Rfc2217Port::SetBaudRate(uint32_t baud) {
  // Rate 0 is refused since in the request it asks for the current rate; without an exact
  // four-byte echo baud_ stays unchanged.
  if (!open_ || broken_ || baud == 0) return false;
  const Reply answer = Request(kComPortSetBaudRate, BigEndian32(baud), clock_.TickMs() + limits_.replyMs, AnyAnswer);
  if (!answer || *answer != BigEndian32(baud)) return false;
  baud_ = baud;
  return true;
}

bool Rfc2217Port::SetTimeouts(const SerialTimeouts& timeouts) {
  if (!open_) return false;
  timeouts_ = timeouts;
  return true;
}

// Buffered input is taken first; when TransferBounds allows no more waiting, the bytes read so far
// are returned with ok set.
IoResult Rfc2217Port::Read(uint8_t* buffer, size_t count) {
  IoResult result;
  if (!open_) return result;
  result.ok = true;
  if (count == 0) return result;
  TransferBounds bounds = TransferBounds::ForRead(timeouts_, clock_.TickMs(), count);
  ArrivalPacing pacing(baud_);
  for (;;) {
    const size_t take = session_.TakeInput(buffer + result.count, count - result.count);
    if (take > 0) {
      result.count += take;
      bounds.DataArrived(clock_.TickMs());
      pacing.Arrived(take, MonotonicUs());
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
    // The pacing pause follows only a take of bytes; the non-waiting Receive after it collects
    // what arrived meanwhile.
    const uint64_t pauseUs = take > 0 ? pacing.PauseUs(count - result.count, *wait, MonotonicUs()) : 0;
    if (pauseUs != 0) {
      Pause(pauseUs, waiting_);
      static_cast<void>(Receive(0));
      continue;
    }
    // Microseconds are capped at kNoDeadline so a large wait cannot overflow; a shorter slice is
    // rounded up to whole milliseconds, 1500 microseconds giving 2.
    const uint64_t waitUs = *wait > kNoDeadline / 1000 ? kNoDeadline : *wait * 1000;
    const uint64_t sliceUs = waiting_.SliceUs(waitUs, MonotonicUs());
    static_cast<void>(Receive(sliceUs < waitUs ? (sliceUs + 999) / 1000 : *wait));
    waiting_.CallIfDue(MonotonicUs());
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
  // Recomputed at each wait from the write bounds; no remaining wait means now, so sending stops
  // at the next would-block.
  const auto deadline = [&] {
    const uint64_t now = clock_.TickMs();
    const std::optional<uint64_t> wait = bounds.WaitMs(now);
    return !wait ? now : (*wait == kNoDeadline ? kNoDeadline : now + *wait);
  };
  // Queued protocol output, such as a half-sent doubled 0xFF, goes before new data to keep the
  // stream in order; if it does not finish, nothing new is written.
  if (!Flush(deadline())) {
    result.ok = !broken_;
    result.lost = broken_;
    return result;
  }
  // In pieces, so a large write costs no copy of its size.
  constexpr size_t kPiece = 4096;
  std::vector<uint8_t> escaped;
  escaped.reserve(2 * kPiece);
  while (result.count < count) {
    const size_t first = result.count;
    const size_t end = std::min(count, first + kPiece);
    escaped.clear();
    // Each 0xFF data byte is doubled so it is not read as IAC; a 4096-byte piece becomes at most
    // 8192 bytes.
    for (size_t i = first; i < end; ++i) {
      escaped.push_back(data[i]);
      if (data[i] == kIac) escaped.push_back(kIac);
    }
    size_t sent = 0;
    bool stopped = false;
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
        stopped = true;
        break;
      }
      const uint64_t until = deadline();
      const uint64_t now = clock_.TickMs();
      if (now >= until || PollFor(fd_, POLLOUT, until == kNoDeadline ? kNoDeadline : until - now) == 0) {
        stopped = true;
        break;
      }
    }
    // Count the bytes whose whole form went out; a doubled 0xFF cut in half counts as
    // written and its second half goes out first next time, so the stream stays well formed.
    size_t position = 0;
    // Example: data 41 FF is sent as 41 FF FF; with 2 bytes out both data bytes count and one FF
    // is queued.
    for (size_t i = first; i < end && position < sent; ++i) {
      position += data[i] == kIac ? 2 : 1;
      ++result.count;
      if (position > sent && result.ok) static_cast<void>(Queue({kIac}));
    }
    if (stopped) break;
  }
  return result;
}

bool Rfc2217Port::Purge(uint32_t flags) {
  if (!open_ || broken_) return false;
  const bool in = (flags & kPurgeInput) != 0;
  const bool out = (flags & kPurgeOutput) != 0;
  if (!in && !out) return true;
  if (in) session_.DropInput();
  // An input purge also drops what the session already holds.
  const uint8_t what = in && out ? kPurgeServerBoth : (in ? kPurgeServerReceived : kPurgeServerToSend);
  // Once a purge went unanswered, later ones are queued and flushed but never awaited.
  if (session_.purgeUnanswered) {
    if (!session_.Ask(kComPortPurgeData, {what})) Break();
    return Flush(clock_.TickMs() + limits_.replyMs);
  }
  if (Request(kComPortPurgeData, {what}, clock_.TickMs() + limits_.replyMs, AnyAnswer)) return true;
  if (broken_) return false;
  session_.purgeUnanswered = true;
  return true;  // asked; a server that does not confirm purges is not waited for again
}

bool Rfc2217Port::Drain() {
  if (!open_ || broken_) return false;
  // Bounds are sized by the output still queued; no remaining wait means no limit.
  const TransferBounds bounds = TransferBounds::ForWrite(timeouts_, clock_.TickMs(), session_.Output().size());
  const std::optional<uint64_t> wait = bounds.WaitMs(clock_.TickMs());
  return Flush(!wait || *wait == kNoDeadline ? kNoDeadline : clock_.TickMs() + *wait);
}

uint32_t Rfc2217Port::ClearErrors() { return session_.TakeLineErrors(); }

// Waits for an answer in the same control group and succeeds only when it echoes value; after one
// unanswered request, later calls send without waiting and return false.
bool Rfc2217Port::SetControl(uint8_t value) {
  if (!open_ || broken_) return false;
  if (session_.controlUnanswered) {
    // Still asked, so a server that answers late is heard and waited for again.
    if (!session_.Ask(kComPortSetControl, {value})) Break();
    static_cast<void>(Flush(clock_.TickMs()));
    return false;
  }
  const Reply answer = Request(kComPortSetControl, {value}, clock_.TickMs() + limits_.replyMs, SameControlGroup);
  if (!answer) {
    // A break is not recorded as unanswered.
    session_.controlUnanswered = !broken_;
    return false;
  }
  return (*answer)[0] == value;
}

bool Rfc2217Port::SetDtr(bool on) { return SetControl(on ? kControlDtrOn : kControlDtrOff); }

bool Rfc2217Port::SetRts(bool on) { return SetControl(on ? kControlRtsOn : kControlRtsOff); }

}  // namespace platform
