// A serial port on another machine, reached over TCP through a Telnet server with the Com
// Port Control option (RFC 2217), named "rfc2217://HOST:PORT". Reads and writes keep the
// time-out model of every SerialPort; line settings, baud rate, DTR/RTS and purges travel
// as Com Port Control commands, and those the caller relies on wait (bounded) for the
// server's answer. A server that closes, stalls or talks nonsense never holds a call past
// its bounds, and what is kept of its stream is bounded: data beyond kMaxInputBytes that
// nobody reads is dropped as a real port's overrun would be, and a connection whose output
// backs up past kMaxBacklogBytes is given up.
//
// The protocol has no authentication or encryption: anyone who reaches the server's port
// reaches the serial line. Across untrusted networks tunnel it (ssh -L).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/network_port_name.h"
#include "platform/rfc2217_session.h"
#include "platform/transfer_bounds.h"
#include "platform/serial_port.h"

namespace platform {

struct Rfc2217Limits {
  uint32_t connectMs = 5000;  // name lookup aside: the TCP connection
  uint32_t replyMs = 1000;    // the server's answer to a negotiation or a Com Port command
};

class Rfc2217Port final : public SerialPort {
 public:
  static constexpr size_t kMaxInputBytes = Rfc2217Session::kMaxInputBytes;
  static constexpr size_t kMaxBacklogBytes = Rfc2217Session::kMaxOutputBytes;

  explicit Rfc2217Port(Clock& clock = RealClock(), Rfc2217Limits limits = {});
  ~Rfc2217Port() override;
  Rfc2217Port(const Rfc2217Port&) = delete;
  Rfc2217Port& operator=(const Rfc2217Port&) = delete;

  // Connects to the server of name and sets the line to 8N1, no flow control. Failures in
  // OpenError(): EINVAL for a name that is no "rfc2217://HOST:PORT", ENOENT for a host that
  // cannot be found, ETIMEDOUT, ECONNREFUSED, EHOSTUNREACH and the like from the connection,
  // ECONNRESET when the server closes during the set-up, EPROTO when it does not serve Com
  // Port Control or does not confirm the line settings in time.
  bool Open(const std::string& name) override;
  int OpenError() const override { return openError_; }
  void Close() override;
  bool IsOpen() const override { return open_; }
  // Waits for the server to confirm the rate; false when it does not, or names another.
  bool SetBaudRate(uint32_t baud) override;
  uint32_t BaudRate() const override { return baud_; }
  bool SetTimeouts(const SerialTimeouts& timeouts) override;
  SerialTimeouts Timeouts() const override { return timeouts_; }
  IoResult Read(uint8_t* buffer, size_t count) override;
  IoResult Write(const uint8_t* data, size_t count) override;
  // Input: drops what has come and asks the server to drop what it holds; once the server
  // confirms, everything that came before the confirmation is dropped too.
  bool Purge(uint32_t flags) override;
  // Everything written has been handed to the network (the server's line is not asked).
  bool Drain() override;
  uint32_t ClearErrors() override;
  // False when the server does not confirm the change in time (a server in front of a
  // device without modem lines). After one such silence the next changes of either line
  // fail at once, until the server is heard to confirm one.
  bool SetDtr(bool on) override;
  bool SetRts(bool on) override;
  void SetWaitCallback(std::function<void()> waiting, uint32_t periodMs) override {
    waiting_.Set(std::move(waiting), periodMs);
  }

 private:
  // Called while a read waits (a GUI processes its events there).
  WaitingCalls waiting_;
  using Reply = Rfc2217Session::Answer;

  [[nodiscard]] bool Connect(const NetworkPortAddress& address, uint64_t deadline);
  [[nodiscard]] bool NegotiateComPort(uint64_t deadline);
  [[nodiscard]] bool SetLineFormat(uint64_t deadline);
  // The connection cannot be used any more (closed, reset, nonsense received, output backed
  // up): every later read and write fails as lost.
  void Break();
  // Adds bytes to the output; false (and Break) when too much is waiting already.
  bool Queue(const std::vector<uint8_t>& bytes);
  // Sends the waiting output until it is gone or deadline passes; true when it is gone.
  bool Flush(uint64_t deadline);
  // Sends one Com Port command (client code) with its value and waits until deadline for
  // the server's answer whose value satisfies fits; nothing when none came.
  Reply Request(uint8_t command, const std::vector<uint8_t>& value, uint64_t deadline,
                bool (*fits)(const std::vector<uint8_t>& request, const std::vector<uint8_t>& answer));
  // Waits up to waitMs for bytes from the server and takes in what came. False when the
  // connection broke.
  bool Receive(uint64_t waitMs);
  bool SetControl(uint8_t value);

  Clock& clock_;
  Rfc2217Limits limits_;
  int fd_ = -1;
  bool open_ = false;
  bool broken_ = false;
  int openError_ = 0;
  uint32_t baud_ = 0;
  SerialTimeouts timeouts_{};
  Rfc2217Session session_;
};

}  // namespace platform
