// The --json stream: every line one object that a JSON parser reads back as written.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "flash/cli/run_output.h"

namespace flash::cli {
namespace {

// Runs the writes against a JSON output on a temporary file, reads the file back and parses each
// line on its own. A line that is not one complete object makes parse throw, which fails the test.
std::vector<nlohmann::json> Written(const std::function<void(RunOutput&)>& write) {
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  write(*MakeJsonOutput(file));
  std::rewind(file);
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, file)) text += buffer;
  std::fclose(file);
  std::vector<nlohmann::json> objects;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
  return objects;
}

// Seven calls give seven lines in call order. The quotes in the hex name, the newline in the
// message, and the tab and control byte in the note all come back exactly as written.
TEST(JsonOutput, EachEventIsOneObjectPerLine) {
  const auto objects = Written([](RunOutput& out) {
    out.Start(StartInfo{"full", "OS3F10", "8", "/dev/ttyUSB0", "a \"b\".mhx", ""});
    out.Step(562, "Full Operation - Programming");
    out.Progress(3, 16, true);
    out.Message(203, "fatal", "ERROR !!    \n No.003 timeout error");
    out.Question("crc-retry", "CRC error detected in 0x4000\nretry?", true, "--retry-crc");
    out.Note("text with \t tab and \x01 control");
    out.Result(ResultInfo{ResultKind::kDifference, 566, std::nullopt});
  });
  ASSERT_EQ(objects.size(), 7u);
  EXPECT_EQ(objects[0]["event"], "start");
  EXPECT_EQ(objects[0]["hex"], "a \"b\".mhx");
  EXPECT_EQ(objects[1]["number"], 562);
  EXPECT_EQ(objects[2]["done"], 3);
  EXPECT_EQ(objects[2]["total"], 16);
  EXPECT_EQ(objects[2]["unit"], "block");
  EXPECT_EQ(objects[3]["severity"], "fatal");
  EXPECT_EQ(objects[3]["text"], "ERROR !!    \n No.003 timeout error");
  EXPECT_EQ(objects[4]["answer"], true);
  EXPECT_EQ(objects[5]["text"], "text with \t tab and \x01 control");
  EXPECT_EQ(objects[6]["result"], ResultName(ResultKind::kDifference));
  EXPECT_EQ(objects[6]["exit_code"], ExitCode(ResultKind::kDifference));
  EXPECT_EQ(objects[6]["number"], 566);
}

// A checksum passed in ResultInfo shows up as the result line's checksum field, next to exit code
// 0.
TEST(JsonOutput, TheChecksumComesWithTheResult) {
  const auto objects = Written([](RunOutput& out) { out.Result(ResultInfo{ResultKind::kSuccess, 0, "F000"}); });
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]["checksum"], "F000");
  EXPECT_EQ(objects[0]["exit_code"], 0);
}

// A byte that is not valid UTF-8 must still leave one line that parses.
TEST(JsonOutput, BytesThatAreNotUtf8DoNotBreakTheLine) {
  const auto objects = Written([](RunOutput& out) { out.Note(std::string("file \xff.mhx")); });
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]["event"], "note");
}

}  // namespace
}  // namespace flash::cli
