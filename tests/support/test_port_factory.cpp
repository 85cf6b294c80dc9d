#include "tests/support/test_port_factory.h"

namespace kvtest {
namespace {

// Forwards every call to a port the test owns.
class BorrowedPort final : public platform::SerialPort {
 public:
  explicit BorrowedPort(platform::SerialPort& port) : port_(port) {}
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

 private:
  platform::SerialPort& port_;
};

}  // namespace

std::unique_ptr<platform::SerialPort> TestPortFactory::Create(const std::string& resolvedName) {
  created_.push_back(resolvedName);
  return std::make_unique<BorrowedPort>(port_);
}

}  // namespace kvtest
