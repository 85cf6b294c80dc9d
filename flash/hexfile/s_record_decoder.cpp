/*
 * Decodes S-records of types S1 to S3 and copies their data into the image. Lines of types S0, S5
 * and S7 to S9 are skipped, and any other type fails. DecodeSRecord checks one line and returns
 * the number of data bytes, where 0 means any failure, together with the address and where the
 * data starts in the buffer. LoadSRecords walks the lines, reports problems as codes 1 to 5 for
 * the view, and copies the data to the address minus the first area's start. The whole file is
 * read, since no record type ends it early.
 */
#include "flash/hexfile/s_record_decoder.h"

#include <algorithm>
#include <cstring>

#include "flash/hexfile/hex_digits.h"
#include "flash/hexfile/load_report.h"

namespace flash {

int DecodeSRecord(std::string_view line, std::span<uint8_t, kSRecordBufferSize> buffer,
                  uint32_t& address, int& dataOffset) {
  // The type digit sets the address width as type + 1 bytes: two for S1, three for S2 and four for
  // S3.
  if (line.size() < 2 || line[1] < '1' || line[1] > '3') return 0;
  const int type = line[1] - '0';
  const char* digits = line.data() + 2;
  const size_t digitCount = line.size() - 2;

  // Every character after the type must be an upper-case hexadecimal digit; pairs are
  // converted up to 256 bytes, and digits beyond that (or one left over) are only checked.
  const size_t pairs = std::min(digitCount / 2, kSRecordBufferSize);
  uint8_t sum = 0;
  const bool digitsOk = DecodeHexPairs(digits, pairs, buffer.data(), sum);
  uint8_t bad = 0;
  for (size_t i = 2 * pairs; i < digitCount; ++i) bad |= HexDigitValue(digits[i]);
  // A bad character among the leftover digits fails the line too, since any non-digit gives 0xFF.
  if (!digitsOk || (bad & 0xF0) != 0 || pairs == 0) return 0;

  const size_t count = buffer[0];
  // The count byte covers the address, data and checksum, which is every pair after the count
  // itself.
  if (count != pairs - 1) return 0;
  // This requires the address, the checksum and at least one data byte. For S1 that is 2 + 1 + 1 =
  // 4 = type + 3, so a record with no data is rejected.
  if (count < static_cast<size_t>(type) + 3) return 0;
  // All bytes, count and checksum included, must add to 0xFF modulo 256. For example, S1 04 0000
  // 01 FA gives 4 + 1 + 0xFA = 0xFF.
  if (sum != 0xFF) return 0;

  const int addressBytes = type + 1;
  uint32_t value = 0;
  for (int i = 1; i <= addressBytes; ++i) value = (value << 8) | buffer[static_cast<size_t>(i)];
  address = value;
  dataOffset = addressBytes + 1;
  // For example, an S1 line with count 0x13 gives 19 - 2 - 1 = 16 data bytes, which start at
  // buffer[3].
  return static_cast<int>(count) - addressBytes - 1;
}

bool LoadSRecords(platform::TextLineReader& file, FlashImage& image, FlashAreaSpan areas,
                  HexLoadView* view) {
  const AreaFit fit = CheckAreasFitImage(areas);
  if (fit != AreaFit::kFits) {
    ReportLoadError(view, HexLoadFailure::kAreasDoNotFit, AreaFitText(fit));
    return false;
  }
  const uint64_t first = areas.front().start;
  const uint64_t last = areas.back().end;
  uint8_t buffer[kSRecordBufferSize];

  file.Rewind();
  std::string_view line;
  while (file.NextLine(line)) {
    if (line.empty()) continue;
    if (line[0] != 'S') {
      ReportLineError(view, kSFormatDecoderCaption, HexLoadFailure::kFileError, 1,
                      file.LineNumber(), "file error");
      return false;
    }
    const char type = line.size() > 1 ? line[1] : '\0';
    // S4, S6 and any other character after 'S' fall through to code 2.
    if (type == '0' || type == '5' || type == '7' || type == '8' || type == '9') continue;
    if (type != '1' && type != '2' && type != '3') {
      ReportLineError(view, kSFormatDecoderCaption, HexLoadFailure::kRecordTypeError, 2,
                      file.LineNumber(), "S-format error");
      return false;
    }
    uint32_t address = 0;
    int dataOffset = 0;
    const int length = DecodeSRecord(line, buffer, address, dataOffset);
    if (length == 0) {
      ReportLineError(view, kSFormatDecoderCaption, HexLoadFailure::kDecodeError, 3,
                      file.LineNumber(), "decode error");
      return false;
    }
    // 64-bit arithmetic: a record near the top of the 32-bit space must not wrap around.
    if (address < first) {
      ReportLineError(view, kSFormatDecoderCaption, HexLoadFailure::kAddressBelow, 4,
                      file.LineNumber(), "address error");
      return false;
    }
    // The widened sum cannot wrap. For example, with last 0xFFFF, 16 bytes at 0xFFF8 end at
    // 0x10007 and give code 5.
    if (static_cast<uint64_t>(address) + static_cast<uint64_t>(length) - 1 > last) {
      ReportLineError(view, kSFormatDecoderCaption, HexLoadFailure::kAddressAbove, 5,
                      file.LineNumber(), "address error");
      return false;
    }
    std::memcpy(image.Data() + (address - first), buffer + dataOffset, static_cast<size_t>(length));
  }
  return true;
}

}  // namespace flash
