// Handing the board's bytes to the line: all at once, or each byte in a write of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/line_output.h"
#include "sim/options.h"

namespace kvsim {
namespace {

// A line that takes room bytes in all, then refuses (EAGAIN), and notes every write.
struct FakeLine {
  size_t room;
  std::vector<size_t> writeSizes;
  std::vector<uint8_t> taken;

  LineWrite Writer() {
    return [this](const uint8_t* data, size_t size) -> ssize_t {
      writeSizes.push_back(size);
      const size_t n = std::min(size, room);
      if (n == 0) return -1;
      taken.insert(taken.end(), data, data + n);
      room -= n;
      return static_cast<ssize_t>(n);
    };
  }
};

TEST(KvsimLineOutput, OneWriteOrOneWriteAByte) {
  const std::vector<uint8_t> bytes = {'0', '1', 0x12, 0x34, '1'};
  const struct {
    bool byteWrites;
    size_t room;
    std::vector<size_t> writeSizes;
  } cases[] = {
      {false, 100, {5}},
      {true, 100, {1, 1, 1, 1, 1}},
      {false, 2, {5}},
      {true, 2, {1, 1, 1}},  // the third is refused: the rest waits
  };
  for (const auto& c : cases) {
    FakeLine line{c.room, {}, {}};
    std::vector<uint8_t> outgoing = bytes;
    WriteOutgoing(outgoing, c.byteWrites, line.Writer());
    EXPECT_EQ(line.writeSizes, c.writeSizes) << c.byteWrites << " " << c.room;
    const size_t taken = std::min(c.room, bytes.size());
    EXPECT_EQ(line.taken, std::vector<uint8_t>(bytes.begin(), bytes.begin() + taken));
    EXPECT_EQ(outgoing, std::vector<uint8_t>(bytes.begin() + taken, bytes.end()));
  }
}

TEST(KvsimLineOutput, NothingWaitingWritesNothing) {
  for (bool byteWrites : {false, true}) {
    FakeLine line{100, {}, {}};
    std::vector<uint8_t> outgoing;
    WriteOutgoing(outgoing, byteWrites, line.Writer());
    EXPECT_TRUE(line.writeSizes.empty());
  }
}

TEST(KvsimOptions, ByteWritesIsOffUnlessAsked) {
  const std::vector<std::string> required = {"--link", "l", "--chipdef", "c", "--chip", "n", "--clock", "8",
                                             "--flash-image", "f"};
  Options plain;
  ASSERT_EQ(ParseOptions(required, plain), "");
  EXPECT_FALSE(plain.byteWrites);
  std::vector<std::string> args = required;
  args.push_back("--byte-writes");
  Options asked;
  ASSERT_EQ(ParseOptions(args, asked), "");
  EXPECT_TRUE(asked.byteWrites);
  EXPECT_NE(HelpText().find("--byte-writes"), std::string::npos);
}

}  // namespace
}  // namespace kvsim
