// The command line of flashcli: one command, its file argument, and the options that stand
// for what the main window's lists, fields and settings hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace flash::cli {

enum class Command { kDownload, kErase, kBlankCheck, kProgram, kCompare, kRead, kFull, kChecksum };

// How the board gets into its boot mode when the download asks for a reset.
enum class ResetMethod {
  kPrompt,  // say what to do and wait for Enter
  kDtr,     // pulse DTR on the open port
  kRts,     // pulse RTS on the open port
  kNone,    // the board is already in boot mode
};

// Format of the read-out file of `read`.
enum class ReadFormat { kSFormat, kIntelHex };

struct CliOptions {
  Command command = Command::kDownload;
  std::string readFile;  // `read FILE`
  std::optional<ReadFormat> format;  // --format; else from readFile's extension
  std::string chip;      // --chip, as given (matched without case)
  std::string clock;     // --clock, a Clock label of the chip
  std::string hexFile;   // --hex
  std::string port;      // --port; empty: the GUI's COM port setting
  std::string chipdef;   // --chipdef; empty: the CHIPDEF.INI the GUI uses
  uint8_t fill = 0xFF;   // --fill (checksum)
  std::optional<ResetMethod> reset;  // --reset; empty: prompt
  std::optional<int> retryCrc;       // --retry-crc N: answer Yes N times, then No
  bool json = false;
};

// What the command line asks for.
struct ParsedCommandLine {
  enum class Action { kRun, kHelp, kVersion, kUsageError } action = Action::kUsageError;
  CliOptions options;
  std::string error;  // kUsageError: what is wrong, one line without "flashcli: "
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The name of a command as typed ("blank-check").
const char* CommandName(Command command);
// Whether the command talks to a board at all, and whether it needs --hex.
bool TalksToBoard(Command command);
bool NeedsHexFile(Command command);

// The read-out format a file name's extension stands for: .hex .ihx .ehx Intel-Hex; .mhx
// .cnv .ahx .mot .srec .s19 .s28 .s37 S-format (any case); nothing for any other name.
std::optional<ReadFormat> FormatFromExtension(const std::string& path);

std::string UsageText();
std::string HelpText();
std::string VersionText();

}  // namespace flash::cli
