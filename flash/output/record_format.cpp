#include "flash/output/record_format.h"

#include <array>
#include <cstring>

namespace flash {
namespace {

// The two upper-case digits of every byte value, so a byte is one two-character copy.
constexpr std::array<std::array<char, 2>, 256> kDigitPairs = [] {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::array<std::array<char, 2>, 256> pairs{};
  for (size_t v = 0; v < pairs.size(); ++v) pairs[v] = {kDigits[v >> 4], kDigits[v & 0x0F]};
  return pairs;
}();

// Appends bytes as pairs of digits and keeps their sum. The cursor stays in a local while a
// line is built: writes through a char pointer could otherwise alias a member and force it
// back to memory after every character.
class LineBuilder {
 public:
  explicit LineBuilder(char* out) : begin_(out), cursor_(out) {}
  void Text(const char* text) {
    char* p = cursor_;
    while (*text != '\0') *p++ = *text++;
    cursor_ = p;
  }
  void Byte(uint8_t value) {
    std::memcpy(cursor_, kDigitPairs[value].data(), 2);
    cursor_ += 2;
    sum_ = static_cast<uint8_t>(sum_ + value);
  }
  void Bytes(std::span<const uint8_t> data) {
    char* p = cursor_;
    unsigned sum = sum_;
    for (const uint8_t b : data) {
      std::memcpy(p, kDigitPairs[b].data(), 2);
      p += 2;
      sum += b;
    }
    cursor_ = p;
    sum_ = static_cast<uint8_t>(sum);
  }
  uint8_t Sum() const { return sum_; }
  size_t End() {
    cursor_[0] = '\n';
    cursor_[1] = '\0';
    return static_cast<size_t>(cursor_ - begin_) + 1;
  }

 private:
  char* begin_;
  char* cursor_;
  uint8_t sum_ = 0;
};

uint8_t AddressByte(uint32_t address, int shift) {
  return static_cast<uint8_t>((address >> shift) & 0xFF);
}

}  // namespace

size_t FormatSRecord(std::span<char> out, std::span<const uint8_t> data, uint32_t address,
                     int type) {
  size_t addressBytes = 0;
  switch (type) {
    case kSRecordHeader: addressBytes = 2; break;
    case kSRecordData24: addressBytes = 3; break;
    case kSRecordEnd24: addressBytes = 3; break;
    default: return 0;
  }
  const size_t count = addressBytes + data.size() + 1;
  if (count > 0xFF || out.size() < 2 + 2 * (count + 1) + 2) return 0;
  LineBuilder line(out.data());
  line.Text(type == kSRecordHeader ? "S0" : type == kSRecordData24 ? "S2" : "S8");
  line.Byte(static_cast<uint8_t>(count));
  if (type == kSRecordHeader) {
    line.Byte(0);
    line.Byte(0);
  } else {
    line.Byte(AddressByte(address, 16));
    line.Byte(AddressByte(address, 8));
    line.Byte(AddressByte(address, 0));
  }
  line.Bytes(data);
  line.Byte(static_cast<uint8_t>(~line.Sum()));
  return line.End();
}

size_t FormatIntelDataRecord(std::span<char> out, std::span<const uint8_t> data, uint32_t address) {
  if (data.size() > 0xFF || out.size() < 1 + 2 * (data.size() + 5) + 2) return 0;
  LineBuilder line(out.data());
  line.Text(":");
  line.Byte(static_cast<uint8_t>(data.size()));
  line.Byte(AddressByte(address, 8));
  line.Byte(AddressByte(address, 0));
  line.Byte(0x00);
  line.Bytes(data);
  line.Byte(static_cast<uint8_t>(-line.Sum()));
  return line.End();
}

size_t FormatIntelLinearAddressRecord(std::span<char> out, uint32_t address) {
  if (out.size() < 1 + 2 * 7 + 2) return 0;
  LineBuilder line(out.data());
  line.Text(":");
  line.Byte(0x02);
  line.Byte(0x00);
  line.Byte(0x00);
  line.Byte(0x04);
  line.Byte(AddressByte(address, 24));
  line.Byte(AddressByte(address, 16));
  line.Byte(static_cast<uint8_t>(-line.Sum()));  // 0xFA minus the two address bytes
  return line.End();
}

}  // namespace flash
