// Hex loading and read-out writing of a full 0x90000-byte image (576 KiB; 16 data bytes a
// line, about 1.7 MB of text in either format), in the same run:
//   - in-process: LoadHexFile of an S-format and an Intel-Hex file, and the Copy command's
//     ReadOutWriter writing the image to a file in both formats (temporary file, sync to the
//     disk and rename included), in MB/s of hex text (target 1000);
//   - whole process: bench_hex_driver (load to binary, write a read-out from binary) against
//     objcopy and srec_cat doing the same conversion of the same files, runs interleaved.
// Times are the best of the repetitions (noise from other work on the machine only adds);
// medians are printed beside them. Prints FIGURE lines for bench/run (bench/bench_figure.h).
//
// The files live in a directory on a memory file system (/dev/shm, or $KV_BENCH_DIR), so the
// figures are those of the programs and not of the disk: a read-out syncs its file to the
// disk before it takes the chosen name, which on a disk costs milliseconds that no other
// tool here pays. That cost is printed on its own, as the in-process write to a file under
// /var/tmp.
//
// On a shared machine a burst of other work can slow every one of a few short repetitions,
// so the in-process figures (about 2 ms each) take the best of many, spread over seconds.
//
//   bench_load_hex [repetitions [process-repetitions]]   (defaults: 200 in-process, 20 per tool)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_figure.h"
#include "flash/hexfile/hex_file_loader.h"
#include "flash/output/read_out_writer.h"
#include "flash/output/record_format.h"
#include "platform/text_file.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kInProcessTargetMBs = 1000.0;

// The files as our read-out writes them: LoadHexFile reads them back, and a read-out of the
// same image must come out byte for byte the same.
std::string MakeSFile(const std::vector<uint8_t>& image) {
  std::string text;
  char line[flash::kRecordLineBufferSize];
  const uint8_t tag[4] = {'K', 'V', 'T', '2'};
  text.append(line, flash::FormatSRecord(line, tag, 0, flash::kSRecordHeader) - 1).append("\r\n");
  for (size_t i = 0; i < image.size(); i += 16) {
    const size_t n =
        flash::FormatSRecord(line, std::span(image).subspan(i, 16), static_cast<uint32_t>(i), flash::kSRecordData24);
    text.append(line, n - 1).append("\r\n");
  }
  text.append("S804000000FB\r\n");
  return text;
}

std::string MakeIntelFile(const std::vector<uint8_t>& image) {
  std::string text;
  char line[flash::kRecordLineBufferSize];
  for (size_t i = 0; i < image.size(); i += 16) {
    const auto address = static_cast<uint32_t>(i);
    if ((address & 0xFFFF) == 0) {
      text.append(line, flash::FormatIntelLinearAddressRecord(line, address) - 1).append("\r\n");
    }
    const size_t n = flash::FormatIntelDataRecord(line, std::span(image).subspan(i, 16), address);
    text.append(line, n - 1).append("\r\n");
  }
  text.append(":00000001FF\r\n");
  return text;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Times {
  std::vector<double> runs;
  void Add(double s) { runs.push_back(s); }
  double Best() const { return *std::min_element(runs.begin(), runs.end()); }
  double Median() const {
    std::vector<double> sorted = runs;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
};

// The repetitions come in rounds of ten with a pause between rounds, spread over about
// three seconds: on a shared machine the speed changes in phases of seconds, and the best
// run should have a chance to fall in a quiet one.
template <typename F>
Times Measure(int repetitions, F&& run) {
  constexpr int kRound = 10;
  const auto pause = std::chrono::milliseconds(3000 * kRound / std::max(repetitions, kRound));
  Times t;
  for (int i = 0; i < repetitions; ++i) {
    if (i > 0 && i % kRound == 0) std::this_thread::sleep_for(pause);
    const auto start = Clock::now();
    run();
    t.Add(Seconds(Clock::now() - start));
  }
  return t;
}

bool ReadFile(const std::string& path, std::string& text) { return platform::ReadWholeFile(path, text); }

// Runs a program with its output thrown away; true when it exits 0.
bool Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Installed(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

struct Tool {
  std::string name;
  std::vector<std::string> command;
  Times times;
  bool ok = true;
};

// Runs the tools' commands in turn, repetitions times, so all of them meet the same load
// of the machine. Returns false when one fails.
bool CompareProcesses(std::vector<Tool>& tools, int repetitions) {
  for (int i = 0; i < repetitions; ++i) {
    for (Tool& tool : tools) {
      const auto start = Clock::now();
      tool.ok = Run(tool.command) && tool.ok;
      tool.times.Add(Seconds(Clock::now() - start));
    }
  }
  return std::all_of(tools.begin(), tools.end(), [](const Tool& t) { return t.ok; });
}

// Prints the tools' whole-process figures: ours (the first tool) must reach objcopy's speed
// (the second); the others are shown beside it.
void PrintProcessFigures(const std::string& job, double megabytes, const std::vector<Tool>& tools) {
  for (const Tool& tool : tools) {
    std::printf("  %-34s %-9s best %7.2f ms (%7.1f MB/s), median %7.2f ms\n", job.c_str(), tool.name.c_str(),
                tool.times.Best() * 1e3, megabytes / tool.times.Best(), tool.times.Median() * 1e3);
  }
  const double ours = megabytes / tools[0].times.Best();
  const double objcopy = megabytes / tools[1].times.Best();
  bench::PrintAtLeast(job + ", whole process, ours", ours, "MB/s", objcopy);
  for (size_t i = 1; i < tools.size(); ++i) {
    bench::PrintReference(job + ", whole process, " + tools[i].name, megabytes / tools[i].times.Best(), "MB/s");
  }
}

struct Format {
  const char* label;             // "S-format", "Intel-Hex"
  const flash::ReadOutFormat* readOut;
  const char* driverName;        // bench_hex_driver's name of the format
  const char* objcopyName;       // objcopy's -I/-O name
  const char* srecCatName;       // srec_cat's format option
  std::string hexPath;
  std::string text;              // the file's text
};

int LoadInProcess(const Format& f, const std::vector<uint8_t>& expected, int repetitions) {
  const std::vector<flash::FlashArea> areas{{0, flash::kFlashImageSize - 1}};
  flash::FlashImage image;
  const double megabytes = static_cast<double>(f.text.size()) / 1e6;
  bool ok = true;
  const Times load = Measure(repetitions, [&] { ok = flash::LoadHexFile(f.hexPath, areas, image, false, 0xFF, nullptr) && ok; });
  if (!ok || !std::equal(expected.begin(), expected.end(), image.Data())) {
    std::printf("%s: load FAILED\n", f.label);
    return 1;
  }
  std::printf("  %-34s best %7.2f ms (%7.1f MB/s), median %7.2f ms\n", (std::string("load ") + f.label).c_str(),
              load.Best() * 1e3, megabytes / load.Best(), load.Median() * 1e3);
  bench::PrintAtLeast(std::string("hex load ") + f.label + " 1.7 MB, in-process", megabytes / load.Best(), "MB/s",
                      kInProcessTargetMBs);
  return 0;
}

flash::ReadOutStatus WriteReadOut(const flash::ReadOutFormat& format, const std::vector<uint8_t>& image,
                                  const std::string& path) {
  flash::ReadOutWriter writer(format);
  flash::ReadOutStatus status = writer.Create(path);
  if (status == flash::ReadOutStatus::kOk) status = writer.WriteHeader();
  if (status == flash::ReadOutStatus::kOk) status = writer.BeginArea(0, static_cast<uint32_t>(image.size() - 1));
  for (size_t offset = 0; offset < image.size() && status == flash::ReadOutStatus::kOk;
       offset += flash::kFlashBlockSize) {
    status = writer.WriteBlock(static_cast<uint32_t>(offset), std::span(image).subspan(offset, flash::kFlashBlockSize));
  }
  return status == flash::ReadOutStatus::kOk ? writer.Finish() : status;
}

int WriteInProcess(const Format& f, const std::vector<uint8_t>& image, const std::string& dir, int repetitions) {
  const std::string path = dir + "/readout." + f.readOut->defaultExtension;
  const double megabytes = static_cast<double>(f.text.size()) / 1e6;
  bool ok = true;
  const Times write =
      Measure(repetitions, [&] { ok = WriteReadOut(*f.readOut, image, path) == flash::ReadOutStatus::kOk && ok; });
  std::string written;
  if (!ok || !ReadFile(path, written) || written != f.text) {
    std::printf("%s: read-out writing FAILED (or its text differs)\n", f.label);
    return 1;
  }
  std::printf("  %-34s best %7.2f ms (%7.1f MB/s), median %7.2f ms\n", (std::string("write ") + f.label).c_str(),
              write.Best() * 1e3, megabytes / write.Best(), write.Median() * 1e3);
  bench::PrintAtLeast(std::string("read-out write ") + f.label + " 576 KiB, in-process", megabytes / write.Best(),
                      "MB/s", kInProcessTargetMBs);
  return 0;
}

// The read-out written to a disk-backed directory: the same work plus the disk's sync.
int WriteOnDisk(const Format& f, const std::vector<uint8_t>& image, int repetitions) {
  char pattern[] = "/var/tmp/kvbench.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string path = std::string(pattern) + "/readout." + f.readOut->defaultExtension;
  bool ok = true;
  const Times write =
      Measure(repetitions, [&] { ok = WriteReadOut(*f.readOut, image, path) == flash::ReadOutStatus::kOk && ok; });
  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
  if (!ok) return 1;
  const double megabytes = static_cast<double>(f.text.size()) / 1e6;
  std::printf("  %-34s best %7.2f ms (%7.1f MB/s), median %7.2f ms\n",
              (std::string("write ") + f.label + " to /var/tmp").c_str(), write.Best() * 1e3, megabytes / write.Best(),
              write.Median() * 1e3);
  bench::PrintReference(std::string("read-out write ") + f.label + " 576 KiB, in-process, on disk with its sync",
                        megabytes / write.Best(), "MB/s");
  return 0;
}

int LoadProcesses(const Format& f, const std::string& dir, int repetitions) {
  const std::string out = dir + "/out.bin";
  std::vector<Tool> tools{{"ours", {BENCH_HEX_DRIVER, "load", f.hexPath, out}, {}},
                          {"objcopy", {"objcopy", "-I", f.objcopyName, "-O", "binary", f.hexPath, out}, {}}};
  if (Installed("srec_cat")) tools.push_back({"srec_cat", {"srec_cat", f.hexPath, f.srecCatName, "-o", out, "-binary"}, {}});
  if (!CompareProcesses(tools, repetitions)) {
    std::printf("%s: a whole-process load FAILED\n", f.label);
    return 1;
  }
  PrintProcessFigures(std::string("hex load ") + f.label, static_cast<double>(f.text.size()) / 1e6, tools);
  return 0;
}

int WriteProcesses(const Format& f, const std::string& binPath, const std::string& dir, int repetitions) {
  const std::string ours = dir + "/ours." + f.readOut->defaultExtension;
  const std::string other = dir + "/other." + f.readOut->defaultExtension;
  std::vector<Tool> tools{{"ours", {BENCH_HEX_DRIVER, "write", f.driverName, binPath, ours}, {}},
                          {"objcopy", {"objcopy", "-I", "binary", "-O", f.objcopyName, binPath, other}, {}}};
  if (Installed("srec_cat")) tools.push_back({"srec_cat", {"srec_cat", binPath, "-binary", "-o", other, f.srecCatName}, {}});
  std::string written;
  if (!CompareProcesses(tools, repetitions) || !ReadFile(ours, written) || written != f.text) {
    std::printf("%s: a whole-process read-out write FAILED (or its text differs)\n", f.label);
    return 1;
  }
  PrintProcessFigures(std::string("read-out write ") + f.label, static_cast<double>(f.text.size()) / 1e6, tools);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const int processRepetitions = argc > 2 ? std::max(3, std::atoi(argv[2])) : 20;
  const char* chosen = std::getenv("KV_BENCH_DIR");
  const std::string parent = chosen != nullptr ? chosen : std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string pattern = parent + "/kvbench.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string dir = pattern;

  std::vector<uint8_t> image(flash::kFlashImageSize);
  std::mt19937 random(42);
  for (auto& b : image) b = static_cast<uint8_t>(random());
  const std::string binPath = dir + "/image.bin";
  std::ofstream(binPath, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                 static_cast<std::streamsize>(image.size()));

  std::vector<Format> formats{{"S-format", &flash::kSFormatReadOut, "srec", "srec", "-motorola", dir + "/image.mhx", MakeSFile(image)},
                              {"Intel-Hex", &flash::kIntelHexReadOut, "ihex", "ihex", "-intel", dir + "/image.hex", MakeIntelFile(image)}};
  for (const Format& f : formats) std::ofstream(f.hexPath, std::ios::binary) << f.text;

  std::printf("image 0x%X bytes; S-format %zu, Intel-Hex %zu bytes of text; %d repetitions in-process, %d per tool; files in %s\n",
              flash::kFlashImageSize, formats[0].text.size(), formats[1].text.size(), repetitions, processRepetitions,
              parent.c_str());
  int failures = 0;
  std::printf("in-process:\n");
  for (const Format& f : formats) failures += LoadInProcess(f, image, repetitions);
  for (const Format& f : formats) failures += WriteInProcess(f, image, dir, repetitions);
  failures += WriteOnDisk(formats[0], image, repetitions);
  if (!Installed("objcopy")) {
    std::printf("objcopy not installed: no whole-process comparison\n");
  } else {
    std::printf("whole process (best and median of %d, interleaved):\n", processRepetitions);
    for (const Format& f : formats) failures += LoadProcesses(f, dir, processRepetitions);
    for (const Format& f : formats) failures += WriteProcesses(f, binPath, dir, processRepetitions);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return failures == 0 ? 0 : 1;
}
