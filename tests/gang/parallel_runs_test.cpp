// Several real serburn processes at once, from one working directory, each against its own
// kvsim board: every run must finish on its own (exit code, tagged output), program its own
// board, and write its own read-out beside the others without a shared temporary name or
// anything left behind.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/serburn/e2e_fixture.h"

namespace serburn {
namespace {

using kvsim_harness::KvsimProcess;
using testing::Chip;
using testing::kKV40;
using testing::kKV41New;
using testing::kKV41Old;
using testing::ReadFile;
using testing::StartProcess;
using testing::TempDir;
using testing::WaitExitCode;

struct Board {
  const Chip* chip = nullptr;
  std::unique_ptr<KvsimProcess> sim = std::make_unique<KvsimProcess>();
  std::string image;  // what this board is programmed with
};

// Two boards of one chip, so equal names in the module and CHIPDEF lookups run side by side too.
const std::vector<const Chip*> kChips = {&kKV40, &kKV41Old, &kKV41New, &kKV41New, &kKV40};

class ParallelRuns : public testing::EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    std::mt19937 random(2024);
    for (size_t i = 0; i < kChips.size(); ++i) {
      Board b;
      b.chip = kChips[i];
      kvsim_harness::KvsimOptions o = kvsim_harness::BoardOptions(b.chip->name, b.chip->clock, b.chip->dialect);
      o.eraseMs = 1000;  // a run that erases lasts a second, so the runs surely overlap
      ASSERT_TRUE(b.sim->Start(o)) << b.sim->Error();
      // Images of different lengths and contents, so a board given another's data shows it.
      b.image.resize((8 + i) * 512);
      for (char& c : b.image) c = static_cast<char>(random());
      boards.push_back(std::move(b));
    }
  }

  // Runs serburn on every board at once with that board's arguments (after its port and
  // chip) from the working directory; returns each run's exit code and output. With
  // expectOverlap, checks that all of them were running at once.
  std::vector<std::pair<int, std::string>> RunAll(const std::vector<std::vector<std::string>>& args,
                                                  bool expectOverlap) {
    std::vector<pid_t> pids;
    for (size_t i = 0; i < boards.size(); ++i) {
      std::vector<std::string> a = {"/L" + boards[i].sim->LinkPath(), "/" + std::string(boards[i].chip->name), "/t",
                                    "/n"};
      a.insert(a.end(), args[i].begin(), args[i].end());
      pids.push_back(StartProcess(serburn, a, work.path(), OutputPath(i)));
    }
    // Every run is still going when the last one starts: they run side by side. (A run that
    // erases takes over a second here; starting them all takes milliseconds.)
    if (expectOverlap) {
      for (const pid_t pid : pids) {
        siginfo_t info{};
        EXPECT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT), 0);
        EXPECT_EQ(info.si_pid, 0) << "a run had ended before the last one started";
      }
    }
    std::vector<std::pair<int, std::string>> results;
    for (size_t i = 0; i < boards.size(); ++i) {
      const int code = WaitExitCode(pids[i]);
      results.emplace_back(code, ReadFile(OutputPath(i)));
    }
    return results;
  }

  std::string OutputPath(size_t i) const { return logs.File("board" + std::to_string(i) + ".out"); }

  std::set<std::string> WorkFiles() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(work.path())) names.insert(e.path().filename().string());
    return names;
  }

  TempDir logs;
  std::vector<Board> boards;
};

// Every output line of a tagged run after the banner is tagged: nothing of another run, and
// no half line, is mixed in.
void ExpectTaggedSuccess(const std::pair<int, std::string>& result) {
  EXPECT_EQ(result.first, 0) << result.second;
  const std::string banner = "\nInSystem Serial Programmer KV4X.     v3.00(w32)\n";
  ASSERT_EQ(result.second.substr(0, banner.size()), banner) << result.second;
  size_t at = banner.size();
  while (at < result.second.size()) {
    EXPECT_EQ(result.second.compare(at, 10, "--- INFO  "), 0) << result.second;
    const size_t end = result.second.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  EXPECT_EQ(result.second.substr(result.second.size() - 3), " Ok") << result.second;
}

TEST_F(ParallelRuns, ProgramVerifyAndReadOutsSideBySideInOneDirectory) {
  // Round 1: each run programs and verifies its own file, then reads the flash back into it
  // (a temporary file beside it, renamed over it), all in one directory at the same time.
  std::vector<std::vector<std::string>> args;
  std::set<std::string> names;
  for (size_t i = 0; i < boards.size(); ++i) {
    const std::string name = "board" + std::to_string(i) + ".bin";
    work.Write(name, boards[i].image);
    names.insert(name);
    args.push_back({"/e", "/p", "/v", "/r", "/b", name});
  }
  auto results = RunAll(args, true);
  for (size_t i = 0; i < boards.size(); ++i) {
    SCOPED_TRACE("board " + std::to_string(i));
    ExpectTaggedSuccess(results[i]);
    const std::string area = Area(*boards[i].chip, *boards[i].sim);
    const std::string& image = boards[i].image;
    EXPECT_EQ(area.substr(0, image.size()), image);
    EXPECT_EQ(area.substr(image.size()), std::string(area.size() - image.size(), '\xFF'));
    EXPECT_EQ(ReadFile(work.File("board" + std::to_string(i) + ".bin")), area);
  }
  EXPECT_EQ(WorkFiles(), names);

  // Round 2: read-outs into new files of both formats, side by side.
  args.clear();
  for (size_t i = 0; i < boards.size(); ++i) {
    ASSERT_TRUE(boards[i].sim->ResetIntoBoot());
    const std::string name = "out" + std::to_string(i) + (i % 2 == 0 ? ".bin" : ".mhx");
    names.insert(name);
    args.push_back({"/r", "/b", name});
  }
  results = RunAll(args, false);
  for (size_t i = 0; i < boards.size(); ++i) {
    SCOPED_TRACE("board " + std::to_string(i));
    ExpectTaggedSuccess(results[i]);
    const std::string area = Area(*boards[i].chip, *boards[i].sim);
    if (i % 2 == 0) {
      EXPECT_EQ(ReadFile(work.File("out" + std::to_string(i) + ".bin")), area);
      continue;
    }
    const std::string text = ReadFile(work.File("out" + std::to_string(i) + ".mhx"));
    EXPECT_EQ(text.substr(0, 11), "S0030000FC\n");
#ifdef SREC_CAT
    char offset[16];
    std::snprintf(offset, sizeof offset, "0x%X", static_cast<unsigned>(boards[i].chip->start));
    const std::string bin = logs.File("decoded" + std::to_string(i) + ".bin");
    const std::string cmd = std::string(SREC_CAT) + " " + work.File("out" + std::to_string(i) + ".mhx") +
                            " -offset -" + offset + " -o " + bin + " -binary";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(ReadFile(bin), area);
#endif
  }
  EXPECT_EQ(WorkFiles(), names);  // no temporary file left
}

}  // namespace
}  // namespace serburn
