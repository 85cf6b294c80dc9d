// Program + verify of a 64 KiB image with the real serburn against paced kvsim (KV41K725
// at 16 MHz: boot ROM at 38400, the module at the rate asked for, set in a copy of the
// sample CHIPDEF.INI), once over kvsim's pseudo-terminal and once over a network
// serial port, rfc2217://127.0.0.1:PORT through ser2net on loopback in front of the same
// kind of board, at each module rate asked for. Prints each run's wall time and the ratio
// network / local; a second network run has ser2net's character delay off (by default it
// holds what the line gives for at least 1 ms before sending it on), to show what that
// costs. Every run starts a fresh board and checks that its flash equals the image.
//
//   rfc2217_bench [--rates 115200,921600]   (module rates; the first is the chip's own)
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/kvsim_bench_report.h"
#include "tests/serburn/serburn_process.h"
#include "tests/support/kvsim_harness.h"
#include "tests/support/ser2net_process.h"

namespace {

constexpr uint32_t kBootRate = 38400;

enum class Route { LocalPty, Network, NetworkNoCharDelay };

struct Outcome {
  bool ok = false;
  double wallMs = 0;
  std::string why;
};

Outcome Run(Route route, const std::string& image, const std::string& chipDir) {
  Outcome outcome;
  kvsim_harness::KvsimOptions o = kvsim_harness::BoardOptions("KV41K725", "16", "kv41");
  o.chipdef = chipDir + "/CHIPDEF.INI";
  o.pace = true;
  kvsim_harness::KvsimProcess board;
  if (!board.Start(o)) {
    outcome.why = "kvsim: " + board.Error();
    return outcome;
  }
  kvtest::Ser2netProcess server;
  std::string port = board.LinkPath();
  if (route != Route::LocalPty) {
    std::vector<std::string> options;
    if (route == Route::NetworkNoCharDelay) options.push_back("chardelay: false");
    if (!server.Start(board.LinkPath(), options)) {
      outcome.why = server.Error();
      return outcome;
    }
    port = server.PortName();
  }
  const std::string dir = board.Dir() + "/bench";
  std::filesystem::create_directories(dir);
  const std::string serburn = serburn::testing::InstallSerburn(dir);
  std::ofstream(dir + "/serburn.cfg") << "KV41=" << chipDir << "/\n";
  std::ofstream(dir + "/image.bin", std::ios::binary) << image;
  const auto begin = std::chrono::steady_clock::now();
  const serburn::testing::ProcessResult r = serburn::testing::RunProcess(
      serburn, {"/L" + port, "/KV41K725", "/o16", "/t", "/p", "/v", "/b", dir + "/image.bin"}, dir);
  outcome.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  const bool equal = board.ReadFlashImage().compare(0, image.size(), image) == 0;
  outcome.ok = r.exitCode == 0 && equal;
  if (!outcome.ok) outcome.why = "exit code " + std::to_string(r.exitCode) + (equal ? "" : ", flash differs") + r.out;
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  std::string rateList = "115200,921600";
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--rates") rateList = argv[i + 1];
  }
  if (kvtest::Ser2netProcess::ProgramPath().empty()) {
    std::fprintf(stderr, "ser2net is not installed (scripts/setup.sh installs it)\n");
    return 1;
  }
  std::string image(64 * 1024, '\0');
  std::mt19937 random(7);
  for (char& c : image) c = static_cast<char>(random() & 0xFF);

  std::printf("serburn program+verify, 64 KiB, KV41K725, kvsim --pace, boot ROM at %u baud\n", kBootRate);
  std::printf("%10s  %12s  %12s  %8s  %12s  %8s\n", "module", "local pty", "rfc2217", "ratio", "no chardelay",
              "ratio");
  bool allOk = true;
  std::string pattern = (std::filesystem::temp_directory_path() / "rfc2217-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path chipRoot = pattern;
  std::stringstream rates(rateList);
  std::string rateText;
  while (std::getline(rates, rateText, ',')) {
    const uint32_t rate = static_cast<uint32_t>(std::stoul(rateText));
    const std::string chipDir = kvsim_bench::WriteChipdefAtRate(chipRoot.string() + "/" + rateText, "KV41K725", rate);
    const Outcome local = Run(Route::LocalPty, image, chipDir);
    const Outcome network = Run(Route::Network, image, chipDir);
    const Outcome quick = Run(Route::NetworkNoCharDelay, image, chipDir);
    for (const Outcome* o : {&local, &network, &quick}) {
      if (!o->ok) std::fprintf(stderr, "at %u baud: %s\n", rate, o->why.c_str());
      allOk = allOk && o->ok;
    }
    std::printf("%10u  %9.0f ms  %9.0f ms  %8.3f  %9.0f ms  %8.3f\n", rate, local.wallMs, network.wallMs,
                network.wallMs / local.wallMs, quick.wallMs, quick.wallMs / local.wallMs);
  }
  std::filesystem::remove_all(chipRoot);
  return allOk ? 0 : 1;
}
