// The two diagnostic aids, active only when their marker file lies in the settings
// directory: the timing log TIMETEST.TXT and the CRC test aid CRCTEST.TXT. Neither file is
// ever created here.
#pragma once

#include <cstdint>
#include <random>

#include "flash/link/link_settings.h"
#include "platform/clock.h"

namespace flash {

// Operations of the timing log.
enum TimingOperation : int {
  kTimingDownload = 0,
  kTimingErase = 1,
  kTimingBlank = 2,
  kTimingProgram = 3,
  kTimingRead = 4,
  kTimingCopy = 5,
  kTimingAuto = 6,
};

class DiagnosticLogs {
 public:
  DiagnosticLogs(platform::Clock& clock, const LinkSettings& settings)
      : clock_(clock), settings_(settings), crcTestRandom_(std::random_device{}()) {}

  // Takes the command start time for the timing log.
  void MarkCommandStart();
  // Writes the time since the command start for operation, when TIMETEST.TXT exists.
  void WriteTimingEntry(TimingOperation operation);
  // 1 about once in 128 blocks when CRCTEST.TXT exists (a deliberate CRC error), else 0.
  int CrcTestOffset();
  // Seeds the draw of the CRC test aid (tests make it repeatable).
  void SeedCrcTest(uint32_t seed) { crcTestRandom_.seed(seed); }

 private:
  platform::Clock& clock_;
  const LinkSettings& settings_;
  platform::CalendarTime commandStart_{};
  std::mt19937 crcTestRandom_;
};

}  // namespace flash
