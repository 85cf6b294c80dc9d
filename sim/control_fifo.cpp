/*
 * Keeps a named pipe through which control commands arrive a line at a time. Create makes and
 * opens it, ReadLines drains whatever is readable without blocking and hands back whole lines, and
 * Remove (also run by the destructor) closes and deletes it.
 */
#include "sim/control_fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvsim {

ControlFifo::~ControlFifo() { Remove(); }

std::string ControlFifo::Create(const std::string& path) {
  // Unlinking first means a file left at path does not make mkfifo fail.
  unlink(path.c_str());
  if (mkfifo(path.c_str(), 0600) != 0) return "cannot create FIFO " + path;
  path_ = path;
  // Opened for writing too, so that it never reads end-of-file when a writer goes away.
  fd_ = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return "cannot open " + path;
  return "";
}

void ControlFifo::Remove() {
  // With no open descriptor there is nothing to close or unlink, so a second Remove does nothing.
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  unlink(path_.c_str());
}

std::vector<std::string> ControlFifo::ReadLines() {
  std::vector<std::string> lines;
  char buffer[256];
  ssize_t n;
  while ((n = read(fd_, buffer, sizeof buffer)) > 0) partial_.append(buffer, static_cast<size_t>(n));
  size_t eol;
  while ((eol = partial_.find('\n')) != std::string::npos) {
    std::string line = partial_.substr(0, eol);
    partial_.erase(0, eol + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace kvsim
