// Program & Verify of a 64 KiB image against kvsim paced at 115200 baud or the rate asked
// for. Prints the program phase's wall time, taken from kvsim's event log (first byte of the
// first write command received to the last block's final status sent), beside its wire time
// (every byte both ways x 10 bits / baud) and their ratio (target: at most 1.01), split into
// the link's turnaround and the board's own delay, and the link's CPU time during the
// command (target: at most 1 % of its wall time).
// The board's own programming time is set to 0 so that only the link and the line count.
// Also prints the peak resident memory of this process, the link as the GUI programmer runs
// it without the window (what our code takes; bench/app measures it with the window and Qt),
// with a FIGURE line for bench/run (bench/bench_figure.h), and the longest time the window
// would go without processing its events (the link's calls that pump them: the bar, the
// Cancel poll, the port's wait callback).
//
//   link_program_bench [--size-kib N]   image size, default 64; 576 fills the whole image
//                      [--unpaced]      kvsim answers at once: no line-time figures
//                      [--baud N]       the command rate, default 115200
//                      [--byte-writes]  kvsim hands every reply byte over in a write of its own
//                      [--delivery-us N] kvsim's grouping of reply bytes, default 50
//                      [--every-command] then Read & Compare, Copy, Erase, Blank Check and Full
//                                       Operation too, and the longest gap of every command
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "flash/chipdef/chip_database.h"
#include "flash/link/flash_link.h"
#include "flash/texts/messages.h"
#include "platform/clock.h"
#include "platform/port_factory.h"
#include "bench/bench_figure.h"
#include "bench/kvsim_bench_report.h"
#include "tests/support/forwarding_port.h"
#include "tests/support/kvsim_harness.h"

namespace {

uint32_t kBaud = 115200;
constexpr uint32_t kStart = 0x10000;

// When the window last processed its events, and the longest gap so far.
struct EventGaps {
  std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
  double longestMs = 0;
  void Pumped() {
    const auto now = std::chrono::steady_clock::now();
    longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  }
  // From now on, forgetting the longest gap so far unless keep.
  void Restart(bool keep = false) {
    last = std::chrono::steady_clock::now();
    if (!keep) longestMs = 0;
  }
};
EventGaps gaps;

// The user of a benchmark: presses the board's reset at the prompt, answers nothing else.
class SilentProgress final : public flash::ProgressWindow {
 public:
  void SetForm(int, bool, const std::optional<std::string>&) override {}
  void SetInfoText(const std::string& text) override { last = text; }
  void SetTitle(const std::string&) override {}
  void SetIcon(flash::MessageIcon) override {}
  void SetButtonCaption(const std::string&) override {}
  void InitBar(int, int, int, int) override {}
  void SetRange(int, int) override {}
  void SetStep(int) override {}
  int SetPos(int) override { return gaps.Pumped(), 0; }
  int StepIt() override { return gaps.Pumped(), 0; }
  int GetPos() override { return gaps.Pumped(), 0; }
  bool IsCancelled() override { return gaps.Pumped(), false; }
  void WaitForButton() override {}
  static inline std::string last;
};

// The link's own share of each request/answer turn: from the return of a read that brought
// the board's answer to the start of the next write, on the real port.
struct TurnTimes {
  double ownUs = 0;
  size_t turns = 0;
  std::optional<std::chrono::steady_clock::time_point> answered;
};
TurnTimes turnTimes;

struct OwnedPort {
  std::unique_ptr<platform::SerialPort> owned;
};

class TurnTimingPort final : private OwnedPort, public kvtest::ForwardingPort {
 public:
  explicit TurnTimingPort(std::unique_ptr<platform::SerialPort> system)
      : OwnedPort{std::move(system)}, ForwardingPort(*owned) {}
  platform::IoResult Read(uint8_t* buffer, size_t count) override {
    const platform::IoResult r = port_.Read(buffer, count);
    if (r.count > 0) turnTimes.answered = std::chrono::steady_clock::now();
    return r;
  }
  platform::IoResult Write(const uint8_t* data, size_t count) override {
    if (turnTimes.answered) {
      turnTimes.ownUs +=
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - *turnTimes.answered).count();
      ++turnTimes.turns;
      turnTimes.answered.reset();
    }
    return port_.Write(data, count);
  }
};

class TurnTimingPorts final : public platform::PortFactory {
 public:
  std::string Resolve(const std::string& name) const override { return platform::SystemPorts().Resolve(name); }
  std::unique_ptr<platform::SerialPort> Create(const std::string& resolvedName) override {
    return std::make_unique<TurnTimingPort>(platform::SystemPorts().Create(resolvedName));
  }
};

class BenchUi final : public flash::UserInterface {
 public:
  BenchUi(kvsim_harness::KvsimProcess& board, std::string copyPath) : board_(board), copyPath_(std::move(copyPath)) {}
  std::unique_ptr<flash::ProgressWindow> CreateProgressWindow() override { return std::make_unique<SilentProgress>(); }
  void ShowMessageBox(const std::string& text, const std::string&, flash::MessageIcon, flash::BoxOwner) override {
    std::fprintf(stderr, "box: %s\n", text.c_str());
  }
  // The window asks in a modal dialog, which processes events until the user answers.
  bool AskResetTarget(const std::string&, const std::string&) override {
    gaps.Pumped();
    const bool reset = board_.ResetIntoBoot();
    gaps.Restart(true);
    return reset;
  }
  bool AskCrcRetry(const std::string&, const std::string&) override { return false; }
  std::optional<std::string> AskSaveFileName(const flash::SaveFileRequest&) override { return copyPath_; }
  void Beep() override {}
  void PlayWaveFile(const std::string&) override {}
  void ShowDownloadState(bool) override {}
  void FocusChipList() override {}
  void PumpEvents() override { gaps.Pumped(); }

 private:
  kvsim_harness::KvsimProcess& board_;
  std::string copyPath_;  // where Copy writes its read-out
};

double CpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t kSize = 0x10000;
  bool paced = true;
  bool byteWrites = false;
  bool everyCommand = false;
  std::string deliveryUs = "50";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--unpaced") paced = false;
    if (arg == "--byte-writes") byteWrites = true;
    if (arg == "--every-command") everyCommand = true;
    if (i + 1 < argc && arg == "--delivery-us") deliveryUs = argv[i + 1];
    if (i + 1 < argc && arg == "--size-kib") kSize = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10)) * 1024;
    if (i + 1 < argc && arg == "--baud") kBaud = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
  }
  if (kBaud == 0) {
    std::fprintf(stderr, "link_program_bench: --baud must be a rate\n");
    return 2;
  }
  if (kSize == 0 || kSize > flash::kFlashImageSize) {
    std::fprintf(stderr, "link_program_bench: --size-kib must be 1 to 576\n");
    return 2;
  }
  namespace fs = std::filesystem;
  flash::SetLanguage(flash::Language::kEnglish);
  const std::string data = kvsim_harness::SourceDataDir();
  const fs::path dir = fs::temp_directory_path() / ("linkbench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::copy_file(fs::path(data) / "os3f10.ctl", dir / "os3f10.ctl");
  {
    std::ofstream chipdef(dir / "CHIPDEF.INI", std::ios::binary);
    chipdef << "[BENCH64]\r\nDownloadFile=os3f10.ctl\r\nLoadAddress=0x0400\r\nStartAddress=0x010000\r\n"
               "EndAddress=0x" << std::hex << (kStart + kSize - 1) << std::dec << "\r\nFlashSize=" << kSize
            << "\r\nClock=16\r\nBaud=" << std::min<uint32_t>(kBaud, 57600) << "\r\nBaud2=" << kBaud << "\r\n";
  }
  // 64 KiB of data with no blank block: every block goes over the line.
  std::vector<uint8_t> image(kSize);
  std::mt19937 random(7);
  for (uint8_t& b : image) b = static_cast<uint8_t>(random() % 255);
  {
    std::ofstream hex(dir / "image.mhx", std::ios::binary);
    char line[64];
    for (uint32_t off = 0; off < kSize; off += 16) {
      const uint32_t a = kStart + off;
      unsigned sum = 0x14 + (a >> 16 & 0xFF) + (a >> 8 & 0xFF) + (a & 0xFF);
      int n = std::snprintf(line, sizeof line, "S214%06X", a);
      for (uint32_t k = 0; k < 16; ++k) {
        sum += image[off + k];
        n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%02X", image[off + k]);
      }
      std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%02X\r\n", ~sum & 0xFF);
      hex << line;
    }
    hex << "S804000000FB\r\n";
  }

  kvsim_harness::KvsimProcess board;
  kvsim_harness::KvsimOptions o;
  o.chipdef = (dir / "CHIPDEF.INI").string();
  o.chip = "BENCH64";
  o.clock = "16";
  o.pace = paced;
  o.extraArgs = {"--program-ms", "0", "--delivery-us", deliveryUs};
  if (byteWrites) o.extraArgs.push_back("--byte-writes");
  if (!board.Start(o)) {
    std::fprintf(stderr, "kvsim: %s\n", board.Error().c_str());
    return 1;
  }
  BenchUi ui(board, (dir / "readout.mhx").string());
  TurnTimingPorts ports;
  flash::FlashLink link(ports, platform::RealClock(), ui);
  flash::LinkSettings& s = link.Settings();
  s.programDirectory = dir.string() + "/";
  s.chipDefPath = (dir / "CHIPDEF.INI").string();
  s.portName = board.LinkPath();
  s.clockIndex = 0;
  s.hexFilePath = (dir / "image.mhx").string();
  if (!flash::LoadChipRecord(s.chipDefPath, "BENCH64", s.chip)) return 1;

  gaps.Restart();
  link.RunDownload();
  gaps.Pumped();
  const double downloadGapMs = gaps.longestMs;
  if (!link.Downloaded()) {
    std::fprintf(stderr, "download failed: %s\n", SilentProgress::last.c_str());
    return 1;
  }
  const auto started = std::chrono::steady_clock::now();
  const double cpuBeforeMs = CpuMs();
  turnTimes = TurnTimes{};
  gaps.Restart();
  link.RunProgramAndVerify();
  gaps.Pumped();
  const double commandMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  const double cpuMs = CpuMs() - cpuBeforeMs;
  if (SilentProgress::last != "The Programming ended normally") {
    std::fprintf(stderr, "program failed: %s\n", SilentProgress::last.c_str());
    return 1;
  }
  const std::string flash = board.ReadFlashImage();
  const bool equal = flash.size() == image.size() && std::equal(image.begin(), image.end(),
                                                                reinterpret_cast<const uint8_t*>(flash.data()));

  // The program phase in kvsim's log: from the first write command's first byte to the last
  // transmission, counting every byte in both directions.
  const std::vector<std::string> lines = board.EventLines();
  double first = -1;
  double last = 0;
  size_t bytes = 0;
  bool inPhase = false;
  size_t writes = 0;
  // Time the board spent waiting for the PC: from each of its transmissions to the PC's next
  // bytes. What remains above the wire time is the board's own (simulated) delay.
  double turnaroundMs = 0;
  double lastTx = -1;
  for (const std::string& line : lines) {
    const std::string event = kvsim_harness::EventField(line, "event");
    if (!inPhase) {
      if (event == "rx" && kvsim_harness::EventField(line, "hex").rfind("08", 0) == 0 &&
          kvsim_harness::EventField(line, "board_baud") == std::to_string(kBaud)) {
        inPhase = true;
        first = kvsim_bench::EventNumber(line, "t");
      } else {
        continue;
      }
    }
    if (event == "rx" || event == "tx") {
      bytes += kvsim_harness::EventField(line, "hex").size() / 2;
      if (event == "tx") {
        last = kvsim_bench::EventNumber(line, "t");
        lastTx = last;
      } else if (lastTx >= 0) {
        turnaroundMs += kvsim_bench::EventNumber(line, "t") - lastTx;
        lastTx = -1;
      }
    }
    if (event == "write") ++writes;
  }
  const double wallMs = last - first;
  const double wireMs = static_cast<double>(bytes) * 10.0 * 1000.0 / kBaud;
  std::printf("program & verify, %u KiB%s, %zu blocks written, flash %s\n", kSize / 1024, paced ? "" : " (unpaced)",
              writes, equal ? "equals image" : "DIFFERS");
  std::printf("  bytes on the line (both ways): %zu\n", bytes);
  std::printf("  wire time  : %9.1f ms (bytes x 10 / %u)\n", wireMs, kBaud);
  std::printf("  wall time  : %9.1f ms (kvsim event log)\n", wallMs);
  std::printf("  wall / wire: %9.4f   (%+.2f %%, target at most 1.01)\n", wallMs / wireMs,
              (wallMs / wireMs - 1.0) * 100.0);
  std::printf("  PC turnaround (board waiting for the link): %.1f ms = %.2f %% of the wire time\n", turnaroundMs,
              turnaroundMs / wireMs * 100.0);
  std::printf("  board's own delay beyond the wire: %.1f ms\n", wallMs - wireMs - turnaroundMs);
  std::printf("  whole command (hex load, port, progress): %.1f ms\n", commandMs);
  std::printf("  link's CPU time during the command: %.1f ms = %.2f %% of it\n", cpuMs, cpuMs / commandMs * 100.0);
  const double ownUsPerTurn = turnTimes.turns == 0 ? 0 : turnTimes.ownUs / static_cast<double>(turnTimes.turns);
  std::printf("  link's own time from an answer to its next request: %.1f us a turn over %zu turns\n", ownUsPerTurn,
              turnTimes.turns);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
  std::printf("  peak RSS of this process: %.2f MiB\n", peakMiB);
  const std::string size = std::to_string(kSize / 1024) + " KiB";
  const std::string paceText =
      size + " paced " + std::to_string(kBaud) + (byteWrites ? ", replies byte by byte" : "");
  if (!equal) {
    bench::PrintFigure("link Program & Verify " + size + ": flash equals image", 0, "", "1", bench::Verdict::kFail);
  } else if (paced) {
    bench::PrintAtMost("link Program & Verify " + paceText + ": program phase wall / wire", wallMs / wireMs, "x",
                       1.01);
    bench::PrintAtMost("link Program & Verify " + paceText + ": CPU time, % of wall", cpuMs / commandMs * 100.0,
                       "%", 1.0);
    bench::PrintAtMost("link Program & Verify " + paceText + ": link's own time from an answer to its next request",
                       ownUsPerTurn, "us", 50.0);
  } else {
    bench::PrintReference("link alone (no Qt, no window) peak RSS after Program & Verify " + size, peakMiB, "MiB");
  }
  std::printf("  longest time without processing the window's events: %.1f ms\n", gaps.longestMs);
  bench::PrintAtMost("link Program & Verify " + size + (paced ? " at " + std::to_string(kBaud) : " unpaced") +
                         (byteWrites ? ", replies byte by byte" : "") +
                         ": longest gap between the window's event processing",
                     gaps.longestMs, "ms", 50.0);
  bool everyCommandOk = true;
  if (everyCommand) {
    // The window's other commands after it, each as the user would run it.
    struct Command {
      const char* name;
      void (flash::FlashLink::*run)();
      int okMessage;
    };
    const Command others[] = {{"Read & Compare", &flash::FlashLink::RunReadAndCompare, flash::kMsgCompareOk},
                              {"Copy", &flash::FlashLink::RunCopy, flash::kMsgCopyOk},
                              {"Erase", &flash::FlashLink::RunErase, flash::kMsgEraseOk},
                              {"Blank Check", &flash::FlashLink::RunBlankCheck, flash::kMsgBlankOk},
                              {"Full Operation", &flash::FlashLink::RunFullOperation, flash::kMsgFullOperationOk}};
    double longestMs = std::max(downloadGapMs, gaps.longestMs);
    std::printf("  longest gap of Download: %.1f ms\n", downloadGapMs);
    for (const Command& c : others) {
      gaps.Restart();
      (link.*c.run)();
      gaps.Pumped();
      std::printf("  longest gap of %s: %.1f ms (\"%s\")\n", c.name, gaps.longestMs, SilentProgress::last.c_str());
      longestMs = std::max(longestMs, gaps.longestMs);
      everyCommandOk = everyCommandOk && SilentProgress::last.find(flash::MessageText(c.okMessage)) != std::string::npos;
    }
    const std::string after = board.ReadFlashImage();
    std::error_code noFile;
    everyCommandOk = everyCommandOk && fs::file_size(dir / "readout.mhx", noFile) > image.size() && !noFile &&
                     after.size() == image.size() &&
                     std::equal(image.begin(), image.end(), reinterpret_cast<const uint8_t*>(after.data()));
    const std::string name = "link every command " + size + " at " + std::to_string(kBaud);
    if (everyCommandOk) {
      bench::PrintAtMost(name + ": longest gap between the window's event processing", longestMs, "ms", 50.0);
    } else {
      bench::PrintFigure(name + ": every command ended with its success", 0, "", "1", bench::Verdict::kFail);
    }
  }
  kvsim_bench::DumpEventsIfAsked("LINKBENCH_EVENTS", lines);
  board.Stop();
  kvsim_bench::PrintFlashImageWrites(board);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return equal && everyCommandOk ? 0 : 1;
}
