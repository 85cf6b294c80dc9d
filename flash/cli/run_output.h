// Where a run's events go: lines and a progress bar for people, or one JSON object per line
// for machines. The console user interface produces the events; these classes only write.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "flash/cli/run_result.h"

namespace flash::cli {

struct StartInfo {
  std::string command;
  std::string chip;
  std::string clock;
  std::string port;     // as opened (empty for checksum)
  std::string hexFile;  // empty when the command takes none
  std::string readFile;
};

struct ResultInfo {
  ResultKind kind = ResultKind::kOperationFailed;
  int message = 0;                      // the number that decided it, 0 when none
  std::optional<std::string> checksum;  // checksum: "%04X"
};

class RunOutput {
 public:
  virtual ~RunOutput() = default;
  virtual void Start(const StartInfo& info) = 0;
  // A status text of the link (number and text as shown).
  virtual void Step(int id, const std::string& text) = 0;
  // blocks: the bar counts 512-byte flash blocks (so a rate can be given).
  virtual void Progress(int done, int total, bool blocks) = 0;
  // A message of the link: its number (0 for texts without one), "notice", "error" or
  // "fatal", and its text without carriage returns.
  virtual void Message(int id, const char* severity, const std::string& text) = 0;
  // A question the run asked and the answer it took ("reset", "crc-retry").
  virtual void Question(const char* kind, const std::string& text, bool answer, const std::string& how) = 0;
  // This program's own remark (no number).
  virtual void Note(const std::string& text) = 0;
  virtual void Result(const ResultInfo& info) = 0;
};

// For people. On a terminal the bar is redrawn in place: blocks, percentage, rate and time
// left; otherwise only whole lines are written.
std::unique_ptr<RunOutput> MakeTextOutput(std::FILE* out, bool terminal);
// For machines: one JSON object per line, each with "event".
std::unique_ptr<RunOutput> MakeJsonOutput(std::FILE* out);

}  // namespace flash::cli
