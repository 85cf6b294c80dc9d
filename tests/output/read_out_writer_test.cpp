/*
 * Checks flash::ReadOutWriter end to end: each case creates a writer for the S-record or Intel HEX
 * read-out format, feeds it address areas through WriteAreas, finishes it and compares the lines
 * it produced record by record. The fixture's ReadOut helper keeps the needed call order Create,
 * WriteAreas, Finish. Afterwards it insists on exactly one directory entry, CR LF line ends and
 * only record characters, so every format case also checks that no temporary file was left. The
 * other cases cover an unfinished writer that is abandoned or destroyed, Create calls that fail, a
 * write failure forced by a file-size limit, and the status texts.
 */
#include "flash/output/read_out_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/output/read_out_test_support.h"
#include "tests/platform/temp_dir.h"

namespace {

using flash::ReadOutFormat;
using flash::ReadOutStatus;
using read_out_test::Area;
using read_out_test::SplitCrLfLines;
using read_out_test::WriteAreas;

class ReadOutWriterTest : public testing::Test {
 protected:
  // Runs a whole read-out and returns the file's lines (CR LF checked).
  std::vector<std::string> ReadOut(const ReadOutFormat& format, const std::vector<Area>& areas) {
    // The writer is local, so it is destroyed before the lines are returned; EXPECT rather than
    // ASSERT lets a failing step still hand back whatever lines the file holds.
    flash::ReadOutWriter writer(format);
    EXPECT_EQ(writer.Create(dir_.File("out.hex")), ReadOutStatus::kOk);
    EXPECT_EQ(WriteAreas(writer, areas), ReadOutStatus::kOk);
    EXPECT_EQ(writer.Finish(), ReadOutStatus::kOk);
    // Finish must leave out.hex as the only entry; a temporary name beside it would raise the
    // count to 2.
    EXPECT_EQ(dir_.EntryCount(), 1u) << "temporary file left behind";
    bool allCrLf = false;
    std::vector<std::string> lines = SplitCrLfLines(dir_.Read("out.hex"), &allCrLf);
    EXPECT_TRUE(allCrLf);
    for (const std::string& line : lines) {
      // Only the two record marks and upper-case hex digits are allowed, so a lower-case digit or
      // a stray blank in any record fails with that line shown.
      EXPECT_EQ(line.find_first_not_of("S:0123456789ABCDEF"), std::string::npos) << line;
    }
    return lines;
  }

  static std::vector<std::string> Matching(const std::vector<std::string>& lines,
                                           const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& l : lines) {
      // rfind at position 0 can only match at the start of the line, which makes this a prefix
      // test.
      if (l.rfind(prefix, 0) == 0) found.push_back(l);
    }
    return found;
  }

  testing_support::TempDir dir_;
};

TEST_F(ReadOutWriterTest, SFormatOfOneHighArea) {
  const auto lines = ReadOut(flash::kSFormatReadOut, {{0xFF0000, 0xFFFFFF}});
  // The area holds 0x10000 bytes; at 16 data bytes per record that gives 4096 data records, plus
  // one S0 header and one S8 end record.
  ASSERT_EQ(lines.size(), 4096u + 2);
  EXPECT_EQ(lines.front(), "S00700004B565432D1");
  EXPECT_EQ(lines.back(), "S804000000FB");
  // Length 0x14 is 20 bytes: 3 of address, 16 of data and 1 of checksum, so the first data record
  // starts at 0xFF0000 and is full.
  EXPECT_EQ(lines[1].substr(0, 10), "S214FF0000");
  // Index 4096 is the last data record, at 0xFFFFF0, the last 16-byte step below 0x1000000.
  EXPECT_EQ(lines[4096].substr(0, 10), "S214FFFFF0");
  EXPECT_EQ(Matching(lines, "S0").size(), 1u);
  EXPECT_EQ(Matching(lines, "S8").size(), 1u);
}

TEST_F(ReadOutWriterTest, IntelOfTwoPagesStartsEachPageWithItsBase) {
  const auto lines = ReadOut(flash::kIntelHexReadOut, {{0xFE0000, 0xFFFFFF}});
  // Two 64 KiB pages give 2 × 4096 data records, one type-04 base record for each page, and the
  // closing type-01 record.
  ASSERT_EQ(lines.size(), 8192u + 3);
  // A type-04 record sets the upper 16 address bits, here 0x00FE, so the 16-bit offsets that
  // follow count from 0xFE0000.
  EXPECT_EQ(lines.front(), ":0200000400FEFC");
  // Index 4097 comes after the base record at index 0 and the first page's 4096 data records; page
  // 0x00FF then starts again at offset 0x0000.
  EXPECT_EQ(lines[4097], ":0200000400FFFB");
  EXPECT_EQ(lines[4098].substr(0, 9), ":10000000");
  EXPECT_EQ(lines.back(), ":00000001FF");
  EXPECT_TRUE(Matching(lines, "S").empty());
}

TEST_F(ReadOutWriterTest, ShortLastRecordOfAnArea) {
  const std::vector<Area> area{{0xFF0000, 0xFF1007}};
  const auto s = ReadOut(flash::kSFormatReadOut, area);
  // 0xFF1000 to 0xFF1007 is 8 bytes, so the last S2 record has length 0x0C (3 + 8 + 1) instead of
  // 0x14; size minus 2 skips the S8 record.
  EXPECT_EQ(s[s.size() - 2].substr(0, 10), "S20CFF1000");
  const auto i = ReadOut(flash::kIntelHexReadOut, area);
  // In Intel HEX the same 8 bytes give count 0x08 at offset 0x1000, the line just before the
  // end-of-file record.
  EXPECT_EQ(i[i.size() - 2].substr(0, 9), ":08100000");
}

TEST_F(ReadOutWriterTest, EveryAreaGetsItsOwnBaseRecord) {
  // Two areas in one 64 KiB page, the second starting on a page boundary: one type-04 each.
  const auto lines = ReadOut(flash::kIntelHexReadOut,
                             {{0x010000, 0x0101FF}, {0x010400, 0x0105FF}, {0x020000, 0x0201FF}});
  // The first two areas both lie in page 0x0001 and still get a base record each; the third, in
  // page 0x0002, gets its own.
  EXPECT_EQ(Matching(lines, ":02000004"),
            (std::vector<std::string>{":020000040001F9", ":020000040001F9", ":020000040002F8"}));
  EXPECT_EQ(lines[1].substr(0, 9), ":10000000");
  // Index 34 comes after the first base record, the first area's 512 bytes as 32 records, and the
  // second base record; offset 0x0400 is the second area's start within its page.
  EXPECT_EQ(lines[34].substr(0, 9), ":10040000");
}

TEST_F(ReadOutWriterTest, UnalignedAreaNeverWrapsAnIntelOffset) {
  // Records are cut 16 bytes apart from 0xFFF8, so one would run from 0xFFF8 to 0x10007.
  const auto lines = ReadOut(flash::kIntelHexReadOut, {{0x00FFE8, 0x010027}});
  // Traced: 0xFFE8 gets a full record, 0xFFF8 to 0xFFFF is cut to 8 bytes at the page end, a new
  // base record follows, and 0x10000 to 0x10007 finishes that 16-byte step before full records at
  // 0x0008 and 0x0018; 16 + 8 + 8 + 16 + 16 = 64 bytes, the length of the area.
  const std::vector<std::string> expectedStarts{":020000040000FA", ":10FFE800",  ":08FFF800",
                                                ":020000040001F9", ":08000000",  ":10000800",
                                                ":10001800",       ":00000001FF"};
  ASSERT_EQ(lines.size(), expectedStarts.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].substr(0, expectedStarts[i].size()), expectedStarts[i]) << i;
  }
  // S-format records keep the 16-byte grid.
  const auto s = ReadOut(flash::kSFormatReadOut, {{0x00FFE8, 0x010027}});
  // S2 addresses have 24 bits, so no page cuts the record at 0xFFF8; it is s[2], after the header
  // and the record at 0xFFE8, and it carries 16 bytes across 0x10000.
  EXPECT_EQ(s[2].substr(0, 10), "S21400FFF8");
}

TEST_F(ReadOutWriterTest, BytesBeyondTheAreaAreLeftOut) {
  // A one-byte area gives three lines: the header, one data record and the end record.
  const auto lines = ReadOut(flash::kSFormatReadOut, {{0x1000, 0x1000}});
  ASSERT_EQ(lines.size(), 3u);
  // Length 0x05 is 3 address bytes, 1 data byte and the checksum.
  EXPECT_EQ(lines[1].substr(0, 10), "S205001000");
}

TEST_F(ReadOutWriterTest, CancelLeavesNoFileAndKeepsAnExistingOne) {
  // Both formats run in turn; the inner blocks make each writer's destructor run before the
  // directory is checked.
  for (const ReadOutFormat* format : {&flash::kSFormatReadOut, &flash::kIntelHexReadOut}) {
    {
      flash::ReadOutWriter writer(*format);
      ASSERT_EQ(writer.Create(dir_.File("new.hex")), ReadOutStatus::kOk);
      EXPECT_EQ(WriteAreas(writer, {{0x0, 0xFFFF}}, 5), ReadOutStatus::kOk);
      // WriteAreas returned kOk, but without Finish the writer still holds its unfinished output.
      EXPECT_TRUE(writer.IsOpen());
      writer.Abandon();
      EXPECT_FALSE(writer.IsOpen());
    }
    // With no earlier file at that name, abandoning must leave the directory empty.
    EXPECT_EQ(dir_.EntryCount(), 0u);

    // Second half: a target that already exists must keep its contents when the writer goes
    // without Finish.
    dir_.Write("old.hex", "previous contents\r\n");
    {
      flash::ReadOutWriter writer(*format);
      ASSERT_EQ(writer.Create(dir_.File("old.hex")), ReadOutStatus::kOk);
      EXPECT_EQ(WriteAreas(writer, {{0x0, 0xFFFF}}, 5), ReadOutStatus::kOk);
      // Destroyed without Finish: the read-out failed.
    }
    EXPECT_EQ(dir_.Read("old.hex"), "previous contents\r\n");
    EXPECT_EQ(dir_.EntryCount(), 1u);
    // Removing old.hex lets the next format start from an empty directory, which both EntryCount
    // checks rely on.
    std::filesystem::remove(dir_.File("old.hex"));
  }
}

TEST_F(ReadOutWriterTest, FinishReplacesAnExistingFile) {
  dir_.Write("out.hex", "previous contents\r\n");
  // ReadOut's single-entry check shows that the old contents were replaced, not kept beside the
  // new file, and the first line is the base record for page 0.
  const auto lines = ReadOut(flash::kIntelHexReadOut, {{0x0, 0x1FF}});
  EXPECT_EQ(lines.front(), ":020000040000FA");
}

TEST_F(ReadOutWriterTest, CreateFailsWhereNoFileCanBe) {
  flash::ReadOutWriter writer(flash::kSFormatReadOut);
  // The three paths are a missing parent directory, the directory itself and a name ending in a
  // slash; none can be opened as a file.
  EXPECT_EQ(writer.Create(dir_.File("missing/out.mhx")), ReadOutStatus::kOpenFailed);
  EXPECT_EQ(writer.Create(dir_.path()), ReadOutStatus::kOpenFailed);
  EXPECT_EQ(writer.Create(dir_.path() + "/"), ReadOutStatus::kOpenFailed);
  EXPECT_FALSE(writer.IsOpen());
  // With no file open, the later calls report kWriteFailed and create nothing.
  EXPECT_EQ(writer.WriteHeader(), ReadOutStatus::kWriteFailed);
  EXPECT_EQ(writer.Finish(), ReadOutStatus::kWriteFailed);
  EXPECT_EQ(dir_.EntryCount(), 0u);
}

// Writes a read-out under a file-size limit that makes the writes fail; returns 0 when the
// writer reported kWriteFailed and left nothing behind.
int WriteUnderSizeLimit(const testing_support::TempDir& dir) {
  // With SIGXFSZ ignored, a write beyond RLIMIT_FSIZE fails with an error instead of ending the
  // process, so the writer sees the failure.
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  // 4096 bytes is far less than the S-format text for the 64 KiB area below, so some write is sure
  // to fail.
  limit.rlim_cur = limit.rlim_max = 4096;
  setrlimit(RLIMIT_FSIZE, &limit);
  flash::ReadOutWriter writer(flash::kSFormatReadOut);
  // The exit codes 2, 3 and 4 tell the parent which check failed.
  if (writer.Create(dir.File("big.hex")) != ReadOutStatus::kOk) return 2;
  if (WriteAreas(writer, std::vector<Area>(1, Area{0x0, 0xFFFF})) != ReadOutStatus::kWriteFailed)
    return 3;
  if (writer.IsOpen() || dir.EntryCount() != 0) return 4;
  return 0;
}

// A write that fails stops the read-out with kWriteFailed and removes the temporary file.
TEST_F(ReadOutWriterTest, WriteFailureDeletesThePartialFile) {
  // EXPECT_EXIT runs this in a child, so the size limit and the ignored signal never reach the
  // test process; _Exit hands the helper's result straight out as the exit code.
  EXPECT_EXIT(std::_Exit(WriteUnderSizeLimit(dir_)), testing::ExitedWithCode(0), "");
  // The parent checks the shared directory again after the child has ended.
  EXPECT_EQ(dir_.EntryCount(), 0u);
}

TEST_F(ReadOutWriterTest, StatusTexts) {
  EXPECT_STREQ(flash::ReadOutStatusText(ReadOutStatus::kOpenFailed), "ERROR : OPEN FILE ERROR");
  EXPECT_STREQ(flash::ReadOutStatusText(ReadOutStatus::kDiskFull), "ERROR : DISK FULL ERROR");
  EXPECT_STREQ(flash::ReadOutStatusText(ReadOutStatus::kWriteFailed), "ERROR : WRITE FILE ERROR");
  EXPECT_STREQ(flash::kReadOutCaption, "Flash Memory Writer");
}

}  // namespace
