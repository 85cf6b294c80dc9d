// scripts/gang.sh end to end: the real script, GNU parallel and the real serburn against
// kvsim boards, one of them failing on purpose; and gang.sh's own usage errors.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/serburn/e2e_fixture.h"

namespace serburn {
namespace {

using kvsim_harness::KvsimProcess;
using testing::kKV40;
using testing::kKV41New;
using testing::ProcessResult;
using testing::ReadFile;
using testing::RunProcess;

// Runs gang.sh from dir with its standard error joined to its standard output, with the
// environment variables given (NAME=VALUE) set or replaced.
ProcessResult RunGang(const std::vector<std::string>& args, const std::string& dir,
                      const std::vector<std::string>& env = {}) {
  std::vector<std::string> all = env;
  all.insert(all.end(), {"/bin/bash", "-c", "exec /bin/bash \"$0\" \"$@\" 2>&1", GANG_SCRIPT});
  all.insert(all.end(), args.begin(), args.end());
  return RunProcess("/usr/bin/env", all, dir);
}

// The table's rows after the header, each split into its columns (two or more spaces apart).
std::vector<std::vector<std::string>> TableRows(const std::string& out) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(out);
  std::string line;
  bool header = false;
  while (std::getline(lines, line)) {
    if (line.rfind("port ", 0) == 0) {
      header = true;
      continue;
    }
    if (!header || line.rfind("logs: ", 0) == 0) continue;
    std::vector<std::string> columns;
    size_t at = 0;
    while (at < line.size()) {
      const size_t gap = line.find("  ", at);
      const std::string column = line.substr(at, gap == std::string::npos ? std::string::npos : gap - at);
      if (!column.empty()) columns.push_back(column);
      if (gap == std::string::npos) break;
      at = line.find_first_not_of(' ', gap);
      if (at == std::string::npos) break;
    }
    rows.push_back(columns);
  }
  return rows;
}

class GangScript : public testing::EndToEnd {
 protected:
  testing::TempDir logs;  // what the test keeps out of the working directory
};

TEST_F(GangScript, ProgramsEveryBoardAndReportsTheOneThatFailed) {
  // Two good boards of different chips and one whose erase fails.
  struct Entry {
    const testing::Chip* chip;
    std::vector<std::string> faults;
    std::unique_ptr<KvsimProcess> sim = std::make_unique<KvsimProcess>();
  };
  std::vector<Entry> boards;
  boards.push_back({&kKV40, {}});
  boards.push_back({&kKV41New, {}});
  boards.push_back({&kKV40, {"erase-fail=1"}});
  std::string list = "# port and chip\n\n";
  for (Entry& b : boards) {
    kvsim_harness::KvsimOptions o = kvsim_harness::BoardOptions(b.chip->name, b.chip->clock, b.chip->dialect);
    o.faults = b.faults;
    ASSERT_TRUE(b.sim->Start(o)) << b.sim->Error();
    list += b.sim->LinkPath() + " " + b.chip->name + "\n";
  }
  work.Write("ports.txt", list);
  const std::string image(16 * 512, '\x5A');
  work.Write("image.bin", image);

  const ProcessResult r =
      RunGang({"--serburn", serburn, "-f", "ports.txt", "--log-dir", "logs", "--", "/t", "/b", "image.bin"},
              work.path());
  EXPECT_EQ(r.exitCode, 5) << r.out;  // the highest class: the module's erase failed

  const auto rows = TableRows(r.out);
  ASSERT_EQ(rows.size(), boards.size()) << r.out;
  std::vector<std::string> logNames;
  for (size_t i = 0; i < boards.size(); ++i) {
    SCOPED_TRACE(r.out);
    const Entry& b = boards[i];
    ASSERT_EQ(rows[i].size(), 5u);
    EXPECT_EQ(rows[i][0], b.sim->LinkPath());
    EXPECT_EQ(rows[i][1], b.chip->name);
    EXPECT_GE(std::stod(rows[i][4]), 0.0);
    // The log: the port's path with '/' as '_', without the leading one.
    std::string logName = b.sim->LinkPath().substr(1) + ".log";
    for (char& c : logName) c = c == '/' ? '_' : c;
    logNames.push_back(logName);
    const std::string log = ReadFile(work.File("logs/" + logName));
    const std::string area = Area(*b.chip, *b.sim);
    if (b.faults.empty()) {
      EXPECT_EQ(rows[i][2], "Ok");
      EXPECT_EQ(rows[i][3], "0");
      EXPECT_EQ(area.substr(0, image.size()), image);
      EXPECT_NE(log.find("--- INFO  Program: "), std::string::npos) << log;
      EXPECT_EQ(log.substr(log.size() - 3), " Ok") << log;
    } else {
      EXPECT_EQ(rows[i][2], "failed: RAM-execute operations error: COMMAND fails");
      EXPECT_EQ(rows[i][3], "5 module");
      EXPECT_EQ(area.substr(0, image.size()), std::string(image.size(), '\xFF'));  // nothing programmed
      EXPECT_NE(log.find("*** ERROR RAM-execute operations error: COMMAND fails"), std::string::npos) << log;
    }
  }
  // One log per board and nothing else, in the directory asked for; nothing else beside it.
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(work.File("logs"))) {
    found.push_back(e.path().filename().string());
  }
  std::sort(found.begin(), found.end());
  std::sort(logNames.begin(), logNames.end());
  EXPECT_EQ(found, logNames);
  EXPECT_EQ(work.Count(), 3u);  // ports.txt, image.bin, logs
}

// Ports that cannot be opened: the port names become safe log names, every row fails with
// the port error's class, and the run fails with it.
TEST_F(GangScript, NetworkAndByIdPortNamesGetTheirOwnLogs) {
  const ProcessResult r = RunGang({"--serburn", serburn, "-p", "rfc2217://127.0.0.1:1", "-p",
                                   "/dev/serial/by-id/usb-FT232R_A1-if00-port0", "--", "/t", "/KV40K358", "/c"},
                                  work.path());
  EXPECT_EQ(r.exitCode, 2) << r.out;
  const auto rows = TableRows(r.out);
  ASSERT_EQ(rows.size(), 2u) << r.out;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 5u) << r.out;
    EXPECT_EQ(row[1], "KV40K358");
    EXPECT_EQ(row[3], "2 serial port");
    EXPECT_EQ(row[2].rfind("failed: COM-port error: ", 0), 0u) << r.out;
  }
  EXPECT_TRUE(std::filesystem::exists(work.File("gang-logs/rfc2217_127.0.0.1_1.log")));
  EXPECT_TRUE(std::filesystem::exists(work.File("gang-logs/dev_serial_by-id_usb-FT232R_A1-if00-port0.log")));
}

TEST_F(GangScript, UsageErrorsTouchNoBoard) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  };
  const std::string missing = work.File("no-serburn");
  const std::vector<Case> cases = {
      {{"--serburn", serburn, "--", "/t", "/c"}, 64, "no ports"},
      {{"--serburn", serburn, "-p", "/dev/null"}, 64, "no serburn switches"},
      {{"--serburn", serburn, "-p", "/x", "-p", "/x", "--", "/c"}, 64, "listed twice"},
      {{"--serburn", serburn, "-p", "/x", "--", "/L/dev/ttyUSB0", "/c"}, 64, "belongs in the port list"},
      {{"--serburn", serburn, "-p", "/x", "-j", "0", "--", "/c"}, 64, "--jobs needs a number"},
      {{"--serburn", serburn, "-f", work.File("absent.txt"), "--", "/c"}, 64, "cannot read the ports file"},
      {{"--serburn", serburn, "--frobnicate"}, 64, "unknown option"},
      {{"--serburn", missing, "-p", "/x", "--", "/c"}, 69, "not an executable program"},
  };
  for (const Case& c : cases) {
    const ProcessResult r = RunGang(c.args, work.path());
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_TRUE(TableRows(r.out).empty()) << r.out;
  }
  // A file name after /b is the file's, even when it looks like a port switch.
  const ProcessResult fileLikeASwitch =
      RunGang({"--serburn", serburn, "-p", "/x", "-l", "logs", "--", "/c", "/b", "/lib/none.bin"}, work.path());
  EXPECT_EQ(fileLikeASwitch.out.find("belongs in the port list"), std::string::npos) << fileLikeASwitch.out;
  EXPECT_EQ(TableRows(fileLikeASwitch.out).size(), 1u) << fileLikeASwitch.out;
  EXPECT_FALSE(std::filesystem::exists(work.File("gang-logs")));

  const ProcessResult help = RunGang({"--help"}, work.path());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("usage: scripts/gang.sh", 0), 0u) << help.out;
}

// serburn comes from --serburn, else $SERBURN, else PATH; a board whose port is missing
// shows that it was found and run (its row fails with the port's class).
TEST_F(GangScript, FindsSerburnThroughTheOptionTheVariableOrPath) {
  const std::string progDir = std::filesystem::path(serburn).parent_path().string();
  const std::string plainPath = "PATH=/usr/bin:/bin";
  // A PATH with GNU parallel and no serburn, also where the package installed one in /usr/bin.
  const std::string toolsDir = work.File("tools");
  std::filesystem::create_directories(toolsDir);
  std::filesystem::create_symlink("/usr/bin/parallel", toolsDir + "/parallel");
  struct Case {
    std::vector<std::string> env;
    std::vector<std::string> options;
    int exitCode;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{plainPath, "SERBURN=" + serburn}, {}, 2, "failed: COM-port error: "},
      {{"PATH=" + progDir + ":/usr/bin:/bin", "SERBURN="}, {}, 2, "failed: COM-port error: "},
      {{plainPath, "SERBURN=" + work.File("none")}, {"--serburn", serburn}, 2, "failed: COM-port error: "},
      {{"PATH=" + toolsDir, "SERBURN="}, {}, 69, "serburn not found on PATH"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-p", work.File("no-such-port"), "--", "/t", "/KV40K358", "/c"});
    const ProcessResult r = RunGang(args, work.path(), c.env);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

// Ctrl-C during a read of two boards: every run ends, no read-out or temporary file is left,
// every row says the run did not finish, and the status is 6.
TEST_F(GangScript, InterruptEndsEveryRunAndLeavesNoFile) {
  std::vector<std::unique_ptr<KvsimProcess>> sims;
  std::vector<std::string> args = {"exec /bin/bash \"$0\" \"$@\" 2>&1", GANG_SCRIPT, "--serburn", serburn};
  for (int i = 0; i < 2; ++i) {
    kvsim_harness::KvsimOptions o = kvsim_harness::BoardOptions(kKV41New.name, kKV41New.clock, kKV41New.dialect);
    o.pace = true;  // the read of the whole area takes most of a minute
    sims.push_back(std::make_unique<KvsimProcess>());
    ASSERT_TRUE(sims.back()->Start(o)) << sims.back()->Error();
    args.insert(args.end(), {"-p", sims.back()->LinkPath()});
  }
  args.insert(args.end(), {"-l", logs.path(), "--", "/t", "/KV41K725", "/o16", "/r", "/b", "out.bin"});
  args.insert(args.begin(), "-c");
  const pid_t gang = testing::StartProcess("/bin/bash", args, work.path(), logs.File("table.txt"));
  ASSERT_GT(gang, 0);
  // Both runs have created their read-outs (the temporary files are there), then Ctrl-C
  // reaches the whole process group, as on a terminal.
  size_t temporary = 0;
  for (int i = 0; i < 1000 && temporary < 2; ++i) {
    usleep(20000);
    temporary = work.Count();
  }
  EXPECT_EQ(temporary, 2u);
  ASSERT_EQ(kill(-gang, SIGINT), 0);
  EXPECT_EQ(testing::WaitExitCode(gang), 6);
  const std::string table = ReadFile(logs.File("table.txt"));
  const auto rows = TableRows(table);
  ASSERT_EQ(rows.size(), 2u) << table;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 5u) << table;
    EXPECT_EQ(row[2].rfind("failed: ", 0), 0u) << table;
    EXPECT_EQ(row[3], "6 no exit class") << table;
  }
  EXPECT_EQ(work.Count(), 0u);  // no out.bin, no temporary file
}

}  // namespace
}  // namespace serburn
