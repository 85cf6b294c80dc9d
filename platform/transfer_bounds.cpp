#include "platform/transfer_bounds.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>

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

void ArrivalPacing::Arrived(size_t count, uint64_t nowUs) {
  if (count == 0) return;
  if (count_ == 0) firstUs_ = nowUs;
  count_ += count;
}

uint64_t ArrivalPacing::PauseUs(size_t missing, uint64_t waitMs, uint64_t nowUs) const {
  // A sleep ends up to the timer slack (50 us by default) late: the pause ends this much
  // before the last byte is due, and one too short for that is not taken.
  constexpr uint64_t kEarlyUs = 100;
  constexpr uint64_t kShortestUs = 200;
  constexpr uint64_t kBitUsTimesBaud = 10 * 1000000;  // 10 bits a byte, in us at 1 baud
  if (baud_ == 0 || missing == 0 || count_ == 0) return 0;
  // The bytes after the first took at least half their line time: they come at the line's
  // pace, not in a burst.
  const uint64_t sinceFirstUs = nowUs > firstUs_ ? nowUs - firstUs_ : 0;
  if (sinceFirstUs * 2 * baud_ < static_cast<uint64_t>(count_ - 1) * kBitUsTimesBaud) return 0;
  const uint64_t lineUs =
      missing > kNoDeadline / kBitUsTimesBaud ? kNoDeadline : static_cast<uint64_t>(missing) * kBitUsTimesBaud / baud_;
  if (lineUs < kShortestUs + kEarlyUs) return 0;
  uint64_t pause = lineUs - kEarlyUs;
  if (waitMs != kNoDeadline) pause = std::min(pause, waitMs * 1000);
  return pause < kShortestUs ? 0 : pause;
}

uint64_t MonotonicUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000 + static_cast<uint64_t>(t.tv_nsec) / 1000;
}

void WaitingCalls::Set(std::function<void()> waiting, uint32_t periodMs) {
  waiting_ = std::move(waiting);
  periodUs_ = static_cast<uint64_t>(periodMs == 0 ? 1 : periodMs) * 1000;
  lastUs_ = 0;  // due at the first wait
}

uint64_t WaitingCalls::SliceUs(uint64_t waitUs, uint64_t nowUs) const {
  if (!waiting_) return waitUs;
  const uint64_t sinceUs = nowUs > lastUs_ ? nowUs - lastUs_ : 0;
  return std::min(waitUs, sinceUs >= periodUs_ ? 0 : periodUs_ - sinceUs);
}

void WaitingCalls::CallIfDue(uint64_t nowUs) {
  if (!waiting_ || nowUs < lastUs_ + periodUs_) return;
  lastUs_ = nowUs;
  waiting_();
}

void Pause(uint64_t pauseUs, WaitingCalls& waiting) {
  const uint64_t endUs = MonotonicUs() + pauseUs;
  for (uint64_t nowUs = MonotonicUs(); nowUs < endUs; nowUs = MonotonicUs()) {
    const uint64_t us = waiting.SliceUs(endUs - nowUs, nowUs);
    timespec t{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
    waiting.CallIfDue(MonotonicUs());
  }
}

}  // namespace platform
