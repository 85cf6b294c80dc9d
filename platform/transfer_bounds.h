// The time bounds of one read or write under SerialTimeouts, shared by every port that
// waits on a file descriptor, and the poll() wait they are measured with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

#include "platform/serial_port.h"

namespace platform {

constexpr uint64_t kNoDeadline = std::numeric_limits<uint64_t>::max();

class TransferBounds {
 public:
  // A read of count bytes starting at startMs: the total bound and, once a byte has come,
  // the interval bound.
  static TransferBounds ForRead(const SerialTimeouts& timeouts, uint64_t startMs, size_t count);
  // A write of count bytes: the total bound only.
  static TransferBounds ForWrite(const SerialTimeouts& timeouts, uint64_t startMs, size_t count);

  // Data arrived at nowMs: the interval bound starts again.
  void DataArrived(uint64_t nowMs);
  // How long the transfer may still wait for more at nowMs (kNoDeadline: without limit), or
  // nothing when a bound has run out.
  std::optional<uint64_t> WaitMs(uint64_t nowMs) const;

 private:
  uint64_t deadline_ = kNoDeadline;
  uint32_t intervalMs_ = 0;
  uint64_t lastDataMs_ = 0;
  bool dataArrived_ = false;
};

// Waits up to waitMs (kNoDeadline: without limit) for events on fd. Returns the revents,
// 0 when the wait ran out, or -1 on a failure other than an interrupted wait (which counts
// as "something may have happened", so the caller looks again).
int PollFor(int fd, short events, uint64_t waitMs);

// A read whose bytes are flowing at the line rate, one or a few at a time, and still misses
// some need not look again before the missing ones can have crossed the line: waking for
// every byte an adapter passes on by itself costs CPU for nothing. Bytes that come faster
// than the line carries them (a pseudo-terminal, an adapter's buffered burst) are read as
// soon as they are there. Times are microseconds on a monotonic clock.
class ArrivalPacing {
 public:
  explicit ArrivalPacing(uint32_t baud) : baud_(baud) {}
  // count bytes were read at nowUs.
  void Arrived(size_t count, uint64_t nowUs);
  // How long to sleep before looking for `missing` more bytes, within a wait of waitMs
  // (kNoDeadline: without limit): until a little before the last of them is due at 10 bits
  // a byte, the fewest a byte can take; 0 when the bytes so far came faster than the line
  // or no pause is worth a sleep.
  uint64_t PauseUs(size_t missing, uint64_t waitMs, uint64_t nowUs) const;

 private:
  uint32_t baud_;
  size_t count_ = 0;
  uint64_t firstUs_ = 0;
};

// Microseconds on the monotonic clock, for ArrivalPacing.
uint64_t MonotonicUs();

// A port's wait callback (a GUI processes its events there), called at least every period
// while the port waits, counted across reads and writes: however the waits are cut up (a
// loop of short reads, a read that ends part way into a slice), the caller never goes longer
// than the period between two calls while it waits on the line.
class WaitingCalls {
 public:
  void Set(std::function<void()> waiting, uint32_t periodMs);
  // The longest the next wait may last at nowUs, at most waitUs (kNoDeadline: without
  // limit), before the callback is due: waitUs when there is no callback.
  uint64_t SliceUs(uint64_t waitUs, uint64_t nowUs) const;
  // Calls the callback when its period has passed at nowUs.
  void CallIfDue(uint64_t nowUs);

 private:
  std::function<void()> waiting_;
  uint64_t periodUs_ = 0;
  uint64_t lastUs_ = 0;
};

// Sleeps pauseUs, with the callback called as it falls due.
void Pause(uint64_t pauseUs, WaitingCalls& waiting);

}  // namespace platform
