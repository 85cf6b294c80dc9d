// Runs ser2net in the foreground as an RFC 2217 server on 127.0.0.1 in front of one
// device (kvsim's pseudo-terminal), with its configuration and pid file in a fresh
// temporary directory that goes with the object. For end-to-end tests and benchmarks of
// network serial ports.
//
//   kvtest::Ser2netProcess server;
//   if (kvtest::Ser2netProcess::ProgramPath().empty()) GTEST_SKIP() << "ser2net is not installed";
//   ASSERT_TRUE(server.Start(board.LinkPath())) << server.Error();
//   ... serburn /L + server.PortName() ...
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

class Ser2netProcess {
 public:
  // The installed ser2net, or "" when there is none.
  static std::string ProgramPath();

  Ser2netProcess() = default;
  ~Ser2netProcess();
  Ser2netProcess(const Ser2netProcess&) = delete;
  Ser2netProcess& operator=(const Ser2netProcess&) = delete;

  // Starts ser2net on a free loopback port in front of device and waits (up to 5 s) until
  // it listens. options are lines "key: value" of the connection's options section
  // (ser2net.yaml(5)), e.g. "chardelay: false". False with Error() saying why.
  bool Start(const std::string& device, const std::vector<std::string>& options = {});
  // SIGTERM and wait (5 s, then SIGKILL).
  void Stop();
  const std::string& Error() const { return error_; }
  uint16_t Port() const { return port_; }
  std::string PortName() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }

 private:
  bool Listening() const;

  std::string dir_;
  std::string error_;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

}  // namespace kvtest
