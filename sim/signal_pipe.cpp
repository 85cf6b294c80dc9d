/*
 * Each handled signal becomes one byte written to a non-blocking pipe; the serve loop polls Fd()
 * and drains the bytes with Take(). Install() must run first.
 */
#include "sim/signal_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace kvsim {

namespace {

// A signal handler can reach nothing but globals.
int g_signalPipe[2] = {-1, -1};

void OnSignal(int sig) {
  // write() may change errno; restoring it hides that from the interrupted code.
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  (void)!write(g_signalPipe[1], &b, 1);
  errno = saved;
}

}  // namespace

bool SignalPipe::Install() {
  if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGUSR1, SIGUSR2, SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return true;
}

int SignalPipe::Fd() const { return g_signalPipe[0]; }

std::vector<int> SignalPipe::Take() {
  std::vector<int> signals;
  unsigned char sig;
  while (read(g_signalPipe[0], &sig, 1) == 1) signals.push_back(sig);
  return signals;
}

}  // namespace kvsim
