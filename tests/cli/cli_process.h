// Runs the real flashcli as a child process: arguments, standard input from a text (or
// nothing), standard output to a pipe or to a pseudo-terminal, English messages, and
// optionally a Ctrl-C (SIGINT) once a given text has appeared on its output.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace flash::testing {

struct CliRun {
  std::vector<std::string> args;
  std::optional<std::string> input;  // standard input; nothing: /dev/null
  bool outputOnTerminal = false;     // standard output is a pseudo-terminal (and standard
                                     // input too, unless input is given)
  // On the terminal: each answer is typed once its prompt has appeared on the output.
  std::vector<std::pair<std::string, std::string>> typed;
  std::string interruptAfter;        // send SIGINT once the output holds this text,
  int interruptDelayMs = 0;          // and this long after it appeared;
  int interrupts = 1;                // this many times, 50 ms apart
  std::string language = "C";        // LC_ALL of the child
};

struct CliResult {
  int exitCode = -1;  // 128 + signal when a signal ended it
  std::string out;
  std::string err;
  bool interrupted = false;
};

CliResult RunFlashcli(const CliRun& run);

}  // namespace flash::testing
