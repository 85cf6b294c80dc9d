/*
 * Writes each operation's elapsed time into TIMETEST.TXT and draws the occasional CRC test offset,
 * each only while its marker file exists in the settings directory, or in the program directory
 * when that is empty. MarkCommandStart has to run before WriteTimingEntry, which measures from the
 * stored start to the clock's current time.
 */
#include "flash/link/diagnostic_logs.h"

#include <cstdio>

#include "platform/paths.h"
#include "platform/profile.h"

namespace flash {
namespace {

// Indexed by TimingOperation, so this order must match the enum values 0 to 6; the range test in
// WriteTimingEntry keeps the index inside the array.
constexpr const char* kTimingKeys[] = {"DOWNLOAD", "ERACE", "BLANK", "PROGRAM", "READ", "COPY", "AUTO"};

std::string MarkerPath(const LinkSettings& settings, const char* name) {
  const std::string& dir = settings.settingsDirectory.empty() ? settings.programDirectory : settings.settingsDirectory;
  return platform::JoinPath(dir, name);
}

}  // namespace

void DiagnosticLogs::MarkCommandStart() { commandStart_ = clock_.Now(); }

void DiagnosticLogs::WriteTimingEntry(TimingOperation operation) {
  if (operation < 0 || operation > kTimingAuto) return;
  const std::string path = MarkerPath(settings_, "TIMETEST.TXT");
  if (!platform::FileExists(path)) return;
  const platform::CalendarTime end = clock_.Now();
  // Seconds and milliseconds are subtracted separately, with a borrow, as the log shows
  // them; the minute and hour fields keep a command that crosses a minute right.
  const int startSeconds = commandStart_.hour * 3600 + commandStart_.minute * 60 + commandStart_.second;
  int endSeconds = end.hour * 3600 + end.minute * 60 + end.second;
  // Example: start 23:59:59.900 and end 00:00:01.100 give 86399 and 1 seconds; 1 becomes 86401,
  // seconds 2, milliseconds -800 borrow to 200 with seconds 1, written "1.200".
  if (endSeconds < startSeconds) endSeconds += 24 * 3600;  // past midnight
  int seconds = endSeconds - startSeconds;
  int milliseconds = end.millisecond - commandStart_.millisecond;
  if (milliseconds < 0) {
    milliseconds += 1000;
    seconds -= 1;
  }
  char section[32];
  // The section is the end date as YYYYMMDD plus " - " and the chip name, so each day and chip get
  // their own section, keyed by operation.
  std::snprintf(section, sizeof section, "%04d%02d%02d - ", end.year, end.month, end.day);
  char value[32];
  std::snprintf(value, sizeof value, "%d.%03d", seconds, milliseconds);
  platform::WriteProfileString(path, section + settings_.chip.chipName, kTimingKeys[operation], value);
}

int DiagnosticLogs::CrcTestOffset() {
  const std::string path = MarkerPath(settings_, "CRCTEST.TXT");
  if (!platform::FileExists(path)) return 0;
  // Only the low seven bits are tested, so a call yields 1 with chance 1 in 128.
  return (crcTestRandom_() & 0x7Fu) == 0 ? 1 : 0;
}

}  // namespace flash
