// The window's settings files on arbitrary text: the input up to its first NUL byte is
// Customize.ini, the rest DATAFILE.TXT. Every value read means what the window can use (a
// port number that is the file's number or COM1, never one wrapped round; paths within the
// limit, never cut), and the recent settings read back unchanged after they are saved.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include "flash/app/environment_settings.h"
#include "flash/app/path_limit.h"
#include "flash/app/recent_settings.h"
#include "fuzz/fuzz_check.h"
#include "platform/profile.h"

namespace {

// The files live in a directory of this process's own, on a memory file system when there
// is one.
const std::string& Dir() {
  static const std::string dir = [] {
    const std::filesystem::path shm("/dev/shm");
    const std::filesystem::path base =
        std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
    const std::filesystem::path d = base / ("settings_fuzz_" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    static const std::string made = d.string();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    return d.string() + "/";
  }();
  return dir;
}

void WriteFile(const std::string& path, std::string_view text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  const size_t split = input.find('\0');
  const std::string customize = Dir() + "Customize.ini";
  const std::string dataFile = Dir() + "DATAFILE.TXT";
  WriteFile(customize, input.substr(0, split));
  WriteFile(dataFile, split == std::string_view::npos ? std::string_view() : input.substr(split + 1));

  const EnvironmentSettings env = ReadEnvironmentSettings(customize);
  const int32_t com = platform::GetProfileInt(customize, "Com", "Com", 0);
  Check(env.portNumber == (com >= 0 && com <= kLastPortNumber ? com : 0));
  // A wave path is the file's value whole, or no wave file.
  const std::pair<const std::string*, const char*> waves[] = {{&env.errorPath, "ErrorPass"},
                                                              {&env.endPath, "EndPass"}};
  for (const auto& [wave, key] : waves) {
    Check(PathSettingsCanKeep(*wave));
    if (*wave != kNoWaveFile) Check(*wave == platform::GetProfileString(customize, "Sound", key, ""));
  }

  const RecentSettings recent = LoadRecentSettings(dataFile);
  Check(PathSettingsCanKeep(recent.hexFilePath));
  // Saving what was read and reading it again gives the same settings (negative indexes are
  // saved as 0, as the window uses them).
  const std::string saved = Dir() + "DATAFILE.saved";
  std::filesystem::remove(saved);
  Check(SaveRecentSettings(saved, recent));
  const RecentSettings again = LoadRecentSettings(saved);
  Check(again.chipIndex == (recent.chipIndex < 0 ? 0 : recent.chipIndex));
  Check(again.clockIndex == (recent.clockIndex < 0 ? 0 : recent.clockIndex));
  Check(again.hexFilePath == recent.hexFilePath);
  return 0;
}
