// Program + verify of a 64 KiB image with the real serburn against kvsim paced at the line
// rate, for a chip of each boot-ROM dialect at 16 MHz (KV41K725: boot ROM at 38400, module
// at 115200; KV41K604: 38400 and 76800; KV40K358: 19200 and 38400; or the module rate asked
// for).
// Prints the run's wall time beside the wire time of every byte both ways (10 bits a byte
// at the rate it was sent at) plus the waits the protocol prescribes (serburn's timed
// pauses of the boot ROM's sync and the module start), their ratio (target: at most 1.01),
// serburn's own CPU time (target: at most 1 % of wall), and where the time beyond the wire
// went, from kvsim's event log.
//
// Also prints serburn's peak resident memory (target: at most 4 MiB), and FIGURE lines for
// bench/run (bench/bench_figure.h).
//
//   serburn_bench [--chip NAME]      KV41K725 (default), KV41K604 or KV40K358
//                 [--program-ms N]   board's block programming time, default 0
//                 [--image-kib N]    image size, default 64; up to the chip's whole flash
//                 [--rate N]         the module's line rate, default the chip's own
//                 [--byte-writes]    kvsim hands every reply byte over in a write of its own
//                 [--delivery-us N]  kvsim's grouping of reply bytes, default 50
//                 [--unpaced]        kvsim answers at once: no line-time figures, only memory
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_figure.h"
#include "bench/kvsim_bench_report.h"
#include "tests/support/kvsim_harness.h"

namespace {

struct Child {
  int exitCode = -1;
  double wallS = 0;
  double cpuS = 0;
  double peakMiB = 0;
};

// GNU time reports the peak resident memory of serburn alone. A child forked from this
// program would count this program's pages it shares until its exec in its own peak.
constexpr const char* kGnuTime = "/usr/bin/time";

Child RunSerburn(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
  Child c;
  const std::string peakFile = cwd + "/serburn.peak";
  const bool timed = access(kGnuTime, X_OK) == 0;
  std::vector<std::string> command;
  if (timed) command = {kGnuTime, "-f", "%M", "-o", peakFile};
  command.push_back(program);
  command.insert(command.end(), args.begin(), args.end());
  const auto begin = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDIN_FILENO);
    dup2(devNull, STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    setsid();
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) c.exitCode = WEXITSTATUS(status);
  c.wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  c.cpuS = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (timed) {
    double kib = 0;
    std::ifstream(peakFile) >> kib;
    c.peakMiB = kib / 1024.0;
  } else {
    c.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB; an upper bound, see kGnuTime
  }
  return c;
}

// One chip of each boot-ROM dialect, at 16 MHz.
struct BenchChip {
  const char* name;
  const char* dialect;
  uint32_t flashKib;
  uint32_t moduleRate;  // at 16 MHz in the sample chip database
};
constexpr BenchChip kChips[] = {
    {"KV41K725", "kv41", 512, 115200},
    {"KV41K604", "kv41-604", 256, 76800},
    {"KV40K358", "kv40", 112, 38400},
};

}  // namespace

int main(int argc, char** argv) {
  std::string programMs = "0";
  size_t imageKib = 64;
  bool paced = true;
  bool byteWrites = false;
  uint32_t rate = 0;  // the chip's own
  std::string deliveryUs = "50";
  const BenchChip* chip = &kChips[0];
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--unpaced") paced = false;
    if (arg == "--byte-writes") byteWrites = true;
    if (i + 1 < argc && arg == "--program-ms") programMs = argv[i + 1];
    if (i + 1 < argc && arg == "--image-kib") imageKib = std::strtoul(argv[i + 1], nullptr, 10);
    if (i + 1 < argc && arg == "--rate") rate = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
    if (i + 1 < argc && arg == "--delivery-us") deliveryUs = argv[i + 1];
    if (i + 1 < argc && arg == "--chip") {
      chip = nullptr;
      for (const BenchChip& c : kChips) {
        if (c.name == std::string(argv[i + 1])) chip = &c;
      }
      if (chip == nullptr) {
        std::fprintf(stderr, "serburn_bench: --chip takes KV41K725, KV41K604 or KV40K358\n");
        return 2;
      }
    }
  }
  if (imageKib == 0 || imageKib > chip->flashKib) {
    std::fprintf(stderr, "serburn_bench: --image-kib must be 1 to %u for %s\n", chip->flashKib, chip->name);
    return 2;
  }
  const std::string data = kvsim_harness::SourceDataDir();
  kvsim_harness::KvsimOptions o = kvsim_harness::BoardOptions(chip->name, "16", chip->dialect);
  o.pace = paced;
  o.extraArgs = {"--program-ms", programMs, "--delivery-us", deliveryUs};
  if (byteWrites) o.extraArgs.push_back("--byte-writes");
  std::string chipDir = data;
  const std::string chipRoot =
      (std::filesystem::temp_directory_path() / ("serburn_bench_" + std::to_string(getpid()))).string();
  if (rate != 0) {
    chipDir = kvsim_bench::WriteChipdefAtRate(chipRoot, chip->name, rate);
    if (chipDir.empty()) {
      std::fprintf(stderr, "serburn_bench: %s not in the sample chip database\n", chip->name);
      return 1;
    }
    o.chipdef = chipDir + "/CHIPDEF.INI";
  }
  kvsim_harness::KvsimProcess board;
  if (!board.Start(o)) {
    std::fprintf(stderr, "kvsim: %s\n", board.Error().c_str());
    return 1;
  }
  const std::string dir = board.Dir() + "/bench";
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(SERBURN_PATH, dir + "/serburn");
  std::ofstream(dir + "/serburn.cfg") << "KV40=" << chipDir << "/\nKV41=" << chipDir << "/\n";
  std::string image(imageKib * 1024, '\0');
  std::mt19937 random(7);
  for (char& c : image) c = static_cast<char>(random() & 0xFF);
  std::ofstream(dir + "/image.bin", std::ios::binary) << image;

  const Child run = RunSerburn(dir + "/serburn", {"/L" + board.LinkPath(), "/" + std::string(chip->name), "/o16", "/t", "/p", "/v", "/b",
                                                  dir + "/image.bin"},
                               dir);
  board.WaitForEvents("read", imageKib * 2, 2000);

  // The line from kvsim's event log. An rx event is logged when its bytes start to arrive
  // (they follow each other at the line rate, none before the previous one is through); a
  // tx event when its last byte is through. A silent gap on the line before a byte of
  // serburn is serburn's reaction, before a byte of the board the board's turnaround.
  constexpr double kTimedWaitMs = 20;  // serburn's fixed waits (BIROM sync gaps, module start)
  double wireMs = 0, serburnWaitMs = 0, serburnGapMs = 0, boardGapMs = 0;
  double firstStartMs = -1, lastEndMs = -1, rxFreeMs = 0;
  int timedWaits = 0;
  bool lastWasTx = false;
  double moduleStartMs = -1, moduleWireMs = 0;
  size_t bytes = 0;
  const std::vector<std::string> lines = board.EventLines();
  for (const std::string& line : lines) {
    const std::string kind = kvsim_harness::EventField(line, "event");
    if (kind != "rx" && kind != "tx") continue;
    const std::string hex = kvsim_harness::EventField(line, "hex");
    const size_t n = hex.size() / 2;
    const double baud = kvsim_bench::EventNumber(line, kind == "rx" ? "line_baud" : "baud");
    const double t = kvsim_bench::EventNumber(line, "t");
    const double ms = static_cast<double>(n) * 10.0 * 1000.0 / baud;
    double start = t;
    double end = t;
    if (kind == "rx") {
      start = std::max(t, rxFreeMs);
      end = rxFreeMs = start + ms;
      if (moduleStartMs < 0 && (hex == "e8" || hex == "E8")) moduleStartMs = start;
    } else {
      start = t - ms;
    }
    if (firstStartMs < 0) firstStartMs = start;
    if (kind == "tx" && lastWasTx) {
      // kvsim hands a long reply to the pty in groups, each a little late: what counts is
      // how much later the last group is than the first, not the jitter in between.
      boardGapMs += start - lastEndMs;
    } else if (lastEndMs >= 0 && start > lastEndMs) {
      const double gap = start - lastEndMs;
      if (kind == "tx") {
        boardGapMs += gap;
      } else if (gap >= kTimedWaitMs) {
        serburnWaitMs += gap;
        ++timedWaits;
      } else {
        serburnGapMs += gap;
      }
    }
    lastEndMs = kind == "tx" && lastWasTx ? end : std::max(lastEndMs, end);
    lastWasTx = kind == "tx";
    bytes += n;
    wireMs += ms;
    if (moduleStartMs >= 0) moduleWireMs += ms;
  }
  const double wallMs = run.wallS * 1000.0;
  const double lineSpanMs = lastEndMs - firstStartMs;
  const double moduleSpanMs = lastEndMs - moduleStartMs;
  const std::string flash = board.ReadFlashImage();
  const bool equal = flash.compare(0, image.size(), image) == 0;
  const std::string rateText = std::to_string(rate == 0 ? chip->moduleRate : rate);
  const std::string delivery = byteWrites ? "byte by byte" : "grouped " + deliveryUs + " us";
  std::printf("serburn program+verify, %zu KiB, %s at %s baud (kvsim %s--program-ms %s, replies %s)\n",
              imageKib, chip->name, rateText.c_str(), paced ? "--pace " : "", programMs.c_str(), delivery.c_str());
  std::printf("  exit code          %d, flash %s\n", run.exitCode, equal ? "equal to the image" : "DIFFERENT");
  std::printf("  bytes on the line  %zu\n", bytes);
  std::printf("  wire time          %9.1f ms  (every byte both ways, 10 bits at the rate it was sent at)\n", wireMs);
  std::printf("  wall time          %9.1f ms  (serburn started to serburn ended)\n", wallMs);
  std::printf("  wall / wire        %9.4f    (%+.2f %%)\n", wallMs / wireMs, (wallMs / wireMs - 1.0) * 100.0);
  std::printf("  wall / (wire + timed waits) %.4f  (target at most 1.01)\n", wallMs / (wireMs + serburnWaitMs));
  std::printf("  serburn CPU time   %9.1f ms  (%.2f %% of wall, target under 1 %%)\n", run.cpuS * 1000.0,
              100.0 * run.cpuS * 1000.0 / wallMs);
  std::printf("  (wall - timed waits) / wire %.4f  (the waits are the BIROM protocol's own)\n",
              (wallMs - serburnWaitMs) / wireMs);
  std::printf("  beyond the wire:\n");
  std::printf("    serburn's timed waits     %7.1f ms  (%d gaps of %.0f ms or more: BIROM sync, module start)\n",
              serburnWaitMs, timedWaits, kTimedWaitMs);
  std::printf("    serburn's other reactions %7.1f ms\n", serburnGapMs);
  std::printf("    board turnaround          %7.1f ms\n", boardGapMs);
  std::printf("    off the line              %7.1f ms  (process start, port open, before the first byte and "
              "after the last)\n",
              wallMs - lineSpanMs);
  std::printf("  module phase (connect to the last byte): wire %.1f ms, on the line %.1f ms, ratio %.4f\n",
              moduleWireMs, moduleSpanMs, moduleSpanMs / moduleWireMs);
  std::printf("  serburn peak RSS   %9.2f MiB\n", run.peakMiB);
  const std::string size = std::to_string(imageKib) + " KiB";
  const std::string chipText = chip == &kChips[0] ? "" : std::string(" ") + chip->name;
  const std::string paceText =
      size + chipText + " paced " + rateText + (byteWrites ? ", replies byte by byte" : "");
  if (run.exitCode == 0 && equal) {
    if (rate == 0 && !byteWrites && chip == &kChips[0]) {
      bench::PrintAtMost("serburn peak RSS, program+verify " + size + " (KV41K725) against kvsim", run.peakMiB,
                         "MiB", 4.0);
    }
    if (paced) {
      bench::PrintAtMost("serburn program+verify " + paceText + ": wall / (wire + timed waits)",
                         wallMs / (wireMs + serburnWaitMs), "x", 1.01);
      bench::PrintAtMost("serburn program+verify " + paceText + ": CPU time, % of wall",
                         100.0 * run.cpuS * 1000.0 / wallMs, "%", 1.0);
    }
  } else {
    bench::PrintFigure("serburn program+verify " + size + chipText + " against kvsim", run.exitCode, "exit code", "0",
                       bench::Verdict::kFail);
  }
  kvsim_bench::DumpEventsIfAsked("SERBURN_BENCH_EVENTS", lines);
  board.Stop();
  kvsim_bench::PrintFlashImageWrites(board);
  std::filesystem::remove_all(chipRoot);
  return run.exitCode == 0 && equal ? 0 : 1;
}
