// What the benchmarks against kvsim share: numbers from its event log, the log itself on
// request, the cost of its flash image writes, and a chip database at another line rate.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/kvsim_harness.h"

namespace kvsim_bench {

inline double EventNumber(const std::string& line, const std::string& key) {
  return std::atof(kvsim_harness::EventField(line, key).c_str());
}

// Writes the event log to the file named by the environment variable, when it is set.
inline void DumpEventsIfAsked(const char* variable, const std::vector<std::string>& lines) {
  const char* path = std::getenv(variable);
  if (path == nullptr) return;
  std::ofstream out(path);
  for (const std::string& line : lines) out << line << "\n";
}

// kvsim's writes of the flash image file, from the stop event of a stopped board.
inline void PrintFlashImageWrites(const kvsim_harness::KvsimProcess& board) {
  const std::vector<std::string> stops = board.Events("stop");
  if (stops.empty()) return;
  std::printf("  kvsim's flash image writes: %s, %.3f ms in all, %.3f ms at most\n",
              kvsim_harness::EventField(stops.back(), "flash_saves").c_str(),
              EventNumber(stops.back(), "flash_save_us") / 1000.0,
              EventNumber(stops.back(), "flash_save_max_us") / 1000.0);
}

// A copy of the sample CHIPDEF.INI, and the chip's module beside it, in which KV41K725's
// module rate at 16 MHz is moduleRate, written into dir, which is returned: the board and
// serburn both take the chip from there.
inline std::string WriteKv41K725Chipdef(const std::string& dir, uint32_t moduleRate) {
  const std::string data = kvsim_harness::SourceDataDir();
  std::filesystem::create_directories(dir);
  std::ifstream in(data + "/CHIPDEF.INI");
  std::ofstream out(dir + "/CHIPDEF.INI");
  std::string line;
  bool inChip = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') inChip = line.rfind("[KV41K725]", 0) == 0;
    if (inChip && line.rfind("Baud2=", 0) == 0) line = "Baud2=38400,57600," + std::to_string(moduleRate);
    out << line << "\n";
  }
  std::filesystem::copy_file(data + "/kv41k725.bin", dir + "/kv41k725.bin",
                             std::filesystem::copy_options::overwrite_existing);
  return dir;
}

}  // namespace kvsim_bench
