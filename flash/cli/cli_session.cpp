/*
 * Connects flashcli's commands to FlashLink. Run builds a fresh link for each command over a port
 * factory that records the last port it created. It copies the run's setup and options into the
 * link's settings, sets the command rate from the chip database, and calls the link's sequence for
 * the command. PulseResetLine reaches the open port only through that recorded pointer, so it
 * works only while Run is active, from inside the link's reset question.
 */
#include "flash/cli/cli_session.h"

#include <cerrno>
#include <cstring>

#include "flash/chipdef/download_settings.h"
#include "flash/link/flash_link.h"
#include "flash/output/read_out_format.h"
#include "platform/clock.h"
#include "platform/port_factory.h"

namespace flash::cli {
namespace {

// The programs' port factory, remembering the port the link made last: the reset pulse
// drives that port's control lines while the download holds it open.
class RememberingPortFactory final : public platform::PortFactory {
 public:
  std::string Resolve(const std::string& name) const override { return system_.Resolve(name); }
  std::unique_ptr<platform::SerialPort> Create(const std::string& resolvedName) override {
    std::unique_ptr<platform::SerialPort> port = system_.Create(resolvedName);
    last = port.get();
    return port;
  }
  // Owned by the link; valid while the link that asked for it lives.
  platform::SerialPort* last = nullptr;

 private:
  platform::SystemPortFactory system_{platform::RealClock()};
};

}  // namespace

struct BoardSession::State {
  RememberingPortFactory ports;
};

BoardSession::BoardSession() : state_(std::make_unique<State>()) {}
BoardSession::~BoardSession() = default;

std::string BoardSession::ResolvedPort(const std::string& portName) const { return state_->ports.Resolve(portName); }

void BoardSession::Run(Command command, const RunSetup& setup, const CliOptions& options, UserInterface& ui) {
  FlashLink link(state_->ports, platform::RealClock(), ui);
  LinkSettings& s = link.Settings();
  s.programDirectory = setup.chipDefDirectory;
  s.settingsDirectory = setup.settingsDirectory;
  s.chipDefPath = setup.chipDefPath;
  s.chip = setup.chip;
  s.clockIndex = setup.clockIndex;
  s.hexFilePath = options.hexFile;
  // An explicit --format wins; otherwise the read file's extension decides, and S-format is used
  // when neither gives one. Any format other than Intel hex selects the S-format writer.
  const ReadFormat format = options.format.value_or(FormatFromExtension(options.readFile).value_or(ReadFormat::kSFormat));
  s.copyFormat = format == ReadFormat::kIntelHex ? &kIntelHexReadOut : &kSFormatReadOut;
  s.portName = setup.portName;
  // The window keeps the control program's rate from its download; a new process takes it
  // from the chip database, as that download did.
  if (const auto baud = ReadCommandBaud(setup.chipDefPath, setup.chip.chipName, setup.clockIndex); baud && *baud > 0) {
    link.Port().SetCommandBaud(static_cast<uint32_t>(*baud));
  }
  switch (command) {
    case Command::kDownload: link.RunDownload(); break;
    case Command::kErase: link.RunErase(); break;
    case Command::kBlankCheck: link.RunBlankCheck(); break;
    case Command::kProgram: link.RunProgramAndVerify(); break;
    case Command::kCompare: link.RunReadAndCompare(); break;
    case Command::kRead: link.RunCopy(); break;
    case Command::kFull: link.RunFullOperation(); break;
    // Checksum is not run through the link; the call does nothing for it.
    case Command::kChecksum: break;
  }
  // Cleared before the link, which owns the port, is destroyed as Run returns, so a later
  // PulseResetLine reports that no port is open instead of using a destroyed port.
  state_->ports.last = nullptr;
}

bool BoardSession::PulseResetLine(ResetMethod method, std::string& why) {
  if (state_->ports.last == nullptr) {
    why = "cannot pulse the reset line: no port is open";
    return false;
  }
  platform::SerialPort& port = *state_->ports.last;
  const char* line = method == ResetMethod::kDtr ? "DTR" : "RTS";
  auto set = [&](bool on) { return method == ResetMethod::kDtr ? port.SetDtr(on) : port.SetRts(on); };
  if (!port.IsOpen()) {
    why = std::string("cannot pulse ") + line + ": the port is not open";
    return false;
  }
  // Cleared first so that a failure which sets no errno is reported as "no modem lines" rather
  // than with an earlier, unrelated error.
  errno = 0;
  if (!set(true)) {
    const std::string reason = errno != 0 ? std::strerror(errno) : "no modem lines";
    why = std::string("cannot pulse ") + line + " on this port (" + reason +
          "): a device without modem lines needs --reset prompt or --reset none";
    return false;
  }
  // The line is held on for 100 ms, released, and the boot ROM then gets another 100 ms, about 200
  // ms in all; that second wait happens even when the release failed.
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
