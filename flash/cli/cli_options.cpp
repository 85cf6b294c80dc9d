/*
 * Turns flashcli's argument list into CliOptions in one pass. --help and --version end parsing at
 * once, and --json is a plain flag. Every other "--" option must be in kValueOptions, where
 * ApplyOption checks and stores its value. Remaining arguments are operands: the first names a
 * command from kCommands, and only read takes a second, the file to write. CheckComplete then
 * demands what the command needs, and any failure becomes a kUsageError with one line of text. The
 * extension-to-format table and the usage, help and version texts also live here.
 */
#include "flash/cli/cli_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace flash::cli {
namespace {

struct CommandEntry {
  const char* name;
  Command command;
};
// The typed command names, used for parsing and by CommandName for the way back.
constexpr CommandEntry kCommands[] = {
    {"download", Command::kDownload}, {"erase", Command::kErase},     {"blank-check", Command::kBlankCheck},
    {"program", Command::kProgram},   {"compare", Command::kCompare}, {"read", Command::kRead},
    {"full", Command::kFull},         {"checksum", Command::kChecksum},
};

std::string Lower(std::string text) {
  // Each char goes through unsigned char because std::tolower is undefined for negative values
  // other than EOF.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Case-insensitive value of one hex digit, e.g. 'c' gives 12; any other character gives nothing.
std::optional<int> HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// Options that take a value; the value comes as "--name=value" or as the next argument.
const char* const kValueOptions[] = {"--chip", "--clock",  "--hex",   "--port",     "--chipdef",
                                     "--fill", "--reset",  "--format", "--retry-crc"};

bool TakesValue(const std::string& name) {
  // Matches the part before any '=', exactly and with case.
  return std::find_if(std::begin(kValueOptions), std::end(kValueOptions),
                      [&](const char* o) { return name == o; }) != std::end(kValueOptions);
}

// Applies one option with its value; an error text when the value is not allowed.
std::string ApplyOption(const std::string& name, const std::string& value, CliOptions& o) {
  // Catches both "--hex=" and a value option given as the last argument.
  if (value.empty()) return name + " needs a value";
  if (name == "--chip") o.chip = value;
  else if (name == "--clock") o.clock = value;
  else if (name == "--hex") o.hexFile = value;
  else if (name == "--port") o.port = value;
  else if (name == "--chipdef") o.chipdef = value;
  else if (name == "--fill") {
    // Exactly two digits are needed: one character leaves no low digit, and three give none
    // either. For example, "3f" gives 3 * 16 + 15 = 0x3F.
    const auto high = HexDigit(value[0]);
    const auto low = value.size() == 2 ? HexDigit(value[1]) : std::nullopt;
    if (!high || !low) return "--fill takes two hexadecimal digits (00 to FF), not '" + value + "'";
    o.fill = static_cast<uint8_t>(*high * 16 + *low);
  } else if (name == "--reset") {
    // The keywords are matched without case, e.g. "DTR" is accepted.
    const std::string v = Lower(value);
    if (v == "prompt") o.reset = ResetMethod::kPrompt;
    else if (v == "dtr") o.reset = ResetMethod::kDtr;
    else if (v == "rts") o.reset = ResetMethod::kRts;
    else if (v == "none") o.reset = ResetMethod::kNone;
    else return "--reset takes prompt, dtr, rts or none, not '" + value + "'";
  } else if (name == "--format") {
    const std::string v = Lower(value);
    if (v == "srec" || v == "s") o.format = ReadFormat::kSFormat;
    else if (v == "ihex" || v == "intel") o.format = ReadFormat::kIntelHex;
    else return "--format takes srec or ihex, not '" + value + "'";
  } else if (name == "--retry-crc") {
    int n = -1;
    // Decimal only. Trailing characters, overflow and negative numbers are refused: "2x" stops at
    // 'x', and "-1" parses but fails n < 0.
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || end != value.data() + value.size() || n < 0) {
      return "--retry-crc takes a count of 0 or more, not '" + value + "'";
    }
    o.retryCrc = n;
  }
  return {};
}

// What a command needs beyond the parsed options; an error text when something is missing.
std::string CheckComplete(const CliOptions& o) {
  // The checks run in this order, so with several things missing only the first is reported.
  // --chip is needed even for checksum.
  if (o.chip.empty()) return "--chip is needed";
  if (TalksToBoard(o.command) && o.clock.empty()) return "--clock is needed";
  if (NeedsHexFile(o.command) && o.hexFile.empty()) return "--hex is needed";
  if (o.command == Command::kRead) {
    if (o.readFile.empty()) return "read needs the name of the file to write";
    // An explicit --format wins; otherwise the file's extension must be one FormatFromExtension
    // knows.
    if (!o.format && !FormatFromExtension(o.readFile)) {
      return "the format of '" + o.readFile + "' is not known from its extension: give --format srec or --format ihex";
    }
  }
  return {};
}

}  // namespace

const char* CommandName(Command command) {
  for (const CommandEntry& e : kCommands) {
    if (e.command == command) return e.name;
  }
  // A command missing from kCommands is named by an empty string.
  return "";
}

// Only checksum works without a board.
bool TalksToBoard(Command command) { return command != Command::kChecksum; }

bool NeedsHexFile(Command command) {
  return command == Command::kProgram || command == Command::kCompare || command == Command::kFull ||
         command == Command::kChecksum;
}

std::optional<ReadFormat> FormatFromExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // Only '/' separates directories. A dot before the last slash is no extension: "out/v1.2/image"
  // gives nothing, while "IMAGE.S19" gives "s19", S-format.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  const std::string ext = Lower(path.substr(dot + 1));
  for (const char* e : {"hex", "ihx", "ehx"}) {
    if (ext == e) return ReadFormat::kIntelHex;
  }
  for (const char* e : {"mhx", "cnv", "ahx", "mot", "srec", "s19", "s28", "s37"}) {
    if (ext == e) return ReadFormat::kSFormat;
  }
  return std::nullopt;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  // Marks the result as a usage error and returns a copy of it, ending the parse.
  auto fail = [&](std::string error) {
    parsed.action = ParsedCommandLine::Action::kUsageError;
    parsed.error = std::move(error);
    return parsed;
  };
  CliOptions& o = parsed.options;
  bool haveCommand = false;
  std::vector<std::string> operands;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // These win over anything checked after the loop, e.g. "flashcli bogus --help" still prints
    // the help. An error found earlier in the loop comes first.
    if (arg == "--help" || arg == "-h") {
      parsed.action = ParsedCommandLine::Action::kHelp;
      return parsed;
    }
    if (arg == "--version") {
      parsed.action = ParsedCommandLine::Action::kVersion;
      return parsed;
    }
    if (arg == "--json") {
      o.json = true;
      continue;
    }
    // A bare "--" is not taken here; it fails below as an unknown option.
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      const size_t eq = arg.find('=');
      const std::string name = arg.substr(0, eq);
      if (!TakesValue(name)) return fail("unknown option '" + name + "'");
      std::string value;
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
      } else if (i + 1 < args.size()) {
        // The next argument becomes the value whatever it looks like, e.g. "--hex --json" sets the
        // Hex File to "--json".
        value = args[++i];
      }
      if (std::string error = ApplyOption(name, value, o); !error.empty()) return fail(error);
      continue;
    }
    // A lone "-" is kept as an operand.
    if (arg.size() > 1 && arg[0] == '-') return fail("unknown option '" + arg + "'");
    operands.push_back(arg);
  }
  if (operands.empty()) return fail("no command given");
  for (const CommandEntry& e : kCommands) {
    // Command names match exactly, with case.
    if (operands[0] == e.name) {
      o.command = e.command;
      haveCommand = true;
    }
  }
  if (!haveCommand) return fail("unknown command '" + operands[0] + "'");
  // Read allows its file as a second operand; every other command allows only the command name.
  const size_t allowed = o.command == Command::kRead ? 2 : 1;
  if (operands.size() > allowed) return fail("unexpected argument '" + operands[allowed] + "'");
  // Two operands can only remain for read, so only read gets a readFile.
  if (operands.size() == 2) o.readFile = operands[1];
  if (std::string error = CheckComplete(o); !error.empty()) return fail(error);
  parsed.action = ParsedCommandLine::Action::kRun;
  return parsed;
}

std::string UsageText() {
  return "Usage: flashcli COMMAND --chip CHIP [--clock CLOCK] [--hex FILE] [options]\n"
         "Try 'flashcli --help' for more information.\n";
}

std::string HelpText() {
  return "Usage: flashcli COMMAND --chip CHIP [--clock CLOCK] [--hex FILE] [options]\n"
         "The flash programmer for Ostrel microcontrollers, on the command line: the same\n"
         "commands, steps, bytes on the line and numbered messages as the flash window.\n"
         "\n"
         "Commands:\n"
         "  download      send the control program through the boot ROM (after a reset)\n"
         "  erase         erase the flash            (after a download)\n"
         "  blank-check   check that the flash is blank (after a download)\n"
         "  program       program and verify --hex   (after a download)\n"
         "  compare       read the flash and compare it with --hex (after a download)\n"
         "  read FILE     copy the flash into FILE, S-format or Intel-Hex (after download)\n"
         "  full          Full Operation: download, erase if not blank, program and verify\n"
         "  checksum      the check sum of --hex over the chip's areas (no board)\n"
         "\n"
         "Options:\n"
         "  --chip CHIP        the target microcontroller, a section of CHIPDEF.INI\n"
         "  --clock CLOCK      the crystal frequency, one of the chip's Clock values\n"
         "  --hex FILE         the hex file (S-format, Intel-Hex or ELF)\n"
         "  --port PORT        a device (/dev/ttyUSB0), COMn or any port name; default:\n"
         "                     the COM port set in the flash window's settings\n"
         "  --chipdef FILE     the chip database; default: the one the flash window uses\n"
         "  --reset HOW        prompt (default), dtr, rts, or none (board in boot mode)\n"
         "  --retry-crc N      answer the CRC retry question Yes N times, then No\n"
         "  --format FMT       srec or ihex for `read` (default: by FILE's extension)\n"
         "  --fill XX          fill byte of `checksum`, two hex digits (default FF)\n"
         "  --json             one JSON object per line on standard output\n"
         "  --help, --version\n"
         "\n"
         "Exit status: 0 success, 1 operation failed, 2 usage, 3 port, 4 file, 5 download,\n"
         "6 difference (not blank, compare differs), 7 cancelled. See flashcli(1).\n";
}

// KV_PACKAGE_VERSION is a build-time macro, not defined in this file.
std::string VersionText() { return std::string("flashcli (kvflash) ") + KV_PACKAGE_VERSION + "\n"; }

}  // namespace flash::cli
