/*
 * Fills a RunSetup step by step and stops at the first problem, returning a SetupOutcome whose
 * kind is kFile for a chip database or record that cannot be read or used, and kUsage for a chip
 * or clock the database does not list. The chip database path comes first, then the chip name
 * matched without regard to case, then that chip's record. Commands that do not talk to the board
 * stop there and leave the clock index, settings directory and port name as they were. Otherwise
 * the clock label is matched, and the port comes from --port or from the Com entry of
 * Customize.ini.
 */
#include "flash/cli/run_setup.h"

#include <strings.h>

#include <filesystem>

#include "flash/chipdef/chip_database.h"
#include "platform/paths.h"
#include "platform/port_factory.h"
#include "platform/profile.h"
#include "platform/settings_home.h"

namespace flash::cli {
namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

SetupOutcome Failed(ResultKind kind, std::string error) { return SetupOutcome{false, kind, std::move(error)}; }

}  // namespace

SetupOutcome ResolveRunSetup(const CliOptions& options, const std::string& programDirectory, RunSetup& setup) {
  setup.chipDefPath =
      options.chipdef.empty() ? platform::FindFileNoCase(programDirectory, "CHIPDEF.INI") : options.chipdef;
  if (!platform::FileExists(setup.chipDefPath)) {
    return Failed(ResultKind::kFile, "cannot read the chip database " + setup.chipDefPath);
  }
  std::string dir = std::filesystem::absolute(setup.chipDefPath).parent_path().string();
  // A trailing '/' is added so that control programs can be found by plain concatenation; an empty
  // directory stays empty.
  setup.chipDefDirectory = dir.empty() || dir.back() == '/' ? dir : dir + '/';

  const std::vector<std::string> chips = ListChips(setup.chipDefPath);
  if (chips.empty()) return Failed(ResultKind::kFile, "no chip is defined in " + setup.chipDefPath);
  std::string name;
  // The loop does not break, so if two database names match ignoring case, the last one wins. The
  // database's own spelling becomes chipName.
  for (const std::string& chip : chips) {
    if (SameIgnoringCase(chip, options.chip)) name = chip;
  }
  if (name.empty()) {
    // The error lists every chip the database defines, so the user can see the accepted names.
    return Failed(ResultKind::kUsage, "unknown chip '" + options.chip + "'; " + setup.chipDefPath + " defines " + Joined(chips));
  }
  if (!LoadChipRecord(setup.chipDefPath, name, setup.chip)) {
    return Failed(ResultKind::kFile, "the record of " + name + " in " + setup.chipDefPath + " cannot be used");
  }
  setup.chip.chipName = name;

  // Only the chip is needed for commands that do not talk to the board, so an unknown clock is
  // never reported for them.
  if (!TalksToBoard(options.command)) return SetupOutcome{true, ResultKind::kSuccess, {}};

  const std::vector<std::string>& clocks = setup.chip.clockLabels;
  setup.clockIndex = -1;
  // Unlike the chip loop, this stops at the first clock label that matches.
  for (size_t i = 0; i < clocks.size() && setup.clockIndex < 0; ++i) {
    if (SameIgnoringCase(clocks[i], options.clock)) setup.clockIndex = static_cast<int>(i);
  }
  if (setup.clockIndex < 0) {
    return Failed(ResultKind::kUsage, "unknown clock '" + options.clock + "' for " + name + "; it has " + Joined(clocks));
  }

  // Settings where the window keeps them: its COM port is the default port.
  setup.settingsDirectory =
      platform::ChooseSettingsDirectory(programDirectory, {"Customize.ini", "TIMETEST.TXT", "CRCTEST.TXT"});
  setup.portName = options.port;
  if (setup.portName.empty()) {
    const std::string customize = platform::FindFileNoCase(setup.settingsDirectory, "Customize.ini");
    const int32_t comIndex = platform::GetProfileInt(customize, "Com", "Com", 0);
    // The Com entry is a 0-based index, with 0 when it is missing. For example, 3 gives
    // ComPortName(4), while -1 or 20 falls back to ComPortName(1).
    setup.portName = platform::ComPortName(comIndex >= 0 && comIndex < 20 ? comIndex + 1 : 1);
  }
  return SetupOutcome{true, ResultKind::kSuccess, {}};
}

}  // namespace flash::cli
