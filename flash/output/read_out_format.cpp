/*
 * Implements the two record formats of a read-out file and the ReadOutFormat constants that offer
 * them. Each format turns four calls (header, area start, data chunk, end) into record lines and
 * hands every line to a RecordLineSink. The sink's status is returned at once, so the first
 * failure stops the file. S-format ignores areas and writes an S0 header, S2 data records and an
 * S8 end record. Intel-Hex writes a type-04 record per area and at each 64 KiB crossing, then data
 * records and a fixed end-of-file text.
 */
#include "flash/output/read_out_format.h"

#include <algorithm>

#include "flash/output/record_format.h"

namespace flash {
namespace {

// The 4-byte tag carried by the S0 header line.
constexpr uint8_t kWriterTag[4] = {'K', 'V', 'T', '2'};
// This is the span covered by one type-04 record; Intel data records carry only the low 16 bits of
// the address.
constexpr uint64_t kPageBytes = 0x10000;

class SFormatRecords final : public ReadOutRecords {
 public:
  ReadOutStatus Header(const RecordLineSink& out) override {
    char line[kRecordLineBufferSize];
    return out(line, FormatSRecord(line, kWriterTag, 0, kSRecordHeader));
  }
  ReadOutStatus BeginArea(const RecordLineSink&, uint32_t) override { return ReadOutStatus::kOk; }
  ReadOutStatus Data(const RecordLineSink& out, std::span<const uint8_t> data, uint32_t address) override {
    char line[kRecordLineBufferSize];
    return out(line, FormatSRecord(line, data, address, kSRecordData24));
  }
  ReadOutStatus End(const RecordLineSink& out) override {
    char line[kRecordLineBufferSize];
    return out(line, FormatSRecord(line, {}, 0, kSRecordEnd24));
  }
};

class IntelHexRecords final : public ReadOutRecords {
 public:
  ReadOutStatus Header(const RecordLineSink&) override { return ReadOutStatus::kOk; }
  ReadOutStatus BeginArea(const RecordLineSink& out, uint32_t start) override {
    // This is reset so that data at the area's start does not repeat the type-04 record just
    // written here.
    areaHasData_ = false;
    char line[kRecordLineBufferSize];
    return out(line, FormatIntelLinearAddressRecord(line, start));
  }
  ReadOutStatus Data(const RecordLineSink& out, std::span<const uint8_t> data, uint32_t address) override {
    char line[kRecordLineBufferSize];
    uint64_t current = address;
    while (!data.empty()) {
      // A type-04 record goes out only when data is already in the area. For example, after data
      // ends at 0x2FFFF, the next chunk at 0x30000 first gets a record for upper address 0x0003.
      if ((current & 0xFFFF) == 0 && areaHasData_) {
        const ReadOutStatus status =
            out(line, FormatIntelLinearAddressRecord(line, static_cast<uint32_t>(current)));
        if (status != ReadOutStatus::kOk) return status;
      }
      // A record ends at the next 64 KiB boundary, so its 16-bit offset never wraps.
      const uint64_t room = kPageBytes - (current & 0xFFFF);
      // Take current 0x2FFF8 with 16 bytes: room is 8, so 8 bytes are written, then a type-04
      // record, then the other 8 at 0x30000.
      const size_t n = static_cast<size_t>(std::min<uint64_t>(room, data.size()));
      const ReadOutStatus status =
          out(line, FormatIntelDataRecord(line, data.first(n), static_cast<uint32_t>(current)));
      if (status != ReadOutStatus::kOk) return status;
      areaHasData_ = true;
      data = data.subspan(n);
      current += n;
    }
    return ReadOutStatus::kOk;
  }
  ReadOutStatus End(const RecordLineSink& out) override {
    char line[kRecordLineBufferSize];
    size_t length = 0;
    // This copies the fixed end-of-file text without its terminating NUL; length counts only its
    // characters.
    for (const char* p = kIntelEndOfFileRecord; *p != '\0'; ++p) line[length++] = *p;
    return out(line, length);
  }

 private:
  bool areaHasData_ = false;
};

}  // namespace

// Each makeRecords call returns a new object, so per-file state such as areaHasData_ starts fresh.
// The filter lists description and pattern pairs separated by '|', ending with "||".
const ReadOutFormat kSFormatReadOut{
    "S format files (*.mhx;*.cnv;*.ahx)|*.mhx;*.cnv;*.ahx|all files (*.*)|*.*||", "mhx", "&Copy",
    [] { return std::unique_ptr<ReadOutRecords>(std::make_unique<SFormatRecords>()); }};

const ReadOutFormat kIntelHexReadOut{
    "Intel Hex files (*.hex)|*.hex|all files (*.*)|*.*||", "hex", "&Copy_i",
    [] { return std::unique_ptr<ReadOutRecords>(std::make_unique<IntelHexRecords>()); }};

}  // namespace flash
