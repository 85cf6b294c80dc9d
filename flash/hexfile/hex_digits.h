// Upper-case hexadecimal digits as the hex files use them, by table lookup: '0'-'9' and
// 'A'-'F' only; lower-case letters count as bad characters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace flash {

inline constexpr uint8_t kNotHexDigit = 0xFF;

inline constexpr std::array<uint8_t, 256> kHexDigitValue = [] {
  std::array<uint8_t, 256> table{};
  for (auto& value : table) value = kNotHexDigit;
  for (int c = '0'; c <= '9'; ++c) table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) {
    table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'A' + 10);
  }
  return table;
}();

inline uint8_t HexDigitValue(char c) { return kHexDigitValue[static_cast<unsigned char>(c)]; }

// Every pair of characters, indexed by first character x 256 + second: the byte the two
// digits stand for, plus kBadHexPair when either is not a digit. One lookup a byte.
inline constexpr uint16_t kBadHexPair = 0x100;
extern const std::array<uint16_t, 65536> kHexPairValue;

// Converts pairs pairs of digits into out and adds the bytes to sum. Returns false when a
// character is not a digit (out then holds the other pairs' bytes).
inline bool DecodeHexPairs(const char* digits, size_t pairs, uint8_t* out, uint8_t& sum) {
  unsigned bad = 0;
  unsigned total = sum;
  for (size_t i = 0; i < pairs; ++i) {
    const unsigned index = static_cast<unsigned>(static_cast<unsigned char>(digits[2 * i])) << 8 |
                           static_cast<unsigned char>(digits[2 * i + 1]);
    const uint16_t value = kHexPairValue[index];
    bad |= value;
    out[i] = static_cast<uint8_t>(value);
    total += value;
  }
  sum = static_cast<uint8_t>(total);
  return (bad & kBadHexPair) == 0;
}

}  // namespace flash
