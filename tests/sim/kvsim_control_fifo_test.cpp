// The control FIFO: commands a line each, however the writes split them.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim/control_fifo.h"
#include "tests/sim/temp_dir.h"

namespace kvsim {
namespace {

// True only when a single write call takes the whole text; a partial write counts as failure.
bool WriteText(int fd, const std::string& text) {
  return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

TEST(KvsimControlFifo, CompleteLinesWithoutTheirEnds) {
  kvsim_test::TempDir dir;
  const std::string path = dir.File("control");
  {
    ControlFifo fifo;
    ASSERT_EQ(fifo.Create(path), "");
    ASSERT_GE(fifo.Fd(), 0);
    const int writer = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // Only the completed line comes back, with its "\r\n" removed; "nor" is held until its line
    // ends.
    ASSERT_TRUE(WriteText(writer, "boot\r\nnor"));
    EXPECT_EQ(fifo.ReadLines(), std::vector<std::string>{"boot"});
    ASSERT_TRUE(WriteText(writer, "mal  \n\nquit\n"));
    // The held "nor" joins "mal" to make "normal", trailing spaces are dropped, and an empty line
    // is returned as "".
    EXPECT_EQ(fifo.ReadLines(), (std::vector<std::string>{"normal", "", "quit"}));
    EXPECT_TRUE(fifo.ReadLines().empty());
    close(writer);
  }
  // The FIFO object's scope has ended, so its path must already be gone.
  EXPECT_FALSE(std::filesystem::exists(path));  // removed with the FIFO
}

// A failed Create returns a non-empty message and leaves Fd at -1.
TEST(KvsimControlFifo, RefusedWhereNoFifoCanBeMade) {
  ControlFifo fifo;
  EXPECT_NE(fifo.Create("/nonexistent-directory/control"), "");
  EXPECT_EQ(fifo.Fd(), -1);
}

}  // namespace
}  // namespace kvsim
