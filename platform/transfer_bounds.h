// The time bounds of one read or write under SerialTimeouts, shared by every port that
// waits on a file descriptor, and the poll() wait they are measured with.
#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace platform
