/*
 * Runs a one-connection RFC 2217 test server on loopback. The constructor binds an ephemeral port
 * and starts a thread that waits up to kAcceptMs for one client, runs the script on that socket,
 * then copies the log and closes it. Serve decodes client packets with TelnetReceiver, logs option
 * requests, COM-PORT commands and data under mutex_, and answers each command with its code plus
 * 100. All reads go through NextPacket, whose deadline means a silent or closed client ends every
 * loop.
 */
#include "scripted_rfc2217_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "platform/telnet_receiver.h"

namespace platform_test {

namespace {

namespace telnet = platform::telnet;

// Longest a script may take to accept its connection.
constexpr int kAcceptMs = 5000;

// Binding with port 0 lets the kernel choose a free port, which getsockname reads back. On any
// failure the socket is closed, -1 is returned and port is left untouched.
int ListenOnLoopback(uint16_t& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Any IAC byte in the value is doubled so the receiver does not take it for a command, e.g. value
// {0xFF} goes out as 0xFF 0xFF.
Bytes Frame(uint8_t code, const Bytes& value) {
  Bytes frame = {telnet::kIac, telnet::kSb, telnet::kOptionComPort, code};
  for (uint8_t b : value) {
    frame.push_back(b);
    if (b == telnet::kIac) frame.push_back(b);
  }
  frame.insert(frame.end(), {telnet::kIac, telnet::kSe});
  return frame;
}

}  // namespace

void ServerConnection::Send(const Bytes& bytes) {
  size_t sent = 0;
  while (fd_ >= 0 && sent < bytes.size()) {
    // send may take only part of the buffer, hence the loop. MSG_NOSIGNAL keeps a closed peer from
    // raising SIGPIPE; any failed send just stops.
    const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

Bytes ServerConnection::NextPacket(Clock::time_point end) {
  // The time left is worked out from one shared deadline, so several packets together still stay
  // within the caller's ms.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  pollfd p{fd_, POLLIN, 0};
  if (fd_ < 0 || left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return {};
  uint8_t buffer[4096];
  const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
  // Time-out, error and end of stream all give an empty result, which callers treat as the end of
  // the stream.
  return n > 0 ? Bytes(buffer, buffer + n) : Bytes();
}

Bytes ServerConnection::Receive(int ms) {
  Bytes received;
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (Bytes packet = NextPacket(end); !packet.empty(); packet = NextPacket(end)) {
    received.insert(received.end(), packet.begin(), packet.end());
  }
  return received;
}

void ServerConnection::Serve(const ServeOptions& options, int ms, const std::function<bool(const ClientLog&)>& stop) {
  // The receiver outlives each packet, so a subnegotiation split across packets is still put back
  // together.
  platform::TelnetReceiver receiver;
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (Bytes packet = NextPacket(end); !packet.empty(); packet = NextPacket(end)) {
    Bytes data;
    std::vector<platform::TelnetEvent> events;
    if (!receiver.Feed(packet.data(), packet.size(), data, events)) return;
    Bytes answer;
    for (const platform::TelnetEvent& e : events) {
      if (e.command != telnet::kSb) {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.optionRequests.push_back({e.command, e.option});
        // Only WILL COM-PORT gets an answer; other option requests are just logged.
        if (e.command == telnet::kWill && e.option == telnet::kOptionComPort) {
          answer.insert(answer.end(), {telnet::kIac, options.refuseComPort ? telnet::kDont : telnet::kDo, e.option});
        }
        continue;
      }
      if (e.option != telnet::kOptionComPort || e.payload.empty()) continue;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.comPortCommands.push_back(e.payload);
      }
      const uint8_t command = e.payload[0];
      Bytes value(e.payload.begin() + 1, e.payload.end());
      if (command == 1) {
        if (!options.answerBaud) continue;
        // The rate is read as 4 big-endian bytes, e.g. {0,0,0x25,0x80} is 9600; any other length
        // counts as 0. Rate 0 asks for the current rate and is answered with lineBaud.
        const uint32_t asked = value.size() == 4 ? (uint32_t{value[0]} << 24) | (uint32_t{value[1]} << 16) |
                                                       (uint32_t{value[2]} << 8) | value[3]
                                                 : 0;
        const uint32_t rate = asked == 0 ? options.lineBaud : options.baudAnswer.value_or(asked);
        value = {static_cast<uint8_t>(rate >> 24), static_cast<uint8_t>(rate >> 16), static_cast<uint8_t>(rate >> 8),
                 static_cast<uint8_t>(rate)};
      }
      // SET-CONTROL values 7 to 12 go unanswered when answerControl is off.
      if (command == 5 && !value.empty() && value[0] >= 7 && value[0] <= 12 && !options.answerControl) continue;
      const Bytes frame = Frame(static_cast<uint8_t>(command + 100), value);
      answer.insert(answer.end(), frame.begin(), frame.end());
      // afterPurgeAnswer goes out in the same send, right behind the purge answer.
      if (command == 12) answer.insert(answer.end(), options.afterPurgeAnswer.begin(), options.afterPurgeAnswer.end());
    }
    if (options.echo) {
      for (uint8_t b : data) {
        answer.push_back(b);
        if (b == telnet::kIac) answer.push_back(b);
      }
    }
    Send(answer);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      log_.data.insert(log_.data.end(), data.begin(), data.end());
      // stop runs while mutex_ is held, so it must not call Log.
      if (stop && stop(log_)) return;
    }
  }
}

void ServerConnection::ServeOpen(const ServeOptions& options) {
  Serve(options, 3000, [](const ClientLog& log) {
    for (const Bytes& c : log.comPortCommands) {
      // The open counts as done once the client has asked for the rate with value 0.
      if (c == Bytes{1, 0, 0, 0, 0}) return true;
    }
    return false;
  });
}

void ServerConnection::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

ClientLog ServerConnection::Log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

ScriptedRfc2217Server::ScriptedRfc2217Server(Script script) {
  listenFd_ = ListenOnLoopback(port_);
  thread_ = std::thread([this, script = std::move(script)] {
    pollfd p{listenFd_, POLLIN, 0};
    if (listenFd_ < 0 || poll(&p, 1, kAcceptMs) <= 0) return;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    connection_.emplace(fd);
    script(*connection_);
    log_ = connection_->Log();
    connection_->Close();
  });
}

// Joining first makes log_ safe to read, since only the thread writes it.
ClientLog ScriptedRfc2217Server::Finish() {
  if (thread_.joinable()) thread_.join();
  return log_;
}

ScriptedRfc2217Server::~ScriptedRfc2217Server() {
  Finish();
  // The listening socket is closed only after the join, because the thread may still be polling or
  // accepting on it.
  if (listenFd_ >= 0) close(listenFd_);
}

uint16_t UnusedLoopbackPort() {
  uint16_t port = 0;
  const int fd = ListenOnLoopback(port);
  if (fd >= 0) close(fd);
  return port;
}

}  // namespace platform_test
