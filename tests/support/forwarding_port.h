// A serial port that passes every call to another port the test owns. Test doubles that
// watch or bend only a few calls derive from it and override those.
#pragma once

#include <string>
#include <utility>

#include "platform/serial_port.h"

namespace kvtest {

class ForwardingPort : public platform::SerialPort {
 public:
  explicit ForwardingPort(platform::SerialPort& port) : port_(port) {}
  bool Open(const std::string& devicePath) override { return port_.Open(devicePath); }
  int OpenError() const override { return port_.OpenError(); }
  void Close() override { port_.Close(); }
  bool IsOpen() const override { return port_.IsOpen(); }
  bool SetBaudRate(uint32_t baud) override { return port_.SetBaudRate(baud); }
  uint32_t BaudRate() const override { return port_.BaudRate(); }
  bool SetTimeouts(const platform::SerialTimeouts& timeouts) override { return port_.SetTimeouts(timeouts); }
  platform::SerialTimeouts Timeouts() const override { return port_.Timeouts(); }
  platform::IoResult Read(uint8_t* buffer, size_t count) override { return port_.Read(buffer, count); }
  platform::IoResult Write(const uint8_t* data, size_t count) override { return port_.Write(data, count); }
  bool Purge(uint32_t flags) override { return port_.Purge(flags); }
  bool Drain() override { return port_.Drain(); }
  uint32_t ClearErrors() override { return port_.ClearErrors(); }
  bool SetDtr(bool on) override { return port_.SetDtr(on); }
  bool SetRts(bool on) override { return port_.SetRts(on); }
  void SetWaitCallback(std::function<void()> waiting, uint32_t periodMs) override {
    port_.SetWaitCallback(std::move(waiting), periodMs);
  }

 protected:
  platform::SerialPort& port_;
};

}  // namespace kvtest
