// What a run needs besides the command line, found as the window finds it: the chip
// database (the CHIPDEF.INI beside the program unless --chipdef names one), the chip's
// record and clock index, the settings directory (TIMETEST.TXT, CRCTEST.TXT, the COM port of
// Customize.ini) and the port name.
#pragma once

#include <string>

#include "flash/chipdef/chip_record.h"
#include "flash/cli/cli_options.h"
#include "flash/cli/run_result.h"

namespace flash::cli {

struct RunSetup {
  std::string chipDefPath;
  std::string chipDefDirectory;   // control programs are found relative to it; ends in '/'
  std::string settingsDirectory;  // ends in '/'; empty for checksum
  ChipRecord chip;
  int clockIndex = 0;
  std::string portName;           // --port, or "COMn" from the window's settings
};

struct SetupOutcome {
  bool ok = false;
  ResultKind kind = ResultKind::kUsage;  // when not ok: kUsage or kFile
  std::string error;
};

// programDirectory: flashcli's own directory, ending in '/'.
SetupOutcome ResolveRunSetup(const CliOptions& options, const std::string& programDirectory, RunSetup& setup);

}  // namespace flash::cli
