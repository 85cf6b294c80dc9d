// Many boards at once: scripts/gang.sh runs serburn (erase, program, verify of a 64 KiB
// image) on one paced kvsim board alone, then on eight at once (KV41K725 at 16 MHz: boot ROM
// at 38400, module at 115200; kvsim --pace with its real erase and programming times).
// Checks that every run exits 0 and every simulated flash equals the file (a new file for
// every gang.sh run, so a flash that merely kept an earlier one shows), and prints the wall
// time of one, of eight, and their ratio (target: at most 1.05, since the runs wait on their
// lines, not on the processor). With more rounds, one and eight alternate and the medians
// count, so a moment of load from elsewhere on the machine does not decide.
//
// With --network M, the last M boards are reached through ser2net on 127.0.0.1 as
// rfc2217://127.0.0.1:PORT (one server per board, set up as the README shows: replies passed
// on at once), the way boards on other hosts are. Then a network board is also run alone,
// and eight at once count against the slower of the two alone: a network board takes longer
// by itself (ser2net's turnaround for every reply, and the wait for an answer to DTR/RTS that
// ser2net in front of a pseudo-terminal never gives), which is no cost of running at once.
// The ratio against the local board alone is printed for reference.
//
//   gang_bench [--boards N] [--kib K] [--rounds R] [--network M]
//              (defaults: 8 boards, 64 KiB, 1 round, no network boards)
//
// Exit code 0 when every check passed and the (median) ratio is within the target.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_figure.h"
#include "tests/serburn/serburn_process.h"
#include "tests/serburn/temp_dir.h"
#include "tests/support/kvsim_harness.h"
#include "tests/support/ser2net_process.h"

namespace {

constexpr double kTargetRatio = 1.05;
constexpr uint32_t kAreaSize = 0x17FFFF - 0x100000 + 1;  // KV41K725's first flash area

struct Board {
  std::unique_ptr<kvsim_harness::KvsimProcess> sim = std::make_unique<kvsim_harness::KvsimProcess>();
  // ser2net in front of the board when it is reached over the network.
  std::unique_ptr<kvtest::Ser2netProcess> server;
  // The name gang.sh gives serburn's /L: the board's device, or the network port.
  std::string port;
};

struct GangRun {
  int exitCode = -1;
  double wallS = 0;
  std::string table;
};

// Writes a new image file (its bytes from seed) and programs it with gang.sh into the boards,
// which must be in boot mode.
GangRun RunGang(const std::string& serburn, const std::vector<Board*>& boards, const std::string& dir, size_t bytes,
                unsigned seed, std::string& image) {
  image.assign(bytes, '\0');
  std::mt19937 random(seed);
  for (char& c : image) c = static_cast<char>(random() & 0xFF);
  std::ofstream(dir + "/image.bin", std::ios::binary | std::ios::trunc) << image;
  std::vector<std::string> args = {GANG_SCRIPT, "--serburn", serburn, "--log-dir", dir + "/logs"};
  for (const Board* b : boards) args.insert(args.end(), {"-p", b->port});
  args.insert(args.end(), {"--", "/KV41K725", "/o16", "/t", "/e", "/p", "/v", "/b", dir + "/image.bin"});
  const auto begin = std::chrono::steady_clock::now();
  const serburn::testing::ProcessResult r = serburn::testing::RunProcess("/bin/bash", args, dir);
  GangRun run;
  run.wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  run.exitCode = r.exitCode;
  run.table = r.out;
  return run;
}

// Every board's first area holds the image and is erased after it.
bool FlashesEqualTheFile(const std::vector<Board*>& boards, const std::string& image) {
  bool all = true;
  for (const Board* b : boards) {
    const std::string area = b->sim->ReadFlashImage().substr(0, kAreaSize);
    const bool equal = area.size() == kAreaSize && area.compare(0, image.size(), image) == 0 &&
                       area.find_first_not_of('\xFF', image.size()) == std::string::npos;
    if (!equal) std::printf("  flash of %s DIFFERS from the file\n", b->port.c_str());
    all = all && equal;
  }
  return all;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The module keeps running after a run with /t: the reset button, before the next run.
bool ResetIntoBoot(const std::vector<Board*>& boards) {
  for (Board* b : boards) {
    if (!b->sim->ResetIntoBoot()) {
      std::fprintf(stderr, "kvsim: the board on %s did not reset\n", b->port.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  size_t boardCount = 8;
  size_t kib = 64;
  size_t rounds = 1;
  size_t networkBoards = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--boards") boardCount = std::strtoul(argv[i + 1], nullptr, 10);
    if (a == "--kib") kib = std::strtoul(argv[i + 1], nullptr, 10);
    if (a == "--rounds") rounds = std::strtoul(argv[i + 1], nullptr, 10);
    if (a == "--network") networkBoards = std::strtoul(argv[i + 1], nullptr, 10);
  }
  if (boardCount < 1 || rounds < 1 || kib < 1 || kib * 1024 > kAreaSize || networkBoards >= boardCount) {
    std::fprintf(stderr,
                 "usage: gang_bench [--boards N] [--kib K] [--rounds R] [--network M]  (K at most %u, M below N)\n",
                 kAreaSize / 1024);
    return 2;
  }
  if (networkBoards > 0 && kvtest::Ser2netProcess::ProgramPath().empty()) {
    std::fprintf(stderr, "gang_bench: --network needs ser2net\n");
    return 2;
  }
  serburn::testing::TempDir dir;
  const std::string data = kvsim_harness::SourceDataDir();
  const std::string serburn = serburn::testing::InstallSerburn(dir.path());
  dir.Write("serburn.cfg", "KV41=" + data + "/\n");

  std::vector<Board> boards(boardCount);
  for (Board& b : boards) {
    kvsim_harness::KvsimOptions o = kvsim_harness::BoardOptions("KV41K725", "16", "kv41");
    o.pace = true;
    if (!b.sim->Start(o)) {
      std::fprintf(stderr, "kvsim: %s\n", b.sim->Error().c_str());
      return 1;
    }
    b.port = b.sim->LinkPath();
  }
  for (size_t i = boardCount - networkBoards; i < boardCount; ++i) {
    Board& b = boards[i];
    b.server = std::make_unique<kvtest::Ser2netProcess>();
    if (!b.server->Start(b.sim->LinkPath(), {"chardelay: false"})) {
      std::fprintf(stderr, "ser2net: %s\n", b.server->Error().c_str());
      return 1;
    }
    b.port = b.server->PortName();
  }
  std::vector<Board*> all;
  for (Board& b : boards) all.push_back(&b);

  std::printf("gang.sh: serburn /e /p /v, %zu KiB, KV41K725 at 115200 baud (kvsim --pace), %zu boards (%zu through "
              "ser2net), %zu round%s\n",
              kib, boardCount, networkBoards, rounds, rounds == 1 ? "" : "s");
  bool checksOk = true;
  std::vector<double> oneS, manyS, localOneS;
  unsigned seed = 11;
  for (size_t round = 1; round <= rounds; ++round) {
    std::string image;
    if (!ResetIntoBoot(all)) return 1;
    const GangRun one = RunGang(serburn, {all.front()}, dir.path(), kib * 1024, seed++, image);
    const bool oneOk = one.exitCode == 0 && FlashesEqualTheFile({all.front()}, image);
    if (round == 1) std::printf("one board alone:\n%s", one.table.c_str());
    double slowestAloneS = one.wallS;
    bool networkOneOk = true;
    if (networkBoards > 0) {
      if (!ResetIntoBoot(all)) return 1;
      const GangRun networkOne = RunGang(serburn, {all.back()}, dir.path(), kib * 1024, seed++, image);
      networkOneOk = networkOne.exitCode == 0 && FlashesEqualTheFile({all.back()}, image);
      if (round == 1 || !networkOneOk) std::printf("one network board alone:\n%s", networkOne.table.c_str());
      slowestAloneS = std::max(slowestAloneS, networkOne.wallS);
    }
    if (!ResetIntoBoot(all)) return 1;
    const GangRun many = RunGang(serburn, all, dir.path(), kib * 1024, seed++, image);
    const bool manyOk = many.exitCode == 0 && FlashesEqualTheFile(all, image);
    if (round == 1) std::printf("%zu boards at once:\n%s", boardCount, many.table.c_str());
    if (!oneOk) std::printf("%s", one.table.c_str());
    if (!manyOk) std::printf("%s", many.table.c_str());
    std::printf("  round %zu: one board exit %d, flash %s; %zu boards exit %d, every flash %s\n", round, one.exitCode,
                oneOk ? "equal to the file" : "WRONG", boardCount, many.exitCode,
                manyOk ? "equal to the file" : "NOT equal to the file");
    std::printf("           wall of one %.2f s, wall of %zu %.2f s, ratio %.3f\n", slowestAloneS, boardCount,
                many.wallS, many.wallS / slowestAloneS);
    checksOk = checksOk && oneOk && manyOk && networkOneOk;
    oneS.push_back(slowestAloneS);
    localOneS.push_back(one.wallS);
    manyS.push_back(many.wallS);
  }

  const double ratio = Median(manyS) / Median(oneS);
  const bool pass = checksOk && ratio <= kTargetRatio;
  const char* what = rounds == 1 ? "" : " (median)";
  std::printf("  every run exit 0 and every flash equal to its file: %s\n", checksOk ? "yes" : "NO");
  std::printf("  wall of one  %8.2f s%s (the slower kind alone)\n", Median(oneS), what);
  std::printf("  wall of %-3zu  %8.2f s%s\n", boardCount, Median(manyS), what);
  std::printf("  ratio        %8.3f   (target at most %.2f)  %s\n", ratio, kTargetRatio, pass ? "PASS" : "FAIL");
  const std::string what8 = std::to_string(boardCount) + " boards" +
                            (networkBoards > 0 ? " (" + std::to_string(networkBoards) + " through ser2net)" : "");
  bench::PrintFigure("gang.sh, " + what8 + ": every run exit 0, every flash equal to its file", checksOk ? 1 : 0, "",
                     "1", checksOk ? bench::Verdict::kPass : bench::Verdict::kFail);
  bench::PrintAtMost("gang.sh, " + what8 + " at once over one alone, wall time", ratio, "x", kTargetRatio);
  if (networkBoards > 0) {
    bench::PrintReference("gang.sh, " + what8 + " at once over one local board alone, wall time",
                          Median(manyS) / Median(localOneS), "x");
  }
  return pass ? 0 : 1;
}
