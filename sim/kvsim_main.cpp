// kvsim: the simulated board on a pseudo-terminal. See --help.
#include <cstdio>
#include <string>
#include <vector>

#include "sim/kvsim_session.h"
#include "sim/options.h"

namespace {

// Prints the message after the program name on standard error and gives exit status 2.
int Fail(const std::string& message) {
  std::fprintf(stderr, "kvsim: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kvsim;
  Options options;
  const std::string error = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options);
  // Help and version are answered before the parse error is looked at, so --help still works
  // beside a bad or missing option.
  if (options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::fputs(VersionText().c_str(), stdout);
    return 0;
  }
  if (!error.empty()) return Fail(error);

  Session session;
  // SetUp gives an empty string on success. Serve returns only once its loop has stopped.
  const std::string setUpError = SetUp(options, session);
  if (!setUpError.empty()) return Fail(setUpError);
  Serve(session);
  return 0;
}
