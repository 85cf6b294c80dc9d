// flashcli: the flash programmer's commands on the command line (see flashcli(1)).
#include <string>
#include <vector>

#include "flash/cli/cli_run.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return flash::cli::RunFlashCli(args, platform::ProgramDirectory());
}
