/*
 * Implements the real clock: the tick comes from the monotonic clock, sleeps resume after
 * interruptions, and the calendar time comes from the realtime clock, turned into local time by
 * LocalCalendarTime, which callers can also use on its own.
 */
#include "platform/clock.h"

#include <ctime>

namespace platform {

uint64_t SystemClock::TickMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void SystemClock::SleepMs(uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
  // nanosleep writes the time still left back into ts, so an interrupted sleep resumes for only
  // the remainder.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

CalendarTime SystemClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return LocalCalendarTime(static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000L);
}

CalendarTime LocalCalendarTime(int64_t unixMs) {
  // Whole seconds rounded down, so a moment before 1970 keeps a millisecond part of 0..999.
  const int64_t seconds = unixMs >= 0 ? unixMs / 1000 : -((-unixMs + 999) / 1000);
  const time_t whole = static_cast<time_t>(seconds);
  tm local{};
  localtime_r(&whole, &local);
  CalendarTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.dayOfWeek = local.tm_wday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  // For example, -1500 ms gives seconds -2 and a millisecond part of 500.
  t.millisecond = static_cast<int>(unixMs - seconds * 1000);
  return t;
}

Clock& RealClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace platform
