// Everything a running kvsim holds: the board and what connects it to the world. SetUp
// makes it from the options, Serve runs it until it is told to stop.
#pragma once

#include <memory>
#include <string>

#include "platform/simulated_boards.h"
#include "sim/board.h"
#include "sim/control_fifo.h"
#include "sim/deadline_timer.h"
#include "sim/event_log.h"
#include "sim/fault_plan.h"
#include "sim/flash_memory.h"
#include "sim/options.h"
#include "sim/pty_endpoint.h"
#include "sim/signal_pipe.h"

namespace kvsim {

// Stays where it is made: the board keeps references to the flash, faults and log.
struct Session {
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  BoardSettings settings;
  FaultPlan faults;
  std::unique_ptr<FlashMemory> flash;
  DeadlineTimer timer;
  EventLog log;
  std::unique_ptr<Board> board;
  SignalPipe signals;
  PtyEndpoint pty;
  ControlFifo control;
  platform::BoardRegistration registration;
  bool byteWrites = false;  // --byte-writes
  double deliveryGranuleMs = 1.0;  // --delivery-us
};

// Loads the chip and the flash image, reads the faults, opens the event log, the
// pseudo-terminal and the control FIFO, installs the signal handlers, registers the board
// and prints the slave's device path. Returns an empty string, or what went wrong.
std::string SetUp(const Options& options, Session& session);

// Serves the line, signals and control FIFO until SIGTERM, SIGINT, SIGHUP or "quit"; then
// saves the flash, logs the stop and closes the line and the FIFO.
void Serve(Session& session);

}  // namespace kvsim
