// --control-file: a FIFO that takes commands a line each ("boot", "normal", "quit").
#pragma once

#include <string>
#include <vector>

namespace kvsim {

class ControlFifo {
 public:
  ControlFifo() = default;
  ~ControlFifo();
  ControlFifo(const ControlFifo&) = delete;
  ControlFifo& operator=(const ControlFifo&) = delete;

  // Makes the FIFO at path (replacing what is there) and opens it. Returns an empty string,
  // or what failed.
  std::string Create(const std::string& path);
  // Closes and removes the FIFO.
  void Remove();

  // -1 when there is none.
  int Fd() const { return fd_; }
  // The complete lines that came in, without their line ends and trailing blanks.
  std::vector<std::string> ReadLines();

 private:
  int fd_ = -1;
  std::string path_;
  std::string partial_;  // the start of a line whose end has not come yet
};

}  // namespace kvsim
