#include "flash/app/environment_settings.h"

#include "flash/app/path_limit.h"
#include "platform/profile.h"

namespace {

// A wave path over the path limit, or with a line break or NUL, is no wave file; a path is
// never cut.
std::string ReadPath(const std::string& file, const char* key) {
  std::string value = platform::GetProfileString(file, "Sound", key, kNoWaveFile);
  if (!PathSettingsCanKeep(value)) value = kNoWaveFile;
  return value;
}

}  // namespace

EnvironmentSettings ReadEnvironmentSettings(const std::string& settingsPath) {
  EnvironmentSettings s;
  // COM1 to COM256; any other number in the file is the default COM1, never one wrapped
  // round to another port (-1 was COM256, 300 was COM45).
  const int32_t com = platform::GetProfileInt(settingsPath, "Com", "Com", 0);
  s.portNumber = com >= 0 && com <= kLastPortNumber ? static_cast<uint8_t>(com) : 0;
  s.soundOn = platform::GetProfileInt(settingsPath, "Sound", "Sound", 0);
  s.errorEnable = platform::GetProfileInt(settingsPath, "Sound", "ErrorEnable", 0);
  s.errorType = platform::GetProfileInt(settingsPath, "Sound", "ErrorType", 0);
  s.errorPath = ReadPath(settingsPath, "ErrorPass");
  s.endEnable = platform::GetProfileInt(settingsPath, "Sound", "EndEnable", 0);
  s.endType = platform::GetProfileInt(settingsPath, "Sound", "EndType", 0);
  s.endPath = ReadPath(settingsPath, "EndPass");
  s.toolTipsOn = platform::GetProfileInt(settingsPath, "Tool", "ToolTips", 0);
  return s;
}
