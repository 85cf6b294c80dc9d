/*
 * Runs flashcli as a child process and collects what it writes. It makes the pipes (or a
 * pseudo-terminal for standard output), forks, wires the child's standard streams and runs the
 * program. The parent writes the whole input text and then reads both outputs until each one ends.
 * While reading, it types each queued answer into the terminal once its prompt appears, and sends
 * SIGINT once the interrupt text shows. Finally it reaps the child and turns the child's status
 * into an exit code.
 */
#include "tests/cli/cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace flash::testing {

CliResult RunFlashcli(const CliRun& run) {
  CliResult result;
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  int inPipe[2] = {-1, -1};
  int master = -1;
  int slave = -1;
  // An early return leaves exitCode at -1 and both outputs empty, and no child is started.
  if (pipe(errPipe) != 0) return result;
  if (run.outputOnTerminal) {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return result;
  } else if (pipe(outPipe) != 0) {
    return result;
  }
  if (run.input && pipe(inPipe) != 0) return result;

  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (run.input) {
      dup2(inPipe[0], STDIN_FILENO);
    } else if (run.outputOnTerminal) {
      dup2(slave, STDIN_FILENO);
    } else {
      const int devNull = open("/dev/null", O_RDONLY);
      dup2(devNull, STDIN_FILENO);
    }
    dup2(run.outputOnTerminal ? slave : outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    // This also closes the child's copy of the input pipe's write end; without that, the child's
    // reads of standard input would never reach end of file.
    for (int fd = 3; fd < 256; ++fd) close(fd);
    setenv("LC_ALL", run.language.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(FLASHCLI_PATH));
    for (const std::string& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(FLASHCLI_PATH, argv.data());
    _exit(127);
  }
  close(errPipe[1]);
  int outFd = run.outputOnTerminal ? master : outPipe[0];
  if (run.outputOnTerminal) close(slave);
  else close(outPipe[1]);
  if (run.input) {
    close(inPipe[0]);
    if (!run.input->empty() && write(inPipe[1], run.input->data(), run.input->size()) < 0) {
      // The child may have ended already; its result tells.
    }
    close(inPipe[1]);
  }
  int errFd = errPipe[0];
  size_t typed = 0;
  size_t typedFrom = 0;
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    // poll skips any descriptor already set to -1. If neither stream has anything for 60 seconds,
    // the child counts as hung.
    const int ready = poll(fds, 2, 60000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      kill(pid, SIGKILL);  // hung: the test fails on its exit code
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        (i == 0 ? outFd : errFd) = -1;
        continue;
      }
      (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
    }
    // Each prompt search starts just after the previous match, so a repeated prompt is answered
    // once per appearance. With prompts "? " then "? " and output "A? B? ", the first match is at
    // 1 and typedFrom becomes 3, so the second match is at 4.
    while (typed < run.typed.size() && result.out.find(run.typed[typed].first, typedFrom) != std::string::npos) {
      typedFrom = result.out.find(run.typed[typed].first, typedFrom) + run.typed[typed].first.size();
      const std::string& answer = run.typed[typed].second;
      // Without a terminal, master is -1, so this write fails and typing stops.
      if (write(master, answer.data(), answer.size()) < 0) break;
      ++typed;
    }
    if (!run.interruptAfter.empty() && !result.interrupted &&
        result.out.find(run.interruptAfter) != std::string::npos) {
      if (run.interruptDelayMs > 0) usleep(static_cast<useconds_t>(run.interruptDelayMs) * 1000u);
      for (int i = 0; i < run.interrupts; ++i) {
        if (i > 0) usleep(50000);
        kill(pid, SIGINT);
      }
      result.interrupted = true;
    }
  }
  if (outFd >= 0) close(outFd);
  if (errFd >= 0) close(errFd);
  int status = 0;
  // If waitpid fails, exitCode stays -1.
  if (waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
  }
  return result;
}

}  // namespace flash::testing
