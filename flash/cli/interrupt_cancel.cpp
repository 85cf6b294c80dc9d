#include "flash/cli/interrupt_cancel.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace flash::cli {
namespace {

volatile sig_atomic_t interruptPending = 0;

void OnInterrupt(int) { interruptPending = 1; }

constexpr int kPollMs = 100;

}  // namespace

InterruptCancel::InterruptCancel() {
  struct sigaction old {};
  if (sigaction(SIGINT, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND: the second Ctrl-C finds the default action and ends the process.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
}

bool InterruptCancel::Pending() const { return interruptPending != 0; }

bool InterruptCancel::Take() {
  if (interruptPending == 0) return false;
  interruptPending = 0;
  return true;
}

std::optional<std::string> ReadAnswerLine(const CancelSource& cancel) {
  std::string line;
  for (;;) {
    if (cancel.Pending()) return std::nullopt;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&fd, 1, kPollMs);
    if (ready < 0 && errno != EINTR) return std::nullopt;
    if (ready <= 0) continue;
    char c = 0;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    line += c;
  }
}

}  // namespace flash::cli
