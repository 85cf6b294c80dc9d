// kvsim's start: from the options to a board that serves on a pseudo-terminal.
#include <cstdio>
#include <filesystem>

#include "platform/paths.h"
#include "sim/chip_config.h"
#include "sim/kvsim_session.h"

namespace kvsim {

namespace {

// Flash times of a real chip: erase, block program, blank check.
constexpr uint32_t kPacedEraseMs = 2000;
constexpr uint32_t kPacedProgramMs = 6;
constexpr uint32_t kPacedBlankMs = 40;

// The flash times asked for, or their defaults: none, or when paced those of a real chip.
uint32_t FlashTimeMs(int64_t given, bool pace, uint32_t pacedDefault) {
  return static_cast<uint32_t>(given >= 0 ? given : pace ? pacedDefault : 0);
}

std::string MakeSettings(const Options& options, BoardSettings& settings) {
  settings.dialect = options.dialect;
  const std::string chipError = LoadChipConfig(options.chipdef, options.chip, settings.chip);
  if (!chipError.empty()) return chipError;
  settings.clockIndex = ClockIndexOf(settings.chip, options.clock);
  if (settings.clockIndex < 0) return "chip " + options.chip + " has no clock " + options.clock;
  settings.bootBaud = options.bootBaud;
  settings.commandBaud = options.commandBaud;
  settings.pace = options.pace;
  settings.eraseMs = FlashTimeMs(options.eraseMs, options.pace, kPacedEraseMs);
  settings.programMs = FlashTimeMs(options.programMs, options.pace, kPacedProgramMs);
  settings.blankMs = FlashTimeMs(options.blankMs, options.pace, kPacedBlankMs);
  settings.frameTimeoutMs = options.frameTimeoutMs;
  settings.flashImagePath = options.flashImage;
  return "";
}

std::string ReadFaults(const Options& options, FaultPlan& faults) {
  for (const std::string& fault : options.faults) {
    const std::string error = faults.Add(fault);
    if (!error.empty()) return error;
  }
  return "";
}

// An existing image is the flash's contents; a missing one starts as all 0xFF.
std::string LoadFlash(const std::string& path, FlashMemory& flash) {
  if (platform::FileExists(path)) {
    if (!flash.Load(path)) return path + " is not a flash image of " + std::to_string(flash.Size()) + " bytes";
  } else if (!flash.Save(path)) {
    return "cannot write " + path;
  }
  return "";
}

void LogStart(Session& s) {
  const BoardSettings& settings = s.settings;
  const uint32_t commandBaud = settings.commandBaud != 0
                                   ? settings.commandBaud
                                   : settings.chip.commandBauds[static_cast<size_t>(settings.clockIndex)];
  s.board->Log(s.timer.NowMs(), "start",
               {JsonField("chip", settings.chip.section), JsonField("dialect", DialectName(settings.dialect)),
                JsonField("device", s.pty.SlavePath()),
                JsonField("clock_index", static_cast<uint64_t>(settings.clockIndex)),
                JsonField("boot_baud", s.board->BootBaud()), JsonField("command_baud", commandBaud)});
}

}  // namespace

std::string SetUp(const Options& options, Session& s) {
  if (std::string e = MakeSettings(options, s.settings); !e.empty()) return e;
  s.byteWrites = options.byteWrites;
  s.deliveryGranuleMs = options.deliveryUs / 1000.0;
  if (std::string e = ReadFaults(options, s.faults); !e.empty()) return e;
  s.flash = std::make_unique<FlashMemory>(s.settings.chip.areas);
  if (std::string e = LoadFlash(options.flashImage, *s.flash); !e.empty()) return e;
  if (!s.timer.Open()) return "timerfd_create failed";
  if (!s.log.Open(options.eventLog)) return "cannot write " + options.eventLog;
  s.board = std::make_unique<Board>(s.settings, *s.flash, s.faults, s.log);
  if (!s.signals.Install()) return "pipe failed";
  if (std::string e = s.pty.Open(options.link, s.board->BootBaud()); !e.empty()) return e;
  if (!options.controlFile.empty()) {
    if (std::string e = s.control.Create(options.controlFile); !e.empty()) return e;
  }
  LogStart(s);
  if (options.startNormal) s.board->Reset(ResetMode::kNormal, "start", s.timer.NowMs());

  // Listed beside the real serial ports while it runs (best effort: a board without a
  // runtime directory still serves).
  std::error_code absoluteError;
  s.registration.Register(platform::SimulatedBoardsDirectory(),
                          std::filesystem::absolute(options.link, absoluteError).string(), options.chip);

  std::printf("%s\n", s.pty.SlavePath().c_str());
  std::fflush(stdout);
  return "";
}

}  // namespace kvsim
