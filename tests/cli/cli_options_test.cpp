// The command line of flashcli: what each form asks for, and the refusals.
#include <gtest/gtest.h>

#include "flash/cli/cli_options.h"

namespace flash::cli {
namespace {

using Action = ParsedCommandLine::Action;

// Words are split at single spaces. "a b" gives {"a", "b"}, but two spaces in a row would give an
// empty word, so the test lines use single spaces.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    const size_t end = line.find(' ', i);
    words.push_back(line.substr(i, end - i));
    if (end == std::string::npos) break;
    i = end + 1;
  }
  return words;
}

struct RunCase {
  const char* line;
  Command command;
  // An empty string means the command takes no file of that kind.
  const char* hexFile;
  const char* readFile;
};

class AcceptedLines : public ::testing::TestWithParam<RunCase> {};

TEST_P(AcceptedLines, ParseIntoTheCommandAndItsFiles) {
  const RunCase& c = GetParam();
  const ParsedCommandLine parsed = ParseCommandLine(Split(c.line));
  ASSERT_EQ(parsed.action, Action::kRun) << parsed.error;
  EXPECT_EQ(parsed.options.command, c.command);
  // Every accepted line names os3f10, so the chip must come through in each form.
  EXPECT_EQ(parsed.options.chip, "os3f10");
  EXPECT_EQ(parsed.options.hexFile, c.hexFile);
  EXPECT_EQ(parsed.options.readFile, c.readFile);
}

// The command may come after options, values may be joined with '=', read takes its file name as a
// plain argument, a .bin name is accepted when --format is given, and checksum needs no --clock.
INSTANTIATE_TEST_SUITE_P(
    Commands, AcceptedLines,
    ::testing::Values(RunCase{"download --chip os3f10 --clock 8", Command::kDownload, "", ""},
                      RunCase{"erase --chip=os3f10 --clock=8", Command::kErase, "", ""},
                      RunCase{"--chip os3f10 blank-check --clock 8", Command::kBlankCheck, "", ""},
                      RunCase{"program --chip os3f10 --clock 8 --hex a.mhx", Command::kProgram, "a.mhx", ""},
                      RunCase{"compare --chip os3f10 --clock 8 --hex a.hex", Command::kCompare, "a.hex", ""},
                      RunCase{"read out.hex --chip os3f10 --clock 8", Command::kRead, "", "out.hex"},
                      RunCase{"read out.bin --format srec --chip os3f10 --clock 8", Command::kRead, "", "out.bin"},
                      RunCase{"full --chip os3f10 --clock 8 --hex a.mhx", Command::kFull, "a.mhx", ""},
                      RunCase{"checksum --chip os3f10 --hex a.mhx", Command::kChecksum, "a.mhx", ""}));

TEST(CliOptions, OptionValuesAreTaken) {
  const ParsedCommandLine parsed = ParseCommandLine(
      Split("full --chip os3f10 --clock 16 --hex a.mhx --port COM3 --chipdef /x/CHIPDEF.INI --reset DTR "
            "--retry-crc 2 --json"));
  ASSERT_EQ(parsed.action, Action::kRun) << parsed.error;
  const CliOptions& o = parsed.options;
  EXPECT_EQ(o.clock, "16");
  EXPECT_EQ(o.port, "COM3");
  EXPECT_EQ(o.chipdef, "/x/CHIPDEF.INI");
  EXPECT_EQ(o.reset, ResetMethod::kDtr);
  EXPECT_EQ(o.retryCrc, 2);
  EXPECT_TRUE(o.json);
}

TEST(CliOptions, FillIsTwoHexDigitsOfEitherCase) {
  // Both upper and lower case hex digits parse to the same byte value.
  for (const auto& [text, value] : std::vector<std::pair<std::string, int>>{{"FF", 0xFF}, {"00", 0}, {"a5", 0xA5}}) {
    // checksum is used because it needs only --chip and --hex.
    const ParsedCommandLine parsed = ParseCommandLine({"checksum", "--chip", "c", "--hex", "h", "--fill", text});
    ASSERT_EQ(parsed.action, Action::kRun) << text << parsed.error;
    EXPECT_EQ(parsed.options.fill, value) << text;
  }
}

struct RefusedCase {
  const char* line;
  // error holds only a part of the text, so the wording around it may change.
  const char* error;  // a part of the error text
};

class RefusedLines : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedLines, AreUsageErrorsThatSayWhy) {
  const ParsedCommandLine parsed = ParseCommandLine(Split(GetParam().line));
  EXPECT_EQ(parsed.action, Action::kUsageError);
  EXPECT_NE(parsed.error.find(GetParam().error), std::string::npos) << parsed.error;
}

// The count refusals cover a negative number and trailing letters. The fill refusals cover a
// non-hex digit and a single digit. An extension with no known format is refused unless --format
// names one.
INSTANTIATE_TEST_SUITE_P(
    Errors, RefusedLines,
    ::testing::Values(RefusedCase{"--chip os3f10", "no command"},
                      RefusedCase{"flash --chip os3f10", "unknown command 'flash'"},
                      RefusedCase{"erase --clock 8", "--chip is needed"},
                      RefusedCase{"erase --chip os3f10", "--clock is needed"},
                      RefusedCase{"program --chip os3f10 --clock 8", "--hex is needed"},
                      RefusedCase{"checksum --chip os3f10", "--hex is needed"},
                      RefusedCase{"read --chip os3f10 --clock 8", "read needs the name"},
                      RefusedCase{"read out.bin --chip os3f10 --clock 8", "--format srec or --format ihex"},
                      RefusedCase{"erase extra --chip os3f10 --clock 8", "unexpected argument 'extra'"},
                      RefusedCase{"erase --chip os3f10 --clock 8 --speed 9", "unknown option '--speed'"},
                      RefusedCase{"erase --chip os3f10 --clock 8 -x", "unknown option '-x'"},
                      RefusedCase{"erase --chip os3f10 --clock", "--clock needs a value"},
                      RefusedCase{"erase --chip os3f10 --clock 8 --reset button", "prompt, dtr, rts or none"},
                      RefusedCase{"erase --chip os3f10 --clock 8 --retry-crc -1", "count of 0 or more"},
                      RefusedCase{"erase --chip os3f10 --clock 8 --retry-crc 2x", "count of 0 or more"},
                      RefusedCase{"checksum --chip c --hex h --fill G1", "two hexadecimal digits"},
                      RefusedCase{"checksum --chip c --hex h --fill F", "two hexadecimal digits"},
                      RefusedCase{"read a.hex --chip c --clock 8 --format bin", "srec or ihex"}));

TEST(CliOptions, HelpAndVersionWinOverEverythingElse) {
  // --help after a command still gives help rather than a run or an error.
  EXPECT_EQ(ParseCommandLine({"erase", "--help"}).action, Action::kHelp);
  EXPECT_EQ(ParseCommandLine({"--version"}).action, Action::kVersion);
  for (const char* command : {"download", "erase", "blank-check", "program", "compare", "read", "full", "checksum"}) {
    // Each command must appear in the help text indented by two spaces.
    EXPECT_NE(HelpText().find(std::string("  ") + command), std::string::npos) << command;
  }
}

TEST(CliOptions, FormatFollowsTheExtension) {
  // Extensions are matched without regard to case, only the last path component's extension counts
  // ("dir.hex/a" has none), and a name without a known extension gives no format.
  const std::vector<std::pair<std::string, std::optional<ReadFormat>>> cases = {
      {"a.hex", ReadFormat::kIntelHex}, {"A.IHX", ReadFormat::kIntelHex}, {"dir/a.ehx", ReadFormat::kIntelHex},
      {"a.mhx", ReadFormat::kSFormat},  {"a.S28", ReadFormat::kSFormat},  {"a.mot", ReadFormat::kSFormat},
      {"a.srec", ReadFormat::kSFormat}, {"a.bin", std::nullopt},          {"dir.hex/a", std::nullopt},
      {"a", std::nullopt}};
  for (const auto& [name, format] : cases) EXPECT_EQ(FormatFromExtension(name), format) << name;
}

}  // namespace
}  // namespace flash::cli
