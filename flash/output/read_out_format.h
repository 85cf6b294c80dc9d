// The read-out formats of Copy, one small type each: how the format is offered to the user
// (the Save As filter, the extension given to a name typed without one, the Copy button's
// caption) and the records it writes around the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace flash {

enum class ReadOutStatus {
  kOk,
  kOpenFailed,   // the file cannot be created
  kDiskFull,     // a write failed because the disk is full
  kWriteFailed,  // any other write failure
};

// Takes one formatted record line (LF-terminated, length with the LF).
using RecordLineSink = std::function<ReadOutStatus(const char* line, size_t length)>;

// The records of one read-out file in one format. One object per file: a format may keep
// state between records (Intel-Hex knows whether the area has had data yet).
class ReadOutRecords {
 public:
  virtual ~ReadOutRecords() = default;
  virtual ReadOutStatus Header(const RecordLineSink& out) = 0;
  virtual ReadOutStatus BeginArea(const RecordLineSink& out, uint32_t start) = 0;
  // data: at most 16 bytes that lie inside the area, from address on.
  virtual ReadOutStatus Data(const RecordLineSink& out, std::span<const uint8_t> data, uint32_t address) = 0;
  virtual ReadOutStatus End(const RecordLineSink& out) = 0;
};

struct ReadOutFormat {
  // Windows-style filter list for the Save As choice.
  const char* filter;
  // Given (with a dot) to a name typed without an extension.
  const char* defaultExtension;
  // The Copy button's caption while this format is chosen.
  const char* copyCaption;
  std::unique_ptr<ReadOutRecords> (*makeRecords)();
};

// S-format: an S0 header, S2 data records, an S8 end record.
extern const ReadOutFormat kSFormatReadOut;
// Intel-Hex: a type-04 record per area (and at each 64 KiB boundary), data records, the
// end-of-file record.
extern const ReadOutFormat kIntelHexReadOut;

}  // namespace flash
