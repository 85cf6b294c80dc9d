#include "platform/transfer_bounds.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

// Total bound of a transfer of count bytes, as an absolute tick, or kNoDeadline when both
// parts are 0.
uint64_t TotalDeadline(uint64_t startMs, uint32_t constantMs, uint32_t perByteMs, size_t count) {
  if (constantMs == 0 && perByteMs == 0) return kNoDeadline;
  // A bound too large to represent is no bound.
  if (perByteMs != 0 && count > (kNoDeadline - startMs - constantMs) / perByteMs) return kNoDeadline;
  return startMs + constantMs + static_cast<uint64_t>(perByteMs) * count;
}

}  // namespace

TransferBounds TransferBounds::ForRead(const SerialTimeouts& timeouts, uint64_t startMs, size_t count) {
  TransferBounds b;
  b.deadline_ = TotalDeadline(startMs, timeouts.readTotalConstantMs, timeouts.readTotalPerByteMs, count);
  b.intervalMs_ = timeouts.readIntervalMs;
  b.lastDataMs_ = startMs;
  return b;
}

TransferBounds TransferBounds::ForWrite(const SerialTimeouts& timeouts, uint64_t startMs, size_t count) {
  TransferBounds b;
  b.deadline_ = TotalDeadline(startMs, timeouts.writeTotalConstantMs, timeouts.writeTotalPerByteMs, count);
  return b;
}

void TransferBounds::DataArrived(uint64_t nowMs) {
  dataArrived_ = true;
  lastDataMs_ = nowMs;
}

std::optional<uint64_t> TransferBounds::WaitMs(uint64_t nowMs) const {
  uint64_t wait = kNoDeadline;
  if (deadline_ != kNoDeadline) {
    if (nowMs >= deadline_) return std::nullopt;
    wait = deadline_ - nowMs;
  }
  if (dataArrived_ && intervalMs_ != 0) {
    const uint64_t intervalEnd = lastDataMs_ + intervalMs_;
    if (nowMs >= intervalEnd) return std::nullopt;
    wait = std::min(wait, intervalEnd - nowMs);
  }
  return wait;
}

int PollFor(int fd, short events, uint64_t waitMs) {
  pollfd p{fd, events, 0};
  const int timeout =
      waitMs == kNoDeadline ? -1 : static_cast<int>(std::min<uint64_t>(waitMs, std::numeric_limits<int>::max()));
  const int r = poll(&p, 1, timeout);
  if (r < 0) return errno == EINTR ? events : -1;
  if (r == 0) return 0;
  return p.revents;
}

}  // namespace platform
