// When a read with bytes flowing may sleep before it looks for the rest.
#include <gtest/gtest.h>

#include <vector>

#include "platform/transfer_bounds.h"

namespace {

using platform::ArrivalPacing;
using platform::kNoDeadline;

// 115200 baud: 10 bits a byte are 86.8 us.
constexpr uint32_t kBaud = 115200;
constexpr uint64_t kByteUs = 10 * 1000000 / kBaud;

struct Case {
  const char* name;
  uint32_t baud;
  size_t firstCount;     // bytes of the first arrival, at 0 us
  size_t laterCount;     // bytes of a second arrival (0: none)
  uint64_t laterUs;      // its time, which is also the time asked
  size_t missing;
  uint64_t waitMs;
  uint64_t expectMinUs;  // the pause lies within [min, max]
  uint64_t expectMaxUs;
};

class ArrivalPacingCases : public ::testing::TestWithParam<Case> {};

TEST_P(ArrivalPacingCases, Pause) {
  const Case& c = GetParam();
  ArrivalPacing pacing(c.baud);
  pacing.Arrived(c.firstCount, 1000);
  if (c.laterCount != 0) pacing.Arrived(c.laterCount, 1000 + c.laterUs);
  const uint64_t pause = pacing.PauseUs(c.missing, c.waitMs, 1000 + c.laterUs);
  EXPECT_GE(pause, c.expectMinUs);
  EXPECT_LE(pause, c.expectMaxUs);
}

// The line time of the missing bytes, less the margin for a late wake-up.
constexpr uint64_t LineUs(size_t bytes) { return bytes * 10 * 1000000 / kBaud; }

INSTANTIATE_TEST_SUITE_P(
    Table, ArrivalPacingCases,
    ::testing::Values(
        // One byte so far: nothing says it was a burst; sleep until the rest can be there.
        Case{"OneByteThenTheFrame", kBaud, 1, 0, 0, 513, kNoDeadline, LineUs(513) - 200, LineUs(513)},
        // Bytes at the line's pace keep the pause.
        Case{"AtTheLinePace", kBaud, 1, 10, 10 * kByteUs, 503, kNoDeadline, LineUs(503) - 200, LineUs(503)},
        // A burst faster than the line (a pseudo-terminal, a buffered adapter): look at once.
        Case{"BurstFasterThanTheLine", kBaud, 256, 0, 0, 258, kNoDeadline, 0, 0},
        Case{"SecondBurstStillTooFast", kBaud, 100, 100, 2 * kByteUs, 314, kNoDeadline, 0, 0},
        // The time bounds of the read come first.
        Case{"BoundedByTheWait", kBaud, 1, 0, 0, 513, 5, 5000, 5000},
        // Too little left to be worth a sleep; unknown rate; nothing missing.
        Case{"LastByteOrTwo", kBaud, 1, 0, 0, 2, kNoDeadline, 0, 0},
        Case{"RateUnknown", 0, 1, 0, 0, 513, kNoDeadline, 0, 0},
        Case{"NothingMissing", kBaud, 1, 0, 0, 0, kNoDeadline, 0, 0},
        // At 2 Mbaud a frame is 2.6 ms: the pause still covers most of it.
        Case{"FastLine", 2000000, 1, 0, 0, 513, kNoDeadline, 2400, 2565}),
    [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

TEST(ArrivalPacing, NoArrivalNoPause) {
  const ArrivalPacing pacing(kBaud);
  EXPECT_EQ(pacing.PauseUs(514, kNoDeadline, 5000), 0u);
}

}  // namespace

// The wait callback falls due a period after the last call, across waits: a wait is cut
// where it falls due, and a wait that ends before does not move it.
TEST(WaitingCalls, DueAPeriodAfterTheLastCallAcrossWaits) {
  platform::WaitingCalls calls;
  std::vector<uint64_t> at;
  uint64_t now = 5'000'000;
  EXPECT_EQ(calls.SliceUs(7'000, now), 7'000u) << "no callback: the whole wait";
  calls.Set([&] { at.push_back(now); }, 20);
  EXPECT_EQ(calls.SliceUs(7'000, now), 0u) << "due at the first wait";
  calls.CallIfDue(now);
  ASSERT_EQ(at.size(), 1u);
  // Short waits one after another (reads of 7 ms each): the third is cut at 20 ms.
  struct Step {
    uint64_t waitUs;
    uint64_t expectSliceUs;
    size_t expectCalls;
  };
  const Step steps[] = {{7'000, 7'000, 1}, {7'000, 7'000, 1}, {7'000, 6'000, 2}, {kNoDeadline, 20'000, 3},
                        {500, 500, 3}};
  for (const Step& s : steps) {
    const uint64_t slice = calls.SliceUs(s.waitUs, now);
    EXPECT_EQ(slice, s.expectSliceUs) << s.waitUs;
    now += slice;
    calls.CallIfDue(now);
    EXPECT_EQ(at.size(), s.expectCalls) << s.waitUs;
  }
  for (size_t i = 1; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], 20'000u);
}
