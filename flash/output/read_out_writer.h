// Writes a read-out file (S-format or Intel-Hex) as the flash blocks arrive from the target.
//
// How CopyFlashToFile uses it, one writer per read-out:
//   ReadOutWriter writer(format);   (kSFormatReadOut or kIntelHexReadOut)
//   Create(path)        -> kOpenFailed: show kOpenFileErrorText (owner: the main window), stop.
//   WriteHeader()       -> the S0 line of an S-format file (nothing for Intel-Hex).
//   for each flash area in list order:
//     BeginArea(start, end)                  (Intel-Hex: its type-04 record)
//     for each block read: WriteBlock(block address, the block's 512 bytes)
//                                            (bytes past the area's end are left out)
//   Finish()            -> on a completed read-out, after the "COPY" timing entry: the end
//                          record, then the file is moved into place under the chosen name.
// Any other status than kOk from WriteHeader, BeginArea, WriteBlock or Finish stops the
// read-out: show ReadOutStatusText(status) (owner: the progress window) and stop. A cancelled
// or failed read-out calls Abandon() (the destructor does so too): the temporary file is
// deleted and a file that had the chosen name before is left as it was. Everything is written
// to a temporary file beside the chosen one, so no partial file ever carries the chosen name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "flash/output/read_out_format.h"
#include "platform/replacement_file.h"

namespace flash {

// Message-box texts of the read-out's file failures, all with this caption.
inline constexpr const char* kReadOutCaption = "Flash Memory Writer";
inline constexpr const char* kOpenFileErrorText = "ERROR : OPEN FILE ERROR";
inline constexpr const char* kDiskFullErrorText = "ERROR : DISK FULL ERROR";
inline constexpr const char* kWriteFileErrorText = "ERROR : WRITE FILE ERROR";

// The text for a failed status ("" for kOk).
const char* ReadOutStatusText(ReadOutStatus status);

class ReadOutWriter {
 public:
  explicit ReadOutWriter(const ReadOutFormat& format)
      : records_(format.makeRecords()),
        lines_([this](const char* line, size_t length) { return WriteLine(line, length); }) {}
  ~ReadOutWriter() = default;
  ReadOutWriter(const ReadOutWriter&) = delete;
  ReadOutWriter& operator=(const ReadOutWriter&) = delete;

  // Creates the temporary file beside path. kOpenFailed when it cannot be created, or when
  // path names a directory or an existing file that may not be written.
  ReadOutStatus Create(const std::string& path);
  // S-format: the header line S00700004B565432D1. Intel-Hex: nothing.
  ReadOutStatus WriteHeader();
  // Starts the area start..end (inclusive); Intel-Hex writes the area's type-04 record.
  ReadOutStatus BeginArea(uint32_t start, uint32_t end);
  // Writes the bytes read at address, in records of 16 bytes from the area's start; bytes
  // beyond the area's end are ignored. Intel-Hex records never cross a 64 KiB boundary: one
  // that would is split there, with a type-04 record before its second part.
  ReadOutStatus WriteBlock(uint32_t address, std::span<const uint8_t> bytes);
  // Writes the end record, flushes the file to the disk and renames it to the chosen name.
  ReadOutStatus Finish();
  // Closes and deletes the temporary file; the chosen name is not touched.
  void Abandon();

  bool IsOpen() const { return file_.IsOpen(); }
  const std::string& TemporaryPath() const { return file_.TemporaryPath(); }

 private:
  ReadOutStatus WriteLine(const char* line, size_t length);
  // Hands the collected lines to the file.
  ReadOutStatus Flush();
  ReadOutStatus Fail(ReadOutStatus status);
  const RecordLineSink& Lines() const { return lines_; }

  std::unique_ptr<ReadOutRecords> records_;
  const RecordLineSink lines_;  // WriteLine, made once: the writer neither moves nor copies
  platform::ReplacementFile file_;
  // Lines collected for the file, written in pieces of about kFlushSize bytes rather than a
  // write per line.
  std::string pending_;
  uint64_t areaStart_ = 0;
  uint64_t areaLimit_ = 0;  // area end + 1
};

}  // namespace flash
