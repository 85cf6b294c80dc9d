// A small RFC 2217 server for the network port's tests: it listens on 127.0.0.1 (an
// ephemeral port), takes one connection, and runs the test's script on it in a thread of
// its own. The script can answer like a good server (Serve) and then misbehave in any way
// it likes. Every wait is bounded, so a test that goes wrong ends instead of hanging.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform_test {

using Bytes = std::vector<uint8_t>;

// How Serve answers.
struct ServeOptions {
  bool refuseComPort = false;
  bool answerControl = true;            // SET-CONTROL for DTR/RTS
  bool answerBaud = true;
  std::optional<uint32_t> baudAnswer;   // a rate to answer instead of the one asked
  uint32_t lineBaud = 9600;             // the answer to "which rate" (rate 0)
  Bytes afterPurgeAnswer;               // data sent right behind a purge's answer, same packet
  bool echo = false;                    // data back as it comes
};

// What the client sent, as Serve took it apart.
struct ClientLog {
  Bytes data;
  std::vector<Bytes> comPortCommands;  // command code and value of each SB 44
  std::vector<Bytes> optionRequests;   // command and option of each WILL/WONT/DO/DONT
};

class ServerConnection {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ServerConnection(int fd) : fd_(fd) {}
  void Send(const Bytes& bytes);
  // Answers as a server does for up to ms, or until stop (checked after each packet) is
  // true, or until the client closes. Records into log.
  void Serve(const ServeOptions& options, int ms, const std::function<bool(const ClientLog&)>& stop = nullptr);
  // Serves until the client's open is done (its question for the rate was answered).
  void ServeOpen(const ServeOptions& options = {});
  // Receives whatever comes for ms without answering.
  Bytes Receive(int ms);
  void Close();
  ClientLog Log() const;

 private:
  // One packet from the client, or nothing when end passed or the client closed first.
  Bytes NextPacket(Clock::time_point end);

  int fd_;
  mutable std::mutex mutex_;
  ClientLog log_;
};

class ScriptedRfc2217Server {
 public:
  using Script = std::function<void(ServerConnection&)>;
  explicit ScriptedRfc2217Server(Script script);
  ~ScriptedRfc2217Server();  // waits for the script to end
  ScriptedRfc2217Server(const ScriptedRfc2217Server&) = delete;
  ScriptedRfc2217Server& operator=(const ScriptedRfc2217Server&) = delete;

  uint16_t Port() const { return port_; }
  std::string Name() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }
  // Waits for the script to end; the client log of the connection.
  ClientLog Finish();

 private:
  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::optional<ServerConnection> connection_;
  std::thread thread_;
  ClientLog log_;
};

// A port number on 127.0.0.1 where nothing listens (bound and released again).
uint16_t UnusedLoopbackPort();

}  // namespace platform_test
