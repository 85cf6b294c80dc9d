// --byte-writes and --delivery-us: the host reads the same bytes when every reply byte is a
// write of its own, and when every byte is handed over at its own time.
#include <gtest/gtest.h>

#include "tests/sim/sim_test_util.h"

namespace kvsim_test {
namespace {

constexpr uint8_t kBlankCheck = 0x48;

// Everything the host reads after the start of the control program: a block written, read
// back and a blank check, on a board paced or not.
Bytes RepliesTheHostReads(bool pace, const std::vector<std::string>& delivery, const Bytes& block) {
  kvsim_harness::KvsimProcess board;
  kvsim_harness::KvsimOptions o = Os3f10();
  o.pace = pace;
  o.extraArgs = delivery;
  MiniHost host;
  EXPECT_TRUE(StartControlProgram(board, o, host));
  Bytes replies = host.WriteBlock(kOsBase, block);
  Bytes frame;
  const Bytes readStatus = host.ReadBlock(kOsBase, frame);
  replies.insert(replies.end(), readStatus.begin(), readStatus.end());
  replies.insert(replies.end(), frame.begin(), frame.end());
  const Bytes blank = host.Command(kBlankCheck, kOsBase);
  replies.insert(replies.end(), blank.begin(), blank.end());
  // The read frame carries the block that was written.
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + std::min<size_t>(frame.size(), block.size())), block);
  EXPECT_EQ(board.Stop(), 0);
  return replies;
}

TEST(KvsimByteWrites, HostReadsTheSameBytes) {
  const Bytes block = Pattern(512, 11);
  for (bool pace : {false, true}) {
    const Bytes together = RepliesTheHostReads(pace, {}, block);
    EXPECT_FALSE(together.empty()) << "pace " << pace;
    EXPECT_EQ(RepliesTheHostReads(pace, {"--byte-writes"}, block), together) << "pace " << pace;
    EXPECT_EQ(RepliesTheHostReads(pace, {"--byte-writes", "--delivery-us", "0"}, block), together) << "pace " << pace;
  }
}

}  // namespace
}  // namespace kvsim_test
