// One run of flashcli from its arguments to its exit status.
#pragma once

#include <string>
#include <vector>

namespace flash::cli {

// args without the program name; programDirectory: flashcli's directory, ending in '/'.
int RunFlashCli(const std::vector<std::string>& args, const std::string& programDirectory);

}  // namespace flash::cli
