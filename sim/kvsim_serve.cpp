// kvsim's serve loop: runs the board at the times things fall due and moves bytes between
// it and the pseudo-terminal, taking resets and the stop from signals and the control FIFO.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <vector>

#include "sim/kvsim_session.h"
#include "sim/line_model.h"
#include "sim/line_output.h"

namespace kvsim {

namespace {

struct LineState {
  std::vector<uint8_t> outgoing;  // already logged, waiting for room in the pty
  bool plugged = true;            // until an unplug fault closes the pseudo-terminal
  bool running = true;
};

// A paced board keeps its reply times to a few microseconds: a wake-up from a timer comes
// tens of microseconds late (more in a virtual machine), which would count as line time
// every turn. So before the end of a reply or a step of its own it sleeps until a little
// before the time and watches the clock for the rest (once or twice a turn, never longer
// than the lead; the groups inside a long reply are not worth it).
constexpr double kExactLeadMs = 0.1;

// Everything due goes out now, and is logged after it is written (the log is not in the
// line's way): one tx event per run of bytes sent at the same rate.
void SendDueOutput(Session& s, LineState& line, double now) {
  struct Run {
    std::vector<uint8_t> bytes;
    uint32_t baud;
  };
  std::vector<Run> runs;
  const uint32_t lineBaud = line.plugged ? s.pty.LineBaud() : 0;
  TxChunk chunk;
  while (line.plugged && s.board->TakeOutput(now, chunk)) {
    if (!RatesMatch(chunk.baud, lineBaud)) {
      for (uint8_t& b : chunk.bytes) b = Mangle(b);
    }
    if (runs.empty() || runs.back().baud != chunk.baud) runs.push_back({{}, chunk.baud});
    runs.back().bytes.insert(runs.back().bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
    line.outgoing.insert(line.outgoing.end(), chunk.bytes.begin(), chunk.bytes.end());
  }
  const int fd = s.pty.MasterFd();
  WriteOutgoing(line.outgoing, s.byteWrites,
                [fd](const uint8_t* data, size_t size) { return write(fd, data, size); });
  for (const Run& run : runs) {
    s.board->Log(now, "tx",
                 {JsonHex("hex", run.bytes.data(), run.bytes.size()), JsonField("baud", run.baud),
                  JsonField("line_baud", lineBaud), JsonBool("garbage", !RatesMatch(run.baud, lineBaud))});
  }
}

// The adapter is pulled: the slave hangs up for whoever holds it, and its link goes the way
// of a vanished device node.
void Unplug(Session& s, LineState& line, double now) {
  s.board->FlushFlash();
  const std::string device = s.pty.SlavePath();
  s.pty.Close();
  s.registration.Withdraw();
  line.plugged = false;
  line.outgoing.clear();
  s.board->Log(now, "unplug", {JsonField("device", device)});
}

void TakeSignals(Session& s, LineState& line, double now) {
  for (int sig : s.signals.Take()) {
    if (sig == SIGUSR1) s.board->Reset(ResetMode::kBoot, "signal", now);
    if (sig == SIGUSR2) s.board->Reset(ResetMode::kNormal, "signal", now);
    if (sig == SIGTERM || sig == SIGINT || sig == SIGHUP) line.running = false;
  }
}

void TakeControlCommands(Session& s, LineState& line, double now) {
  for (const std::string& command : s.control.ReadLines()) {
    if (command == "boot") s.board->Reset(ResetMode::kBoot, "control", now);
    else if (command == "normal") s.board->Reset(ResetMode::kNormal, "control", now);
    else if (command == "quit") line.running = false;
    else if (!command.empty()) s.board->Log(now, "ignored", {JsonField("control", command)});
  }
}

void ReceiveLineInput(Session& s, double now) {
  uint8_t buffer[4096];
  const ssize_t n = read(s.pty.MasterFd(), buffer, sizeof buffer);
  if (n > 0) s.board->Receive(buffer, static_cast<size_t>(n), s.pty.LineBaud(), now);
}

// Sleeps until the next thing is due or something arrives, and hands it to the board.
void WaitAndTakeInput(Session& s, LineState& line) {
  Board& board = *s.board;
  const double due = board.NextDueMs();
  const double delivery = board.NextDeliveryMs(s.deliveryGranuleMs);
  const double next = line.plugged ? std::min(due, delivery) : std::numeric_limits<double>::infinity();
  const bool exact = s.settings.pace && std::isfinite(next) &&
                     (due <= delivery || board.DeliveryEndsOutput(s.deliveryGranuleMs));
  s.timer.ArmAt(exact ? next - kExactLeadMs : next);
  enum { kLine, kSignals, kTimer, kControl };
  pollfd fds[4] = {{s.pty.MasterFd(), static_cast<short>(POLLIN | (line.outgoing.empty() ? 0 : POLLOUT)), 0},
                   {s.signals.Fd(), POLLIN, 0},
                   {s.timer.Fd(), POLLIN, 0},
                   {s.control.Fd(), POLLIN, 0}};
  const int r = poll(fds, s.control.Fd() >= 0 ? 4 : 3, -1);
  if (r < 0 && errno != EINTR) {
    line.running = false;
    return;
  }
  auto readable = [&](int i) { return r > 0 && (fds[i].revents & POLLIN) != 0; };
  if (readable(kTimer)) s.timer.Acknowledge();
  if (exact && readable(kTimer) && !readable(kLine)) {
    while (s.timer.NowMs() < next) {
    }
  }
  const double now = s.timer.NowMs();
  // Whatever fell due before the new bytes or resets, at its own time.
  board.Process(now);
  if (readable(kSignals)) TakeSignals(s, line, now);
  if (s.control.Fd() >= 0 && readable(kControl)) TakeControlCommands(s, line, now);
  if (line.plugged && readable(kLine)) ReceiveLineInput(s, now);
}

void LogStop(Session& s) {
  const FlashSaveStats& saves = s.board->SaveStats();
  s.board->Log(s.timer.NowMs(), "stop",
               {JsonField("flash_saves", saves.count),
                JsonField("flash_save_us", static_cast<uint64_t>(std::llround(saves.totalMs * 1000.0))),
                JsonField("flash_save_max_us", static_cast<uint64_t>(std::llround(saves.maxMs * 1000.0)))});
}

}  // namespace

void Serve(Session& s) {
  Board& board = *s.board;
  LineState line;
  while (line.running) {
    board.Process(s.timer.NowMs());
    // A changed flash image is written now, while the reply it goes with is still due.
    board.FlushFlash();
    const double now = s.timer.NowMs();
    SendDueOutput(s, line, now);
    if (line.plugged && board.Unplugged()) Unplug(s, line, now);
    WaitAndTakeInput(s, line);
  }
  board.FlushFlash();
  LogStop(s);
  s.pty.Close();
  s.control.Remove();
}

}  // namespace kvsim
