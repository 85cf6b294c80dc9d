// What the benchmarks against kvsim share: numbers from its event log, the log itself on
// request, the cost of its flash image writes, and a chip database at another line rate.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// A copy of the sample CHIPDEF.INI, and the chip's module beside it, in which the chip's
// module rate at its last (fastest) crystal is moduleRate, written into dir, which is
// returned: the board and serburn both take the chip from there. A chip without a Baud2
// line (its module runs at twice the boot rate) gets one, the other crystals at that rule.
inline std::string WriteChipdefAtRate(const std::string& dir, const std::string& chip, uint32_t moduleRate) {
  const std::string data = kvsim_harness::SourceDataDir();
  std::filesystem::create_directories(dir);
  std::ifstream in(data + "/CHIPDEF.INI");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  std::string module;
  size_t baudLine = 0, baud2Line = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind("[" + chip, 0) != 0 || line.size() <= chip.size() + 1) continue;
    if (line[chip.size() + 1] != ']' && line[chip.size() + 1] != '/') continue;
    for (size_t j = i + 1; j < lines.size() && (lines[j].empty() || lines[j][0] != '['); ++j) {
      if (lines[j].rfind("DownloadFile=", 0) == 0) module = lines[j].substr(13);
      if (lines[j].rfind("Baud=", 0) == 0) baudLine = j;
      if (lines[j].rfind("Baud2=", 0) == 0) baud2Line = j;
    }
    break;
  }
  if (module.empty() || baudLine == 0) return "";
  std::vector<std::string> rates;
  std::stringstream list(lines[baud2Line != 0 ? baud2Line : baudLine].substr(baud2Line != 0 ? 6 : 5));
  for (std::string r; std::getline(list, r, ',');) {
    rates.push_back(baud2Line != 0 ? r : std::to_string(2 * std::stoul(r)));
  }
  rates.back() = std::to_string(moduleRate);
  std::string baud2 = "Baud2=";
  for (size_t i = 0; i < rates.size(); ++i) baud2 += (i == 0 ? "" : ",") + rates[i];
  if (baud2Line != 0) {
    lines[baud2Line] = baud2;
  } else {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(baudLine) + 1, baud2);
  }
  std::ofstream out(dir + "/CHIPDEF.INI");
  for (const std::string& line : lines) out << line << "\n";
  std::filesystem::copy_file(data + "/" + module, dir + "/" + module,
                             std::filesystem::copy_options::overwrite_existing);
  return dir;
}

}  // namespace kvsim_bench
