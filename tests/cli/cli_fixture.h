// The end-to-end tests' set-up: the link tests' program directory and board (TWOAREA at
// 8 MHz unless a test starts another), and flashcli run against that board with that
// CHIPDEF.INI.
#pragma once

#include <nlohmann/json.hpp>

#include "tests/cli/cli_process.h"
#include "tests/link/kvsim_link_fixture.h"

namespace flash::testing {

class CliEndToEnd : public KvsimLinkFixture {
 protected:
  // flashcli COMMAND ARGS... --chip --clock --chipdef --port of the board.
  CliResult Cli(const std::string& command, std::vector<std::string> args = {},
                std::optional<std::string> input = std::nullopt, bool terminal = false,
                const std::string& interruptAfter = "", int interruptDelayMs = 0) {
    std::vector<std::string> all = {command, "--chip", chip, "--clock", clock, "--chipdef", dir.File("CHIPDEF.INI"),
                                    "--port", board.LinkPath()};
    all.insert(all.end(), args.begin(), args.end());
    CliRun run;
    run.args = std::move(all);
    run.input = std::move(input);
    run.outputOnTerminal = terminal;
    run.interruptAfter = interruptAfter;
    run.interruptDelayMs = interruptDelayMs;
    return RunFlashcli(run);
  }
  void Board(std::vector<std::string> faults = {}, const std::string& initialFlash = "",
             std::vector<std::string> extra = {}) {
    StartBoard(chip, clock, std::move(faults), initialFlash, std::move(extra));
  }
  // The JSON objects of a --json run's output, every line parsed.
  static std::vector<nlohmann::json> JsonLines(const std::string& out) {
    std::vector<nlohmann::json> objects;
    size_t start = 0;
    while (start < out.size()) {
      const size_t end = out.find('\n', start);
      objects.push_back(nlohmann::json::parse(out.substr(start, end - start)));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return objects;
  }
  // "[307] It transferred ..." as the text output shows a numbered message.
  static std::string Shown(int id) { return "[" + std::to_string(id) + "] " + std::string(MessageText(id)); }

  std::string chip = "TWOAREA";
  std::string clock = "8";
};

}  // namespace flash::testing
