// The network serial port against a scripted server on loopback. Time bounds are checked
// with wide margins: they catch a call that ignores its bounds, not scheduling jitter.
#include "platform/rfc2217_port.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/clock.h"
#include "platform/port_factory.h"
#include "scripted_rfc2217_server.h"

namespace {

using platform::IoResult;
using platform::Rfc2217Port;
using platform::SerialTimeouts;
using platform_test::Bytes;
using platform_test::ClientLog;
using platform_test::ScriptedRfc2217Server;
using platform_test::ServeOptions;
using platform_test::ServerConnection;

constexpr uint32_t kReplyMs = 300;
constexpr uint64_t kSlackMs = 400;

uint64_t Now() { return platform::RealClock().TickMs(); }

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Read: 400 ms between bytes, 600 ms + 40 ms per byte in all; writes 200 ms + 10 ms a byte.
constexpr uint32_t kIntervalMs = 400;
constexpr uint32_t kPerByteMs = 40;
constexpr uint32_t kConstantMs = 600;

SerialTimeouts LinkTimeouts() {
  SerialTimeouts t;
  t.readIntervalMs = kIntervalMs;
  t.readTotalPerByteMs = kPerByteMs;
  t.readTotalConstantMs = kConstantMs;
  t.writeTotalPerByteMs = 10;
  t.writeTotalConstantMs = 200;
  return t;
}

// The longest a read of 16 bytes may wait in all.
constexpr uint64_t kSixteenByteReadMs = kConstantMs + 16 * kPerByteMs;

class Rfc2217PortTest : public ::testing::Test {
 protected:
  // Opens the port on server and sets the link's time-outs.
  void OpenOn(const ScriptedRfc2217Server& server) {
    ASSERT_TRUE(port.Open(server.Name())) << port.OpenError();
    ASSERT_TRUE(port.SetTimeouts(LinkTimeouts()));
  }
  // Reads count bytes; the milliseconds it took go to tookMs.
  IoResult ReadTimed(Bytes& into, size_t count, uint64_t& tookMs) {
    into.assign(count, 0);
    const uint64_t start = Now();
    IoResult r = port.Read(into.data(), count);
    tookMs = Now() - start;
    into.resize(r.count);
    return r;
  }

  Rfc2217Port port{platform::RealClock(), platform::Rfc2217Limits{2000, kReplyMs}};
};

TEST_F(Rfc2217PortTest, OpenNegotiatesComPortControlAndSetsEightNoneOne) {
  ServeOptions options;
  options.lineBaud = 57600;
  ScriptedRfc2217Server server([&](ServerConnection& c) { c.ServeOpen(options); });
  OpenOn(server);
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(port.BaudRate(), 57600u);
  const ClientLog log = server.Finish();
  const Bytes willComPort = {platform::telnet::kWill, platform::telnet::kOptionComPort};
  EXPECT_NE(std::find(log.optionRequests.begin(), log.optionRequests.end(), willComPort), log.optionRequests.end());
  for (const Bytes& command : {Bytes{2, 8}, Bytes{3, 1}, Bytes{4, 1}, Bytes{5, 1}}) {
    EXPECT_NE(std::find(log.comPortCommands.begin(), log.comPortCommands.end(), command), log.comPortCommands.end())
        << int(command[0]);
  }
}

TEST_F(Rfc2217PortTest, BaudRateIsSetWhenTheServerConfirmsIt) {
  ServeOptions wrong;
  wrong.baudAnswer = 9600;
  ScriptedRfc2217Server server([&](ServerConnection& c) {
    c.ServeOpen();
    c.Serve({}, 2000, [](const ClientLog& log) { return log.comPortCommands.back()[0] == 1; });
    c.Serve(wrong, 2000, [](const ClientLog& log) { return log.comPortCommands.back() == Bytes{1, 0, 0x0F, 0x42, 0x40}; });
  });
  OpenOn(server);
  ASSERT_TRUE(port.SetBaudRate(115200));
  EXPECT_EQ(port.BaudRate(), 115200u);
  // A rate the server answers with another is not set.
  EXPECT_FALSE(port.SetBaudRate(1000000));
  EXPECT_EQ(port.BaudRate(), 115200u);
  const ClientLog log = server.Finish();
  EXPECT_NE(std::find(log.comPortCommands.begin(), log.comPortCommands.end(), Bytes{1, 0, 1, 0xC2, 0x00}),
            log.comPortCommands.end());
}

TEST_F(Rfc2217PortTest, ControlLinesWaitForTheServersAnswer) {
  for (bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "answering server" : "silent server");
    ServeOptions options;
    options.answerControl = answers;
    ScriptedRfc2217Server server([&](ServerConnection& c) {
      c.ServeOpen(options);
      c.Serve(options, 2000, [](const ClientLog& log) { return log.comPortCommands.size() >= 8; });
    });
    OpenOn(server);
    uint64_t start = Now();
    EXPECT_EQ(port.SetDtr(true), answers);
    EXPECT_LT(Now() - start, kReplyMs + kSlackMs);
    // After one silence the other line fails at once.
    start = Now();
    EXPECT_EQ(port.SetRts(false), answers);
    EXPECT_LT(Now() - start, answers ? kSlackMs : kReplyMs / 2);
    port.Close();
    const ClientLog log = server.Finish();
    EXPECT_NE(std::find(log.comPortCommands.begin(), log.comPortCommands.end(), Bytes{5, 8}), log.comPortCommands.end());
    EXPECT_NE(std::find(log.comPortCommands.begin(), log.comPortCommands.end(), Bytes{5, 12}), log.comPortCommands.end());
  }
}

// 0xFF is doubled on the way out and undoubled on the way in, wherever the packets split.
TEST_F(Rfc2217PortTest, IacIsDoubledBothWaysAcrossPacketSplits) {
  ScriptedRfc2217Server server([&](ServerConnection& c) {
    c.ServeOpen();
    c.Serve({}, 2000, [](const ClientLog& log) { return log.data.size() >= 4; });
    c.Send({0x01, 0xFF});
    Pause(50);
    c.Send({0xFF, 0x02, 0xFF});
    Pause(50);
    c.Send({0xFF});
    c.Receive(500);
  });
  OpenOn(server);
  const Bytes out = {0xFF, 0x10, 0xFF, 0xFF};
  const IoResult w = port.Write(out.data(), out.size());
  EXPECT_TRUE(w.ok);
  EXPECT_EQ(w.count, out.size());
  Bytes in;
  uint64_t took = 0;
  const IoResult r = ReadTimed(in, 4, took);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(in, (Bytes{0x01, 0xFF, 0x02, 0xFF}));
  port.Close();
  EXPECT_EQ(server.Finish().data, out);
}

// Data that comes before the server confirms a purge is dropped; data right behind the
// confirmation, in the same packet, is kept.
TEST_F(Rfc2217PortTest, PurgeDropsWhatCameBeforeTheServersAnswer) {
  ServeOptions options;
  options.afterPurgeAnswer = {0x42};
  ScriptedRfc2217Server server([&](ServerConnection& c) {
    c.ServeOpen();
    c.Send({1, 2, 3});
    c.Serve(options, 2000, [](const ClientLog& log) { return log.comPortCommands.back() == Bytes{12, 1}; });
    c.Receive(1500);
  });
  OpenOn(server);
  Pause(100);
  ASSERT_TRUE(port.Purge(platform::kPurgeInput));
  Bytes in;
  uint64_t took = 0;
  EXPECT_TRUE(ReadTimed(in, 2, took).ok);
  EXPECT_EQ(in, Bytes{0x42});
}

TEST_F(Rfc2217PortTest, LineErrorsTheServerReportsAreClearedOnce) {
  ScriptedRfc2217Server server([&](ServerConnection& c) {
    c.ServeOpen();
    c.Send({255, 250, 44, 106, 0x02 | 0x08 | 0x60, 255, 240, 7});
    c.Receive(500);
  });
  OpenOn(server);
  Bytes in;
  uint64_t took = 0;
  ASSERT_TRUE(ReadTimed(in, 1, took).ok);
  EXPECT_EQ(port.ClearErrors(), platform::kLineOverrun | platform::kLineFrameError);
  EXPECT_EQ(port.ClearErrors(), 0u);
}

// A server that sends without end while nobody reads: at most kMaxInputBytes are kept, and
// the loss is reported as an overrun.
TEST_F(Rfc2217PortTest, DataNobodyReadsIsBoundedAndCountsAsOverrun) {
  ScriptedRfc2217Server server([&](ServerConnection& c) {
    c.ServeOpen();
    c.Send(Bytes(4 * Rfc2217Port::kMaxInputBytes, 0x55));
    c.Serve({}, 2000, [](const ClientLog& log) { return log.comPortCommands.back()[0] == 1; });
    c.Receive(1000);
  });
  OpenOn(server);
  Pause(200);
  ASSERT_TRUE(port.SetBaudRate(19200));  // takes in everything that came before the answer
  Bytes in(4 * Rfc2217Port::kMaxInputBytes);
  SerialTimeouts quick = LinkTimeouts();
  quick.readTotalConstantMs = 300;
  quick.readTotalPerByteMs = 0;
  ASSERT_TRUE(port.SetTimeouts(quick));
  const IoResult r = port.Read(in.data(), in.size());
  EXPECT_TRUE(r.ok);
  EXPECT_LE(r.count, Rfc2217Port::kMaxInputBytes);
  EXPECT_NE(port.ClearErrors() & platform::kLineOverrun, 0u);
}

// A server that stops reading: a write ends at its time-out with what went out counted,
// and no more than that is claimed.
TEST_F(Rfc2217PortTest, WriteToAServerThatStopsReadingEndsAtItsTimeout) {
  ScriptedRfc2217Server server([&](ServerConnection& c) {
    c.ServeOpen();
    Pause(1500);
  });
  OpenOn(server);
  SerialTimeouts t = LinkTimeouts();
  t.writeTotalPerByteMs = 0;
  t.writeTotalConstantMs = 300;
  ASSERT_TRUE(port.SetTimeouts(t));
  const Bytes lots(16 * 1024 * 1024, 0xFF);  // doubled on the wire: far beyond the socket buffers
  const uint64_t start = Now();
  const IoResult w = port.Write(lots.data(), lots.size());
  const uint64_t took = Now() - start;
  EXPECT_TRUE(w.ok);
  EXPECT_LT(w.count, lots.size());
  EXPECT_GE(took, 300u);
  EXPECT_LT(took, 300 + kSlackMs);
}

// How each bad server ends a read of 16 bytes: the result, and the shortest and longest
// it may take (a stalled read waits out its time-outs exactly as on a local port).
struct BadServerCase {
  const char* label;
  std::function<void(ServerConnection&)> afterOpen;
  bool ok;
  bool lost;
  Bytes data;
  uint64_t minMs;
  uint64_t maxMs;
};

// A read that ends on what the server did, not on a time-out: well inside the read's total
// bound (the scripted server's own pause of 100 ms and a busy machine's delays included).
constexpr uint64_t kPromptMs = kIntervalMs + kSlackMs;
static_assert(kPromptMs < kSixteenByteReadMs);

const BadServerCase kBadServers[] = {
    {"ClosesMidRead", [](ServerConnection& c) { c.Send({1, 2}); Pause(50); c.Close(); }, false, true, {1, 2}, 0, kPromptMs},
    {"Stalls", [](ServerConnection& c) { c.Receive(2500); }, true, false, {}, kSixteenByteReadMs,
     kSixteenByteReadMs + kSlackMs},
    {"StallsAfterSomeData", [](ServerConnection& c) { c.Send({9}); c.Receive(2500); }, true, false, {9}, kIntervalMs,
     100 + kIntervalMs + kSlackMs},
    {"MalformedTelnet", [](ServerConnection& c) { c.Send({5, 255, 'x', 6}); c.Receive(2500); }, false, true, {5}, 0, kPromptMs},
    {"EndlessSubnegotiation",
     [](ServerConnection& c) {
       c.Send({255, 250, 44, 101});
       for (int i = 0; i < 64; ++i) c.Send(Bytes(16 * 1024, 'z'));
       c.Receive(500);
     },
     false, true, {}, 0, kPromptMs},
    {"OnlyTelnetCommandsNoData",
     [](ServerConnection& c) {
       for (int i = 0; i < 40; ++i) {
         c.Send({255, 241, 255, 250, 44, 107, 0, 255, 240});
         Pause(50);
       }
     },
     true, false, {}, kSixteenByteReadMs, kSixteenByteReadMs + kSlackMs},
};

class BadServer : public Rfc2217PortTest, public ::testing::WithParamInterface<BadServerCase> {};

TEST_P(BadServer, ReadEndsWithinItsBoundsWithTheRightResult) {
  const BadServerCase& c = GetParam();
  ScriptedRfc2217Server server([&](ServerConnection& s) {
    s.ServeOpen();
    Pause(100);  // the client's open is done
    c.afterOpen(s);
  });
  OpenOn(server);
  // A GUI's event pump while the read waits: the bounds stay as they are.
  int pumped = 0;
  port.SetWaitCallback([&] { ++pumped; }, 20);
  Bytes in;
  uint64_t took = 0;
  const IoResult r = ReadTimed(in, 16, took);
  if (took >= 100) {
    EXPECT_GE(pumped, 2) << "the callback runs while the read waits";
  }
  EXPECT_EQ(r.ok, c.ok);
  EXPECT_EQ(r.lost, c.lost);
  EXPECT_EQ(in, c.data);
  EXPECT_GE(took, c.minMs);
  EXPECT_LT(took, c.maxMs);
  if (r.lost) {
    // Once lost, always lost, at once.
    const uint8_t byte = 0;
    const uint64_t start = Now();
    EXPECT_TRUE(port.Write(&byte, 1).lost);
    EXPECT_TRUE(port.Read(in.data(), 1).lost);
    EXPECT_LT(Now() - start, 50u);
  }
}

INSTANTIATE_TEST_SUITE_P(All, BadServer, ::testing::ValuesIn(kBadServers),
                         [](const auto& p) { return std::string(p.param.label); });

// Servers that cannot be opened: the errno OpenError gives, within the bounds of the open.
struct OpenFailureCase {
  const char* label;
  std::function<void(ServerConnection&)> script;
  int error;
};

const OpenFailureCase kOpenFailures[] = {
    {"ClosesAtOnce", [](ServerConnection& c) { c.Close(); }, ECONNRESET},
    {"SaysNothing", [](ServerConnection& c) { c.Receive(1500); }, EPROTO},
    {"RefusesComPortControl",
     [](ServerConnection& c) {
       ServeOptions o;
       o.refuseComPort = true;
       c.Serve(o, 1500);
     },
     EPROTO},
    {"DoesNotConfirmTheLine",
     [](ServerConnection& c) {
       ServeOptions o;
       o.answerBaud = false;
       c.Serve(o, 1500);
     },
     EPROTO},
    {"MalformedTelnet", [](ServerConnection& c) { c.Send({255, 240}); c.Receive(1500); }, ECONNRESET},
};

class OpenFailure : public Rfc2217PortTest, public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OpenFailure, OpenFailsWithItsReason) {
  ScriptedRfc2217Server server(GetParam().script);
  const uint64_t start = Now();
  EXPECT_FALSE(port.Open(server.Name()));
  EXPECT_EQ(port.OpenError(), GetParam().error);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_LT(Now() - start, 2 * kReplyMs + kSlackMs);
}

INSTANTIATE_TEST_SUITE_P(All, OpenFailure, ::testing::ValuesIn(kOpenFailures),
                         [](const auto& p) { return std::string(p.param.label); });

TEST_F(Rfc2217PortTest, NamesAndPlacesThatCannotBeReached) {
  EXPECT_FALSE(port.Open("rfc2217://127.0.0.1:" + std::to_string(platform_test::UnusedLoopbackPort())));
  EXPECT_EQ(port.OpenError(), ECONNREFUSED);
  for (const char* bad : {"rfc2217://127.0.0.1", "rfc2217://:4000", "rfc2217://127.0.0.1:0", "rfc2217://127.0.0.1:70000",
                          "rfc2217://::1:4000", "/dev/ttyS0"}) {
    EXPECT_FALSE(port.Open(bad)) << bad;
    EXPECT_EQ(port.OpenError(), EINVAL) << bad;
  }
  EXPECT_FALSE(port.Open("rfc2217://no-such-host.invalid:4000"));
  EXPECT_EQ(port.OpenError(), ENOENT);
}

TEST(Rfc2217PortFactory, NetworkNamesMakeANetworkPort) {
  platform::SystemPortFactory factory;
  for (const char* name : {"rfc2217://127.0.0.1:4000", "RFC2217://[::1]:4000"}) {
    EXPECT_NE(dynamic_cast<Rfc2217Port*>(factory.Create(name).get()), nullptr) << name;
  }
  EXPECT_EQ(dynamic_cast<Rfc2217Port*>(factory.Create("/dev/ttyS0").get()), nullptr);
}

}  // namespace
