#include "flash/cli/cli_session.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "flash/chipdef/download_settings.h"
#include "flash/link/flash_link.h"
#include "platform/clock.h"
#include "platform/port_names.h"
#include "platform/serial_port_linux.h"

namespace flash::cli {
namespace {

// The COM number a name stands for (1..20), or 0 when it is no "COMn".
int ComNumber(const std::string& name) {
  if (name.size() < 4 || strncasecmp(name.c_str(), "COM", 3) != 0) return 0;
  char* end = nullptr;
  const long n = std::strtol(name.c_str() + 3, &end, 10);
  return *end == '\0' && n >= 1 && n <= 20 ? static_cast<int>(n) : 0;
}

// The link opens ports by COM number; any other name is reached through the last number,
// redirected for this process alone.
constexpr int kOtherPortCom = 20;

}  // namespace

struct BoardSession::State {
  platform::SerialPortLinux port{platform::RealClock()};
};

BoardSession::BoardSession() : state_(std::make_unique<State>()) {}
BoardSession::~BoardSession() = default;

std::string BoardSession::ResolvedPort(const std::string& portName) const {
  return platform::ResolvePortName(portName);
}

void BoardSession::Run(Command command, const RunSetup& setup, const CliOptions& options, UserInterface& ui) {
  FlashLink link(state_->port, platform::RealClock(), ui);
  LinkSettings& s = link.Settings();
  s.programDirectory = setup.chipDefDirectory;
  s.settingsDirectory = setup.settingsDirectory;
  s.chipDefPath = setup.chipDefPath;
  s.chip = setup.chip;
  s.clockIndex = setup.clockIndex;
  s.hexFilePath = options.hexFile;
  s.copyFormat = options.format.value_or(FormatFromExtension(options.readFile).value_or(ReadFormat::kSFormat)) ==
                         ReadFormat::kIntelHex
                     ? 1
                     : 0;
  int com = ComNumber(setup.portName);
  if (com == 0) {
    setenv(("KVPORT_COM" + std::to_string(kOtherPortCom)).c_str(), setup.portName.c_str(), 1);
    com = kOtherPortCom;
  }
  s.portNumber = static_cast<uint8_t>(com - 1);
  // The window keeps the control program's rate from its download; a new process takes it
  // from the chip database, as that download did.
  if (const auto baud = ReadCommandBaud(setup.chipDefPath, setup.chip.chipName, setup.clockIndex); baud && *baud > 0) {
    link.SetCommandBaud(static_cast<uint32_t>(*baud));
  }
  switch (command) {
    case Command::kDownload: link.RunDownload(); break;
    case Command::kErase: link.RunErase(); break;
    case Command::kBlankCheck: link.RunBlankCheck(); break;
    case Command::kProgram: link.RunProgramAndVerify(); break;
    case Command::kCompare: link.RunReadAndCompare(); break;
    case Command::kRead: link.RunCopy(); break;
    case Command::kFull: link.RunFullOperation(); break;
    case Command::kChecksum: break;
  }
}

bool BoardSession::PulseResetLine(ResetMethod method, std::string& why) {
  platform::SerialPort& port = state_->port;
  const char* line = method == ResetMethod::kDtr ? "DTR" : "RTS";
  auto set = [&](bool on) { return method == ResetMethod::kDtr ? port.SetDtr(on) : port.SetRts(on); };
  if (!port.IsOpen()) {
    why = std::string("cannot pulse ") + line + ": the port is not open";
    return false;
  }
  errno = 0;
  if (!set(true)) {
    const std::string reason = errno != 0 ? std::strerror(errno) : "no modem lines";
    why = std::string("cannot pulse ") + line + " on this port (" + reason +
          "): a device without modem lines needs --reset prompt or --reset none";
    return false;
  }
  platform::RealClock().SleepMs(kResetPulseMs);
  const bool released = set(false);
  platform::RealClock().SleepMs(kBootStartMs);
  if (!released) {
    why = std::string("cannot release ") + line + " after the reset pulse";
    return false;
  }
  return true;
}

}  // namespace flash::cli
