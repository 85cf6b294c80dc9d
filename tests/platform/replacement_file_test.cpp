/*
 * Checks platform::ReplacementFile, which writes new contents under a temporary name beside a
 * target path and moves them onto that path only at Commit. Create opens the temporary, Write
 * appends to it, and Commit or Abandon ends the cycle; either way the object is closed afterwards
 * and can Create again, and its destructor discards a temporary that was never committed. The
 * cases check that the target keeps its old bytes until Commit, that symbolic links and permission
 * bits survive, that failures report an errno value through Error and leave no temporary, and that
 * a signal or an ended writer leaves no temporary for long.
 */
#include "platform/replacement_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/platform/temp_dir.h"

namespace {

using platform::ReplacementFile;
using testing_support::TempDir;

bool WriteText(ReplacementFile& file, const std::string& text) {
  return file.Write(text.data(), text.size());
}

TEST(ReplacementFile, CommitMovesTheNewFileIntoPlace) {
  TempDir dir;
  dir.Write("a.txt", "old");
  ReplacementFile file;
  ASSERT_TRUE(file.Create(dir.File("a.txt")));
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(file.TargetPath(), dir.File("a.txt"));
  // The temporary is a hidden name (leading dot) in the target's own directory.
  EXPECT_EQ(file.TemporaryPath().rfind(dir.path() + "/.", 0), 0u) << "beside the target";
  ASSERT_TRUE(WriteText(file, "new "));
  ASSERT_TRUE(WriteText(file, "contents"));
  EXPECT_EQ(dir.Read("a.txt"), "old") << "the chosen name is untouched until Commit";
  // Two entries while writing: the old target and the temporary.
  EXPECT_EQ(dir.EntryCount(), 2u);
  ASSERT_TRUE(file.Commit());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(dir.Read("a.txt"), "new contents");
  EXPECT_EQ(dir.EntryCount(), 1u);
  // After a Commit the object is closed, so a second Commit and any Write fail.
  EXPECT_FALSE(file.Commit()) << "nothing left to commit";
  EXPECT_FALSE(WriteText(file, "x"));
}

TEST(ReplacementFile, AbandonAndDestructorKeepTheOldFile) {
  TempDir dir;
  dir.Write("a.txt", "old");
  {
    ReplacementFile file;
    ASSERT_TRUE(file.Create(dir.File("a.txt")));
    ASSERT_TRUE(WriteText(file, "partial"));
    file.Abandon();
    EXPECT_FALSE(file.IsOpen());
    // Abandon removes the temporary at once, leaving only a.txt.
    EXPECT_EQ(dir.EntryCount(), 1u);
    // The same object can Create again after Abandon; this time the destructor must remove the
    // temporary, and b.txt must never come into being.
    ASSERT_TRUE(file.Create(dir.File("b.txt")));
    ASSERT_TRUE(WriteText(file, "partial"));
  }
  EXPECT_EQ(dir.Read("a.txt"), "old");
  EXPECT_EQ(dir.EntryCount(), 1u) << "no temporary file and no b.txt left";
}

TEST(ReplacementFile, TwoFilesForOneTargetGetDistinctNames) {
  TempDir dir;
  ReplacementFile first;
  ReplacementFile second;
  ASSERT_TRUE(first.Create(dir.File("a.txt")));
  ASSERT_TRUE(second.Create(dir.File("a.txt")));
  // Two writers for one target never share a temporary; the later Commit decides the contents.
  EXPECT_NE(first.TemporaryPath(), second.TemporaryPath());
  ASSERT_TRUE(WriteText(first, "first"));
  ASSERT_TRUE(WriteText(second, "second"));
  ASSERT_TRUE(first.Commit());
  ASSERT_TRUE(second.Commit());
  EXPECT_EQ(dir.Read("a.txt"), "second");
  EXPECT_EQ(dir.EntryCount(), 1u);
}

TEST(ReplacementFile, ASymbolicLinkSurvivesAndItsTargetIsReplaced) {
  TempDir dir;
  dir.Write("real.txt", "old");
  ASSERT_EQ(symlink("real.txt", dir.File("link.txt").c_str()), 0);
  ReplacementFile file;
  ASSERT_TRUE(file.Create(dir.File("link.txt")));
  // TargetPath follows the link, so the commit replaces real.txt and the link stays.
  EXPECT_EQ(std::filesystem::path(file.TargetPath()).filename(), "real.txt");
  ASSERT_TRUE(WriteText(file, "new"));
  ASSERT_TRUE(file.Commit());
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.txt")));
  EXPECT_EQ(dir.Read("real.txt"), "new");
  EXPECT_EQ(dir.EntryCount(), 2u);
}

TEST(ReplacementFile, AReplacedFileKeepsItsPermissionBits) {
  TempDir dir;
  const std::string path = dir.Write("a.txt", "old");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ReplacementFile file;
  ASSERT_TRUE(file.Create(path));
  ASSERT_TRUE(file.Commit());
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mode 0640 is carried over even though nothing was written; the file is then empty.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Read("a.txt"), "");
}

TEST(ReplacementFile, CreateFailsWhereNoFileCanBe) {
  TempDir dir;
  ReplacementFile file;
  EXPECT_FALSE(file.Create(dir.File("missing/a.txt")));
  // Error holds the errno of the failed step, here ENOENT for the missing directory.
  EXPECT_EQ(file.Error(), ENOENT);
  EXPECT_FALSE(file.Create(dir.path() + "/"));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(dir.EntryCount(), 0u);
}

TEST(ReplacementFile, CommitOverADirectoryFailsAndCleansUp) {
  TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir.File("sub")));
  ReplacementFile file;
  // Create succeeds on a directory's path; only Commit fails, since a file cannot replace a
  // directory.
  ASSERT_TRUE(file.Create(dir.File("sub")));
  ASSERT_TRUE(WriteText(file, "x"));
  EXPECT_FALSE(file.Commit());
  EXPECT_NE(file.Error(), 0);
  EXPECT_FALSE(file.IsOpen());
  // The failed Commit still removes the temporary and closes the object; only sub remains.
  EXPECT_EQ(dir.EntryCount(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("sub")));
}

// An interrupt while the new file is being written (Ctrl-C, kill, a closed terminal) leaves
// the old file as it was and no temporary file; the process still ends by that signal.
class InterruptedReplacement : public ::testing::TestWithParam<int> {};

TEST_P(InterruptedReplacement, LeavesTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  dir.Write("a.txt", "old");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The work runs in a child so the raised signal ends that child, not the test process.
  if (child == 0) {
    ReplacementFile file;
    if (!file.Create(dir.File("a.txt")) || !WriteText(file, "half")) _exit(1);
    raise(GetParam());
    _exit(2);  // not reached: the signal ends the process
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WIFSIGNALED shows the child ended by the signal rather than by _exit.
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), GetParam());
  EXPECT_EQ(dir.Read("a.txt"), "old");
  EXPECT_EQ(dir.EntryCount(), 1u);
}

// Ctrl-C, kill and a closed terminal, as SIGINT, SIGTERM and SIGHUP.
INSTANTIATE_TEST_SUITE_P(Signals, InterruptedReplacement, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

}  // namespace

namespace {

// The pid of a process that has ended (a child reaped at once).
pid_t EndedPid() {
  // The child is reaped before its pid is returned, so that pid names no running process when the
  // test runs.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

TEST(ReplacementFile, TemporariesOfEndedWritersGoAtTheNextWriteOfTheirFile) {
  TempDir dir;
  dir.Write("a.txt", "old");
  const std::string ended = std::to_string(EndedPid());
  // The parent process (the one that started the test) is still running, so getppid gives a live
  // pid.
  const std::string running = std::to_string(getppid());
  const std::string self = std::to_string(getpid());
  struct Entry {
    std::string name;
    bool kept;
  };
  // Temporaries are named .<target>.<pid>-<number>.tmp; only those whose pid has ended and whose
  // number is digits, made for the target being written, are removed.
  const Entry entries[] = {
      {".a.txt." + ended + "-0.tmp", false},   // a killed writer's
      {".a.txt." + ended + "-12.tmp", false},
      {".a.txt." + running + "-0.tmp", true},  // another writer, still at work
      {".a.txt." + self + "-99.tmp", true},    // this process's own
      {".b.txt." + ended + "-0.tmp", true},    // another file's
      {"a.txt." + ended + "-0.tmp", true},     // not a name we make
      {".a.txt." + ended + "-x.tmp", true},
      {".a.txt." + ended + ".tmp", true},
  };
  for (const Entry& e : entries) dir.Write(e.name, "partial");

  ReplacementFile file;
  ASSERT_TRUE(file.Create(dir.File("a.txt")));
  ASSERT_TRUE(WriteText(file, "new"));
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(dir.Read("a.txt"), "new");
  // Each entry must exist exactly when marked kept: the two ended-writer names are gone, the rest
  // remain.
  for (const Entry& e : entries) EXPECT_EQ(std::filesystem::exists(dir.File(e.name)), e.kept) << e.name;
}

}  // namespace
