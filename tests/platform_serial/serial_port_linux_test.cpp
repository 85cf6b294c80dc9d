// SerialPortLinux against a real pseudo-terminal pair. Time bounds are checked with wide
// margins: they catch a read that ignores its time-outs, not scheduling jitter.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_port_linux.h"
#include "platform/termios2_linux.h"
#include "pty_pair.h"

namespace {

using platform::IoResult;
using platform::SerialPortLinux;
using platform::SerialTimeouts;
using platform_test::PtyPair;

class SerialPortLinuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.Ok());
    ASSERT_TRUE(port_.Open(pty_.SlavePath()));
  }

  // Milliseconds a call takes on the real clock.
  template <typename F>
  uint64_t Measure(F&& f) {
    const uint64_t start = platform::RealClock().TickMs();
    f();
    return platform::RealClock().TickMs() - start;
  }

  PtyPair pty_;
  SerialPortLinux port_;
};

SerialTimeouts Timeouts(uint32_t interval, uint32_t perByte, uint32_t constant) {
  SerialTimeouts t;
  t.readIntervalMs = interval;
  t.readTotalPerByteMs = perByte;
  t.readTotalConstantMs = constant;
  t.writeTotalPerByteMs = perByte;
  t.writeTotalConstantMs = constant;
  return t;
}

TEST_F(SerialPortLinuxTest, AnyRateSetOnThePortIsSeenFromTheOtherSide) {
  // The pseudo-terminal master reports the slave's line settings through TCGETS2.
  for (uint32_t rate : {4430u, 8861u, 62500u, 9600u, 115200u, 1200u}) {
    SCOPED_TRACE(rate);
    ASSERT_TRUE(port_.SetBaudRate(rate));
    EXPECT_EQ(port_.BaudRate(), rate);
    EXPECT_EQ(platform::termios2::GetBaud(pty_.MasterFd()), rate);
  }
}

TEST_F(SerialPortLinuxTest, RateZeroIsRefusedAndTheOldRateKept) {
  ASSERT_TRUE(port_.SetBaudRate(62500));
  EXPECT_FALSE(port_.SetBaudRate(0));
  EXPECT_EQ(port_.BaudRate(), 62500u);
  EXPECT_EQ(platform::termios2::GetBaud(pty_.MasterFd()), 62500u);
}

TEST_F(SerialPortLinuxTest, SecondOpenOfAHeldPortFailsUntilItIsClosed) {
  SerialPortLinux second;
  EXPECT_FALSE(second.Open(pty_.SlavePath()));
  EXPECT_FALSE(second.IsOpen());
  port_.Close();
  EXPECT_FALSE(port_.IsOpen());
  EXPECT_TRUE(second.Open(pty_.SlavePath()));
  EXPECT_FALSE(port_.Open(pty_.SlavePath()));
}

TEST_F(SerialPortLinuxTest, ReopeningClosesTheOldDeviceFirst) {
  PtyPair other;
  ASSERT_TRUE(other.Ok());
  ASSERT_TRUE(port_.Open(other.SlavePath()));
  // The first device was given back: another port can take it.
  SerialPortLinux second;
  EXPECT_TRUE(second.Open(pty_.SlavePath()));
}

TEST(SerialPortLinuxOpen, MissingDeviceOrNonTerminalIsRefused) {
  SerialPortLinux port;
  EXPECT_FALSE(port.Open("/dev/nonexistent-serial-device"));
  EXPECT_FALSE(port.Open("/dev/null"));
  EXPECT_FALSE(port.IsOpen());
}

TEST(SerialPortLinuxOpen, ClosedPortFailsEveryOperation) {
  SerialPortLinux port;
  uint8_t byte = 0;
  EXPECT_FALSE(port.Read(&byte, 1).ok);
  EXPECT_FALSE(port.Write(&byte, 1).ok);
  EXPECT_FALSE(port.SetBaudRate(9600));
  EXPECT_FALSE(port.SetTimeouts(SerialTimeouts{}));
  EXPECT_FALSE(port.Purge(platform::kPurgeInput));
  EXPECT_FALSE(port.Drain());
  EXPECT_FALSE(port.SetDtr(true));
  EXPECT_EQ(port.ClearErrors(), 0u);
}

TEST_F(SerialPortLinuxTest, EveryByteValuePassesUnchangedBothWays) {
  std::vector<uint8_t> all(256);
  std::iota(all.begin(), all.end(), uint8_t{0});
  ASSERT_TRUE(port_.SetTimeouts(Timeouts(500, 10, 2000)));

  const IoResult sent = port_.Write(all.data(), all.size());
  EXPECT_TRUE(sent.ok);
  EXPECT_EQ(sent.count, all.size());
  EXPECT_EQ(pty_.Receive(all.size()), all);

  ASSERT_TRUE(pty_.Send(all));
  std::vector<uint8_t> got(all.size());
  const IoResult read = port_.Read(got.data(), got.size());
  EXPECT_TRUE(read.ok);
  ASSERT_EQ(read.count, all.size());
  EXPECT_EQ(got, all);
}

TEST_F(SerialPortLinuxTest, OneByteReadWithNothingArrivingReturnsEmptyAfterConstantPlusPerByte) {
  ASSERT_TRUE(port_.SetTimeouts(Timeouts(100, 100, 100)));
  uint8_t byte = 0x55;
  IoResult r;
  const uint64_t elapsed = Measure([&] { r = port_.Read(&byte, 1); });
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.count, 0u);
  EXPECT_EQ(byte, 0x55);
  EXPECT_GE(elapsed, 190u);
  EXPECT_LT(elapsed, 2000u);
}

TEST_F(SerialPortLinuxTest, AWaitingReadCallsTheWaitCallbackAndKeepsItsBounds) {
  ASSERT_TRUE(port_.SetTimeouts(Timeouts(100, 100, 100)));
  std::vector<uint64_t> calls;
  port_.SetWaitCallback([&] { calls.push_back(platform::RealClock().TickMs()); }, 20);
  uint8_t byte = 0;
  IoResult r;
  const uint64_t start = platform::RealClock().TickMs();
  const uint64_t elapsed = Measure([&] { r = port_.Read(&byte, 1); });
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.count, 0u);
  EXPECT_GE(elapsed, 190u);  // the same 200 ms bound as without the callback
  EXPECT_LT(elapsed, 2000u);
  // Called while the read waited, never long apart (loose: the machine may be busy).
  ASSERT_GE(calls.size(), 3u);
  EXPECT_LT(calls.front() - start, 150u);

  // A byte that comes during a wait still ends the read at once, and no callback is made
  // once the callback is taken away.
  port_.SetWaitCallback({}, 20);
  calls.clear();
  ASSERT_TRUE(pty_.Send({0x42}));
  r = port_.Read(&byte, 1);
  EXPECT_EQ(r.count, 1u);
  EXPECT_EQ(byte, 0x42);
  r = port_.Read(&byte, 1);
  EXPECT_EQ(r.count, 0u);
  EXPECT_TRUE(calls.empty());
}

// A caller that polls the line with short reads (each shorter than the callback's period)
// still has its callback called as if it waited in one read: the period runs across reads.
TEST_F(SerialPortLinuxTest, ShortReadsInALoopStillCallTheWaitCallbackEveryPeriod) {
  ASSERT_TRUE(port_.SetTimeouts(Timeouts(0, 0, 7)));  // each read gives up after 7 ms
  std::vector<uint64_t> calls;
  port_.SetWaitCallback([&] { calls.push_back(platform::RealClock().TickMs()); }, 20);
  const uint64_t start = platform::RealClock().TickMs();
  uint8_t byte = 0;
  while (platform::RealClock().TickMs() - start < 300) {
    const IoResult r = port_.Read(&byte, 1);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.count, 0u);
  }
  // About 15 calls; loose bounds, as the machine may be busy.
  ASSERT_GE(calls.size(), 8u);
  uint64_t longest = calls.front() - start;
  for (size_t i = 1; i < calls.size(); ++i) longest = std::max(longest, calls[i] - calls[i - 1]);
  EXPECT_LT(longest, 100u);
}

TEST_F(SerialPortLinuxTest, BlockReadReturnsEarlyAfterSilenceFollowingTheFirstBytes) {
  ASSERT_TRUE(port_.SetTimeouts(Timeouts(100, 100, 100)));
  const std::vector<uint8_t> sent{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ASSERT_TRUE(pty_.Send(sent));
  std::vector<uint8_t> got(514);
  IoResult r;
  // The total bound would be 51,500 ms; the inter-byte silence ends the read long before.
  const uint64_t elapsed = Measure([&] { r = port_.Read(got.data(), got.size()); });
  EXPECT_TRUE(r.ok);
  ASSERT_EQ(r.count, sent.size());
  EXPECT_TRUE(std::equal(sent.begin(), sent.end(), got.begin()));
  EXPECT_GE(elapsed, 90u);
  EXPECT_LT(elapsed, 5000u);
}

TEST_F(SerialPortLinuxTest, BytesCloserThanTheIntervalKeepTheReadGoing) {
  ASSERT_TRUE(port_.SetTimeouts(Timeouts(1000, 0, 0)));
  std::thread feeder([this] {
    for (uint8_t b = 1; b <= 5; ++b) {
      pty_.Send({b});
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  std::vector<uint8_t> got(514);
  const IoResult r = port_.Read(got.data(), got.size());
  feeder.join();
  EXPECT_TRUE(r.ok);
  ASSERT_EQ(r.count, 5u);
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

// Times this thread gave up the CPU to wait so far.
long Waits() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

TEST_F(SerialPortLinuxTest, BytesComingOneByOneAtTheLineRateWakeTheReadFewTimes) {
  // An adapter that passes each byte on by itself, at 115200 baud: a frame's 514 bytes come
  // one by one over 45 ms. The read sleeps while the missing ones cross the line instead of
  // waking for each of them.
  constexpr uint32_t kBaud = 115200;
  constexpr size_t kFrame = 514;
  ASSERT_TRUE(port_.SetBaudRate(kBaud));
  ASSERT_TRUE(port_.SetTimeouts(Timeouts(1000, 0, 5000)));
  std::vector<uint8_t> sent(kFrame);
  std::iota(sent.begin(), sent.end(), uint8_t{3});
  std::thread feeder([&] {
    const auto start = std::chrono::steady_clock::now();
    const auto byteTime = std::chrono::nanoseconds(10 * 1000000000LL / kBaud);
    for (size_t i = 0; i < sent.size(); ++i) {
      std::this_thread::sleep_until(start + byteTime * static_cast<int64_t>(i));
      pty_.Send({sent[i]});
    }
  });
  std::vector<uint8_t> got(kFrame);
  const long waitsBefore = Waits();
  const IoResult r = port_.Read(got.data(), got.size());
  const long waits = Waits() - waitsBefore;
  feeder.join();
  EXPECT_TRUE(r.ok);
  ASSERT_EQ(r.count, kFrame);
  EXPECT_EQ(got, sent);
  // Waking for each byte would be about 500 waits; a busy machine delays the feeder and so
  // adds a few.
  EXPECT_LT(waits, 80) << "waits for " << kFrame << " bytes";
}

TEST_F(SerialPortLinuxTest, TotalBoundEndsAReadWhileBytesKeepComing) {
  ASSERT_TRUE(port_.SetTimeouts(Timeouts(1000, 0, 300)));
  std::atomic<bool> stop{false};
  std::thread feeder([this, &stop] {
    for (int i = 0; i < 300 && !stop; ++i) {
      pty_.Send({0xA5});
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  std::vector<uint8_t> got(100000);
  IoResult r;
  const uint64_t elapsed = Measure([&] { r = port_.Read(got.data(), got.size()); });
  stop = true;
  feeder.join();
  EXPECT_TRUE(r.ok);
  EXPECT_GT(r.count, 0u);
  EXPECT_LT(r.count, got.size());
  EXPECT_GE(elapsed, 290u);
  EXPECT_LT(elapsed, 2500u);
}

TEST_F(SerialPortLinuxTest, WriteGivesUpAfterItsBoundWhenNobodyReads) {
  ASSERT_TRUE(port_.SetTimeouts(Timeouts(0, 0, 200)));
  // Far more than a pseudo-terminal buffers while the master end does not read.
  const std::vector<uint8_t> big(8u << 20, 0x5A);
  IoResult r;
  const uint64_t elapsed = Measure([&] { r = port_.Write(big.data(), big.size()); });
  EXPECT_TRUE(r.ok);
  EXPECT_GT(r.count, 0u);
  EXPECT_LT(r.count, big.size());
  EXPECT_GE(elapsed, 190u);
  EXPECT_LT(elapsed, 5000u);
}

TEST_F(SerialPortLinuxTest, PurgeInputDropsWhatHasArrived) {
  ASSERT_TRUE(port_.SetTimeouts(Timeouts(100, 100, 1000)));
  ASSERT_TRUE(pty_.Send({'a', 'b', 'c'}));
  // Give the bytes time to reach the port's input queue.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(port_.Purge(platform::kPurgeInput | platform::kPurgeOutput));
  ASSERT_TRUE(pty_.Send({'Z'}));
  uint8_t byte = 0;
  const IoResult r = port_.Read(&byte, 1);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.count, 1u);
  EXPECT_EQ(byte, 'Z');
}

TEST_F(SerialPortLinuxTest, DrainReturnsOnceOutputHasLeft) {
  const uint8_t bytes[] = {0x18, 0x56};
  ASSERT_TRUE(port_.SetTimeouts(Timeouts(100, 100, 100)));
  ASSERT_EQ(port_.Write(bytes, sizeof bytes).count, sizeof bytes);
  EXPECT_TRUE(port_.Drain());
  EXPECT_EQ(pty_.Receive(2), (std::vector<uint8_t>{0x18, 0x56}));
}

TEST_F(SerialPortLinuxTest, ModemLinesOnAPseudoTerminalReportFailure) {
  EXPECT_FALSE(port_.SetDtr(true));
  EXPECT_FALSE(port_.SetDtr(false));
  EXPECT_FALSE(port_.SetRts(true));
  EXPECT_FALSE(port_.SetRts(false));
  EXPECT_TRUE(port_.IsOpen());
}

TEST_F(SerialPortLinuxTest, LineErrorsAreNoneWhereTheDriverCountsNone) {
  EXPECT_EQ(port_.ClearErrors(), 0u);
}

TEST_F(SerialPortLinuxTest, ReadFailsWhenTheOtherEndGoesAway) {
  ASSERT_TRUE(port_.SetTimeouts(Timeouts(100, 100, 1000)));
  pty_.CloseMaster();
  uint8_t byte = 0;
  IoResult r;
  const uint64_t elapsed = Measure([&] { r = port_.Read(&byte, 1); });
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.lost);
  EXPECT_EQ(r.count, 0u);
  EXPECT_LT(elapsed, 1000u);
  const IoResult w = port_.Write(&byte, 1);
  EXPECT_FALSE(w.ok);
  EXPECT_TRUE(w.lost);
}

TEST_F(SerialPortLinuxTest, ATimeOutIsNoLostDevice) {
  ASSERT_TRUE(port_.SetTimeouts(Timeouts(0, 0, 50)));
  uint8_t byte = 0;
  const IoResult r = port_.Read(&byte, 1);
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(r.lost);
  EXPECT_EQ(r.count, 0u);
}

}  // namespace
