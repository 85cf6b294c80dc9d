// The real serburn over a network serial port: ser2net, started by the test on loopback,
// serves kvsim's pseudo-terminal as rfc2217://127.0.0.1:PORT. ser2net confirms rate changes
// on a pseudo-terminal but not control-line changes, so the runs use /t as on the bare pty.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/ser2net_process.h"

namespace serburn {
namespace {

using testing::Chip;
using testing::EndToEnd;
using testing::kKV40;
using testing::kKV41New;
using testing::kKV41Old;
using testing::ProcessResult;
using testing::ReadFile;

class OverRfc2217 : public EndToEnd {
 protected:
  void SetUp() override {
    if (kvtest::Ser2netProcess::ProgramPath().empty()) GTEST_SKIP() << "ser2net is not installed";
    EndToEnd::SetUp();
  }

  // The board, and ser2net in front of it.
  bool StartServedBoard(const Chip& chip) {
    if (!StartBoard(chip)) return false;
    const bool ok = server.Start(board.LinkPath());
    EXPECT_TRUE(ok) << server.Error();
    return ok;
  }

  ProcessResult RunOverNetwork(const Chip& chip, std::vector<std::string> args) {
    args.insert(args.begin(), {"/L" + server.PortName(), "/" + std::string(chip.name)});
    return testing::RunProcess(serburn, args, work.path());
  }

  kvtest::Ser2netProcess server;
};

class Rfc2217Dialects : public OverRfc2217, public ::testing::WithParamInterface<Chip> {};

// Program, verify and read back through the server: the flash equals the file, and the
// board saw the line switch to the module's rate.
TEST_P(Rfc2217Dialects, ProgramVerifyReadOverTheNetwork) {
  const Chip& chip = GetParam();
  ASSERT_TRUE(StartServedBoard(chip));
  const std::string image = SampleImage(chip);
  const std::string file = work.Write("image.bin", image);
  const ProcessResult r = RunOverNetwork(chip, {"/t", "/p", "/v", "/r", "/b", file});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - 3), " Ok");
  ExpectAreaHolds(chip, image);
  EXPECT_EQ(ReadFile(file), Area(chip));

  const std::vector<std::string> start = board.Events("start");
  ASSERT_EQ(start.size(), 1u);
  const std::string moduleRate = kvsim_harness::EventField(start[0], "command_baud");
  const std::string bootRate = kvsim_harness::EventField(start[0], "boot_baud");
  ASSERT_NE(moduleRate, bootRate);
  std::vector<std::string> rates;
  for (const std::string& e : board.Events("baud")) rates.push_back(kvsim_harness::EventField(e, "line_baud"));
  ASSERT_GE(rates.size(), 2u);
  EXPECT_EQ(rates.back(), moduleRate);
  EXPECT_NE(std::find(rates.begin(), rates.end(), bootRate), rates.end());
}

INSTANTIATE_TEST_SUITE_P(All, Rfc2217Dialects, ::testing::Values(kKV40, kKV41Old, kKV41New),
                         [](const auto& p) { return std::string(p.param.name); });

// COM3 reaches the network port through the user's ports.ini.
TEST_F(OverRfc2217, ComPortMappedToTheNetworkInPortsIni) {
  ASSERT_TRUE(StartServedBoard(kKV40));
  const testing::TempDir config;
  config.Write("kvflash/ports.ini", "[Ports]\nCOM3=" + server.PortName() + "\n");
  const testing_support::ScopedEnv env("XDG_CONFIG_HOME", config.path().c_str());
  const ProcessResult r = testing::RunProcess(serburn, {"/3", "/KV40K358", "/t", "/c"}, work.path());
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - 13), "\nCheck  :  Ok");
}

// The board's lines cannot be driven through this server: asked to, serburn says so as a
// COM-port error instead of going on without the reset.
TEST_F(OverRfc2217, PinControlWithoutTheServersAnswerIsAComPortError) {
  ASSERT_TRUE(StartServedBoard(kKV40));
  const ProcessResult r = RunOverNetwork(kKV40, {"/c"});
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_NE(r.out.find("\nCOM-port error: unable to control state of DTR/RTS pins\n"), std::string::npos) << r.out;
}

// The server going away in the middle of a run ends it with a COM-port error, not a hang.
TEST_F(OverRfc2217, ServerStoppingMidRunIsAComPortError) {
  // Paced, so that the run is surely still programming when the server goes.
  kvsim_harness::KvsimOptions o = kvsim_harness::BoardOptions(kKV41New.name, kKV41New.clock, kKV41New.dialect);
  o.pace = true;
  ASSERT_TRUE(board.Start(o)) << board.Error();
  ASSERT_TRUE(server.Start(board.LinkPath())) << server.Error();
  const std::string file = work.Write("image.bin", std::string(64 * 1024, '\x5A'));  // 128 blocks
  auto run = std::async(std::launch::async, [&] { return RunOverNetwork(kKV41New, {"/t", "/p", "/v", "/b", file}); });
  // In the middle of programming: some blocks written, most still to come.
  ASSERT_TRUE(board.WaitForEvents("write", 4, 20000));
  server.Stop();
  ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const ProcessResult r = run.get();
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_NE(r.out.find("\nCOM-port error: COM port lost (device removed or hung up)\n"), std::string::npos) << r.out;
}

// No server at the address: the open error names the server and what to check.
TEST_F(OverRfc2217, NoServerListening) {
  ASSERT_TRUE(StartServedBoard(kKV40));
  const std::string name = server.PortName();
  server.Stop();
  const ProcessResult r = testing::RunProcess(serburn, {"/L" + name, "/KV40K358", "/t", "/c"}, work.path());
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_NE(r.out.find("\nCOM-port error: unable to open COM\nserver 127.0.0.1:" + std::to_string(server.Port()) +
                       ": connection refused\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace serburn
