// Output for people: the steps and messages as lines; on a terminal also a bar that is
// redrawn in place (blocks done, percentage, data rate and time left while flash blocks
// move; percentage alone for the download, erase and blank check).
#include <algorithm>
#include <chrono>
#include <cstdint>

#include "flash/cli/run_output.h"

namespace flash::cli {
namespace {

using SteadyClock = std::chrono::steady_clock;

// This is the number of cells between the brackets. The '#' cells are done * 30 / total, so 5 of
// 20 gives 7 cells and 25%.
constexpr int kBarWidth = 30;
// This is only used for the data rate, which counts each block as 512 bytes.
constexpr double kBlockBytes = 512.0;

class TextOutput final : public RunOutput {
 public:
  TextOutput(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

  void Start(const StartInfo& info) override {
    std::string line = "flashcli " + info.command + ": " + info.chip;
    if (!info.clock.empty()) line += ", clock " + info.clock;
    if (!info.port.empty()) line += ", port " + info.port;
    if (!info.hexFile.empty()) line += ", hex file " + info.hexFile;
    if (!info.readFile.empty()) line += ", read-out file " + info.readFile;
    Line(line);
  }
  // Leading spaces are stripped from the step text. The timer restarts so that the rate and time
  // left count from this step only.
  void Step(int, const std::string& text) override {
    const size_t first = text.find_first_not_of(' ');
    Line(first == std::string::npos ? text : text.substr(first));
    barShown_ = false;
    barStart_ = SteadyClock::now();
  }
  void Progress(int done, int total, bool blocks) override {
    // Off a terminal, or with no total to divide by, nothing is drawn, so piped output holds only
    // whole lines.
    if (!terminal_ || total <= 0) return;
    // A report of zero done restarts the clock, so the time spent before the transfer begins is
    // not counted.
    if (done <= 0) barStart_ = SteadyClock::now();
    done = std::clamp(done, 0, total);
    const int filled = done * kBarWidth / total;
    // The leading '\r' returns the cursor to the start of the line, so each call overwrites the
    // previous bar.
    std::string bar = "\r[" + std::string(static_cast<size_t>(filled), '#') +
                      std::string(static_cast<size_t>(kBarWidth - filled), '.') + "]";
    char tail[96];
    std::snprintf(tail, sizeof tail, " %3d%%", done * 100 / total);
    bar += tail;
    if (blocks) {
      std::snprintf(tail, sizeof tail, "  %d/%d blocks", done, total);
      bar += tail;
      const double seconds = std::chrono::duration<double>(SteadyClock::now() - barStart_).count();
      // The rate is left out until 50 ms have passed, since an almost-zero time would give a huge
      // rate. For example, 40 of 100 blocks in 10 s gives 40*512/10 = 2048 B/s, shown as 2.0
      // KiB/s, and 60*10/40 = 15 s, shown as "0:15 left".
      if (done > 0 && seconds > 0.05) {
        const double rate = done * kBlockBytes / seconds;
        const auto left = static_cast<long>((total - done) * seconds / done + 0.5);
        std::snprintf(tail, sizeof tail, "  %.1f KiB/s  %ld:%02ld left", rate / 1024.0, left / 60, left % 60);
        bar += tail;
      }
    }
    // This clears whatever an earlier, longer bar left to the right of the new one.
    bar += "\033[K";
    std::fputs(bar.c_str(), out_);
    std::fflush(out_);
    barShown_ = true;
  }
  void Message(int id, const char*, const std::string& text) override {
    std::string line;
    // A message without a number is printed bare; otherwise the line starts with the number, as in
    // "[307] ".
    if (id != 0) {
      char number[16];
      std::snprintf(number, sizeof number, "[%d] ", id);
      line = number;
    }
    line += text;
    Line(line);
  }
  void Question(const char* kind, const std::string&, bool answer, const std::string& how) override {
    Line(std::string(kind) + ": " + (answer ? "yes" : "no") + " (" + how + ")");
  }
  void Note(const std::string& text) override { Line(text); }
  void Result(const ResultInfo& info) override {
    if (info.checksum) Line("Check sum: " + *info.checksum);
    Line(std::string("Result: ") + ResultName(info.kind) + " (exit status " + std::to_string(ExitCode(info.kind)) + ")");
  }

 private:
  // A whole line; on a terminal the bar's line is finished first.
  void Line(const std::string& text) {
    // A bar line has no newline of its own, so it is ended here; it then stays visible above the
    // new line.
    if (barShown_) std::fputs("\n", out_);
    barShown_ = false;
    std::fputs(text.c_str(), out_);
    std::fputs("\n", out_);
    std::fflush(out_);
  }

  std::FILE* out_;
  bool terminal_;
  bool barShown_ = false;
  SteadyClock::time_point barStart_ = SteadyClock::now();
};

}  // namespace

std::unique_ptr<RunOutput> MakeTextOutput(std::FILE* out, bool terminal) {
  return std::make_unique<TextOutput>(out, terminal);
}

}  // namespace flash::cli
