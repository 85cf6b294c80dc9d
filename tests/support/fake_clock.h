// The clock of the unit tests: time stands still until the test or a fake port moves it.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace platform {

// Test clock: time stands still until Advance() or SleepMs() moves it. FakeSerialPort
// advances it by the time a read or write would have waited.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(uint64_t startMs = 1000) : nowMs_(startMs) {}
  uint64_t TickMs() override { return nowMs_; }
  void SleepMs(uint32_t ms) override { nowMs_ += ms; }
  CalendarTime Now() override;
  void Advance(uint64_t ms) { nowMs_ += ms; }
  // Calendar time reported by Now(); the millisecond part follows TickMs().
  void SetCalendar(const CalendarTime& t) { calendar_ = t; calendarBaseMs_ = nowMs_; }

 private:
  uint64_t nowMs_;
  CalendarTime calendar_{2026, 1, 2, 5, 3, 4, 5, 0};  // 2026-01-02 03:04:05.000, a Friday
  uint64_t calendarBaseMs_ = 1000;
};

}  // namespace platform
