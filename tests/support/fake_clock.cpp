#include "tests/support/fake_clock.h"

namespace platform {

CalendarTime FakeClock::Now() {
  // Seconds and milliseconds move with the fake tick counter; larger fields stay as set.
  CalendarTime t = calendar_;
  const uint64_t elapsed = nowMs_ - calendarBaseMs_;
  const uint64_t totalMs = static_cast<uint64_t>(t.second) * 1000u + static_cast<uint64_t>(t.millisecond) + elapsed;
  t.millisecond = static_cast<int>(totalMs % 1000u);
  const uint64_t totalSeconds = totalMs / 1000u;
  t.second = static_cast<int>(totalSeconds % 60u);
  const uint64_t totalMinutes = static_cast<uint64_t>(t.minute) + totalSeconds / 60u;
  t.minute = static_cast<int>(totalMinutes % 60u);
  t.hour = static_cast<int>((static_cast<uint64_t>(t.hour) + totalMinutes / 60u) % 24u);
  return t;
}

}  // namespace platform
