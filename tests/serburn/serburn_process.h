// Runs the real serburn executable as a child process: a copy of it in a fresh program
// directory (so serburn.cfg and ovl/41 beside it belong to the test), the working directory
// given, standard input from /dev/null, standard output captured (RunProcess) or written to
// a file while the test starts others beside it (StartProcess, WaitExitCode).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace serburn::testing {

struct ProcessResult {
  int exitCode = -1;
  std::string out;
};

// In a forked child: working directory cwd, standard input and error from /dev/null,
// standard output to outFd, no controlling terminal (so the usage text and the key check
// stay off the test's), then program with args. Never returns.
[[noreturn]] inline void ExecChild(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& cwd, int outFd) {
  if (chdir(cwd.c_str()) != 0) _exit(127);
  const int devNull = open("/dev/null", O_RDWR);
  dup2(devNull, STDIN_FILENO);
  dup2(devNull, STDERR_FILENO);
  dup2(outFd, STDOUT_FILENO);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  setsid();
  execv(program.c_str(), argv.data());
  _exit(127);
}

// The exit code of a child, -1 when it did not end normally.
inline int WaitExitCode(pid_t pid) {
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

inline ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                                const std::string& cwd) {
  ProcessResult result;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    ExecChild(program, args, cwd, pipeFds[1]);
  }
  close(pipeFds[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.out.append(buffer, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  result.exitCode = WaitExitCode(pid);
  return result;
}

// Starts program without waiting for it, its standard output going to the file outPath;
// the child's pid (-1 when it could not be started). WaitExitCode collects it.
inline pid_t StartProcess(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                          const std::string& outPath) {
  const int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (outFd < 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) ExecChild(program, args, cwd, outFd);
  close(outFd);
  return pid;
}

// Copies the serburn executable into dir and returns the copy's path.
inline std::string InstallSerburn(const std::string& dir) {
  const std::string target = dir + "/serburn";
  std::filesystem::copy_file(SERBURN_PATH, target, std::filesystem::copy_options::overwrite_existing);
  return target;
}

}  // namespace serburn::testing
