/*
 * Decodes Intel-Hex records and copies the data records into the image. DecodeIntelHexRecord
 * checks one line (its digits, byte count, checksum and the fixed lengths of the special types)
 * and gives back the record's offset, or for an extended address record the base it sets.
 * LoadIntelHex walks the lines, keeps that base from record to record, and places data at base
 * plus offset, counted from the first area's start. ReportIntelError turns a status into the
 * decoder's code and text for the view, and always returns false so that callers can return its
 * result.
 */
#include "flash/hexfile/intel_hex_decoder.h"

#include <algorithm>
#include <cstring>

#include "flash/hexfile/hex_digits.h"
#include "flash/hexfile/load_report.h"

namespace flash {
namespace {

// Count, two offset bytes, type, up to 255 data bytes and the checksum.
constexpr size_t kIntelRecordBufferSize = kIntelDataBufferSize + 5;

// 4 and 5 are the loader's own address codes. Every status not named here, kIntelUndecodable
// included, becomes code 2, "decode error".
bool ReportIntelError(HexLoadView* view, int code, size_t lineNumber) {
  switch (code) {
    case kIntelNotARecord:
      ReportLineError(view, kIntelHexDecoderCaption, HexLoadFailure::kFileError, 1, lineNumber,
                      "file error");
      break;
    case kIntelTypeLengthMismatch:
      ReportLineError(view, kIntelHexDecoderCaption, HexLoadFailure::kRecordError, 3, lineNumber,
                      "record error");
      break;
    case 4:
      ReportLineError(view, kIntelHexDecoderCaption, HexLoadFailure::kAddressBelow, 4, lineNumber,
                      "address error");
      break;
    case 5:
      ReportLineError(view, kIntelHexDecoderCaption, HexLoadFailure::kAddressAbove, 5, lineNumber,
                      "address error");
      break;
    default:
      ReportLineError(view, kIntelHexDecoderCaption, HexLoadFailure::kDecodeError, 2, lineNumber,
                      "decode error");
      break;
  }
  return false;
}

}  // namespace

int DecodeIntelHexRecord(std::string_view line, std::span<uint8_t, kIntelDataBufferSize> data,
                         uint32_t& address, int& length, uint8_t& type) {
  if (line.empty() || line[0] != ':') return kIntelNotARecord;
  const char* digits = line.data() + 1;
  const size_t digitCount = line.size() - 1;

  // Every character after ':' must be an upper-case hexadecimal digit; pairs are converted
  // up to 260 bytes, and digits beyond that (or one left over) are only checked. The data
  // bytes go straight into data: the count, offset and type before them into head, and the
  // 256th byte after the head (only ever the checksum of a 255-byte record) into last.
  const size_t pairs = std::min(digitCount / 2, kIntelRecordBufferSize);
  uint8_t head[4] = {};
  uint8_t last = 0;
  uint8_t sum = 0;
  // For a 16-byte record (21 pairs), 4 pairs go to head and 17 to data, the checksum landing at
  // data[16], and none go to last. Only a 255-byte record (260 pairs) leaves one pair for last.
  const size_t headPairs = std::min<size_t>(pairs, sizeof head);
  const size_t dataPairs = std::min(pairs - headPairs, kIntelDataBufferSize);
  bool digitsOk = DecodeHexPairs(digits, headPairs, head, sum);
  digitsOk = DecodeHexPairs(digits + 2 * headPairs, dataPairs, data.data(), sum) && digitsOk;
  digitsOk = DecodeHexPairs(digits + 2 * (headPairs + dataPairs), pairs - headPairs - dataPairs, &last, sum) &&
             digitsOk;
  uint8_t bad = 0;
  // A digit's value is below 16, while a non-digit gives 0xFF. OR-ing the values and testing 0xF0
  // therefore finds any bad character among the unconverted ones.
  for (size_t i = 2 * pairs; i < digitCount; ++i) bad |= HexDigitValue(digits[i]);
  // pairs == 0 covers a line that is just ":" or has only one digit after it.
  if (!digitsOk || (bad & 0xF0) != 0 || pairs == 0) return kIntelUndecodable;

  length = head[0];
  const size_t dataLength = head[0];
  // The byte count must account for exactly count, offset, type, data and checksum. For example,
  // count 0x10 needs 21 pairs.
  if (pairs != dataLength + 5) return kIntelUndecodable;
  address = static_cast<uint32_t>(head[1]) << 8 | head[2];
  type = head[3];
  // The bytes, checksum included, must add to 0 modulo 256. For example, 02 00 00 04 00 01 F9
  // gives 7 + 0xF9 = 0x100.
  if (sum != 0) return kIntelUndecodable;

  switch (type) {
    case kIntelEndOfFile:
      if (dataLength != 0) return kIntelTypeLengthMismatch;
      break;
    case kIntelExtendedSegmentAddress:
    case kIntelExtendedLinearAddress:
      if (dataLength != 2) return kIntelTypeLengthMismatch;
      break;
    case kIntelStartSegmentAddress:
    case kIntelStartLinearAddress:
      if (dataLength != 4) return kIntelTypeLengthMismatch;
      break;
    default: break;
  }
  if (type == kIntelExtendedSegmentAddress || type == kIntelExtendedLinearAddress) {
    const uint32_t value = static_cast<uint32_t>(data[0]) << 8 | data[1];
    // Type 02 with data 12 34 gives base 0x1234 * 16 = 0x12340. Type 04 with data 00 08 gives
    // 0x0008 * 65536 = 0x80000.
    address = type == kIntelExtendedSegmentAddress ? value * 16 : value * 65536;
  }
  return kIntelRecordValid;
}

bool LoadIntelHex(platform::TextLineReader& file, FlashImage& image, FlashAreaSpan areas,
                  HexLoadView* view) {
  const AreaFit fit = CheckAreasFitImage(areas);
  if (fit != AreaFit::kFits) {
    ReportLoadError(view, HexLoadFailure::kAreasDoNotFit, AreaFitText(fit));
    return false;
  }
  const int64_t first = areas.front().start;
  const int64_t last = areas.back().end;
  uint8_t data[kIntelDataBufferSize];
  // The base starts at 0 and holds until the next extended address record replaces it.
  uint32_t base = 0;

  file.Rewind();
  std::string_view line;
  while (file.NextLine(line)) {
    if (line.empty()) continue;
    uint32_t offset = 0;
    int length = 0;
    uint8_t type = 0;
    const int status = DecodeIntelHexRecord(line, data, offset, length, type);
    if (status != kIntelRecordValid) return ReportIntelError(view, status, file.LineNumber());
    switch (type) {
      // An end-of-file record ends the load at once, and any lines after it are not read. A file
      // without one also succeeds once its lines run out.
      case kIntelEndOfFile: return true;
      case kIntelStartSegmentAddress:
      case kIntelStartLinearAddress: continue;
      case kIntelExtendedSegmentAddress:
      case kIntelExtendedLinearAddress: base = offset; continue;
      case kIntelData: break;
      // A type with no case here counts as undecodable and gets code 2.
      default: return ReportIntelError(view, kIntelUndecodable, file.LineNumber());
    }
    // 64-bit arithmetic: a record near the top of the 32-bit space must not wrap around.
    const int64_t address = static_cast<int64_t>(base) + offset;
    // For example, with areas starting at 0x8000, a data record at 0x7FF0 fails here with code 4.
    if (address < first) return ReportIntelError(view, 4, file.LineNumber());
    // The record's last byte must not pass the last area's end. With last 0xFFFF, a record at
    // 0x10000 gives code 5.
    if (address + length - 1 > last) return ReportIntelError(view, 5, file.LineNumber());
    // The image starts at the first area's start, so the record lands at address minus first.
    // Every check above has already been passed.
    std::memcpy(image.Data() + (address - first), data, static_cast<size_t>(length));
  }
  return true;
}

}  // namespace flash
