#include "flash/app/recent_settings.h"

#include "flash/app/path_limit.h"
#include "platform/profile.h"
#include "platform/profile_edit.h"

RecentSettings LoadRecentSettings(const std::string& dataFilePath) {
  RecentSettings s;
  s.chipIndex = platform::GetProfileInt(dataFilePath, "Recent", "CPU", 0);
  s.clockIndex = platform::GetProfileInt(dataFilePath, "Recent", "RATE", 0);
  s.hexFilePath = platform::GetProfileString(dataFilePath, "Recent", "Write File", "");
  // A path over the limit is refused as Open and a drop refuse it: no Hex File. So is one
  // with a line break or NUL, which could never be saved again.
  if (!PathSettingsCanKeep(s.hexFilePath)) s.hexFilePath.clear();
  return s;
}

bool SaveRecentSettings(const std::string& dataFilePath, const RecentSettings& settings) {
  const int chip = settings.chipIndex < 0 ? 0 : settings.chipIndex;
  const int clock = settings.clockIndex < 0 ? 0 : settings.clockIndex;
  // One replacement of the file: chip, clock and Hex File always belong together.
  platform::ProfileEdit edit(dataFilePath);
  bool ok = edit.Set("Recent", "CPU", std::to_string(chip));
  ok = edit.Set("Recent", "RATE", std::to_string(clock)) && ok;
  ok = edit.Set("Recent", "Write File", settings.hexFilePath) && ok;
  return edit.Commit() && ok;
}
