// What the user has chosen for the link's commands. One model: the main window writes its
// choices here as the user makes them, and every command reads them from here.
#pragma once

#include <cstdint>
#include <string>

#include "flash/chipdef/chip_record.h"
#include "flash/output/read_out_format.h"

namespace flash {

// The seven sound values of the settings file.
struct SoundSettings {
  int sound = 0;  // master switch
  int errorEnable = 0;
  int errorType = 0;  // non-zero: a simple beep; 0: the wave file errorPath
  std::string errorPath = "<none>";
  int endEnable = 0;
  int endType = 0;
  std::string endPath = "<none>";
};

struct LinkSettings {
  std::string programDirectory;   // CHIPDEF.INI, control programs
  std::string settingsDirectory;  // TIMETEST.TXT, CRCTEST.TXT; empty: the program directory
  std::string chipDefPath;        // the CHIPDEF.INI in use
  ChipRecord chip;                // name (as listed), load address and flash areas
  int clockIndex = 0;             // position of the chosen crystal frequency
  std::string hexFilePath;
  const ReadOutFormat* copyFormat = &kSFormatReadOut;  // what Copy writes
  std::string portName = "COM1";  // as the port factory resolves it: "COM1", "/dev/ttyUSB0", ...
  SoundSettings sound;
};

}  // namespace flash
