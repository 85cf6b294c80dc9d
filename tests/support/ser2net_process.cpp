/*
 * Starts and stops a ser2net child process for tests. Start finds the program and makes a
 * temporary directory once. It then tries up to three times: pick a free loopback port, write a
 * YAML configuration naming that port and the device, fork and exec ser2net with its output in a
 * log file, and poll the kernel's TCP table until the port is listening. Stop and the destructor
 * share pid_: a value above zero means a child to signal and reap. The directory lasts until the
 * destructor.
 */
#include "tests/support/ser2net_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace kvtest {

namespace {

using Clock = std::chrono::steady_clock;

// A loopback port nothing listens on now (bound and released; ser2net takes it next).
uint16_t FreeLoopbackPort() {
  // Binding with port 0 lets the kernel choose an unused port, which getsockname then reports; any
  // failure yields 0.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Directories from PATH come first, in their order, then the usual sbin ones; the first executable
// ser2net found wins.
std::string Ser2netProcess::ProgramPath() {
  std::vector<std::string> places;
  if (const char* path = std::getenv("PATH")) {
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) places.push_back(dir);
  }
  // A daemon: installed in sbin, which a user's PATH may lack.
  places.insert(places.end(), {"/usr/sbin", "/usr/local/sbin", "/sbin"});
  for (const std::string& dir : places) {
    const std::string candidate = dir + "/ser2net";
    // An empty PATH entry is skipped.
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::string();
}

Ser2netProcess::~Ser2netProcess() {
  // The child is stopped before its configuration and pid file are removed; a removal error is
  // ignored.
  Stop();
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

bool Ser2netProcess::Listening() const {
  // 0100007F:PORT in state 0A (listen) among the machine's TCP sockets.
  char local[32];
  // The port is written as four uppercase hex digits, e.g. port 4000 gives 0100007F:0FA0.
  std::snprintf(local, sizeof local, "0100007F:%04X", port_);
  std::istringstream table(ReadText("/proc/net/tcp"));
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, localAddress, remoteAddress, state;
    // The table's header line never matches, so it falls through.
    fields >> slot >> localAddress >> remoteAddress >> state;
    if (localAddress == local && state == "0A") return true;
  }
  return false;
}

bool Ser2netProcess::Start(const std::string& device, const std::vector<std::string>& options) {
  // A server from an earlier Start is stopped first; the temporary directory is reused.
  Stop();
  error_.clear();
  const std::string program = ProgramPath();
  if (program.empty()) {
    error_ = "ser2net is not installed";
    return false;
  }
  if (dir_.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ser2net-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      error_ = "mkdtemp failed";
      return false;
    }
    dir_ = pattern;
  }
  // The port may be taken between our look and ser2net's bind: try a few.
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = FreeLoopbackPort();
    const std::string config = dir_ + "/ser2net.yaml";
    {
      std::ofstream out(config);
      out << "connection: &board\n"
          << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << port_ << "\n"
          << "  connector: serialdev," << device << ",9600n81,local\n";
      if (!options.empty()) out << "  options:\n";
      for (const std::string& option : options) out << "    " << option << "\n";
    }
    const std::string pidFile = dir_ + "/ser2net.pid";
    const std::string log = dir_ + "/ser2net.log";
    // Taken before fork so the child can tell whether its parent died before the death signal was
    // set.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // Goes with the test process, however that ends.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      // The copies made by dup2 lose close-on-exec, so the log stays open across exec while this
      // descriptor closes.
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (out >= 0) {
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
      }
      // -n: foreground; -u: no UUCP lock files (a pseudo-terminal needs none).
      execl(program.c_str(), program.c_str(), "-n", "-u", "-c", config.c_str(), "-P", pidFile.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ < 0) {
      error_ = "fork failed";
      return false;
    }
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
      if (Listening()) return true;
      int status = 0;
      // ser2net exited without listening: it is reaped here, so Stop finds nothing left to kill.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    error_ = "ser2net did not listen on 127.0.0.1:" + std::to_string(port_) + ": " + ReadText(log);
    Stop();
  }
  // Reached only after three failed attempts; error_ then describes the last one. A fork failure
  // returns at once instead.
  return false;
}

void Ser2netProcess::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  int status = 0;
  // Zero means the child still runs; any other result ends the wait.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

}  // namespace kvtest
