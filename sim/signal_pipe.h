// The signals kvsim acts on (resets, ending), turned into bytes on a pipe so that the serve
// loop sees them in poll() beside the line, the timer and the control FIFO.
#pragma once

#include <vector>

namespace kvsim {

class SignalPipe {
 public:
  // Makes the pipe and installs the handlers for SIGUSR1, SIGUSR2, SIGTERM, SIGINT and
  // SIGHUP; SIGPIPE is ignored. Only one may be installed per process. False on failure.
  bool Install();
  int Fd() const;
  // The signals that arrived since the last call, in order.
  std::vector<int> Take();
};

}  // namespace kvsim
