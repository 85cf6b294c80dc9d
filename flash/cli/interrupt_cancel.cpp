#include "flash/cli/interrupt_cancel.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/termination_cleanup.h"

namespace flash::cli {
namespace {

volatile sig_atomic_t interruptPending = 0;
// What SIGINT did before: the platform's removal of unfinished files, then the default end.
struct sigaction previousAction {};

// The first Ctrl-C is remembered; SIGINT goes back to what it did before, so the second
// one ends the process (removing a read-out's unfinished temporary file on the way).
void OnInterrupt(int) {
  interruptPending = 1;
  sigaction(SIGINT, &previousAction, nullptr);
}

constexpr int kPollMs = 100;

}  // namespace

InterruptCancel::InterruptCancel() {
  // The platform installs its handlers that remove unfinished files (the read-out's
  // temporary file) with the first file it guards, and only for signals at their default
  // action: guarding nothing at once makes them take SIGINT before this handler does.
  platform::ForgetOnTermination(platform::DeleteOnTermination("/"));
  if (sigaction(SIGINT, nullptr, &previousAction) != 0 || previousAction.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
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
