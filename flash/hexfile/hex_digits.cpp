#include "flash/hexfile/hex_digits.h"

namespace flash {

// Filled before main (a few tens of microseconds); too large a loop for every compiler's
// constant evaluation.
const std::array<uint16_t, 65536> kHexPairValue = [] {
  std::array<uint16_t, 65536> table{};
  for (size_t index = 0; index < table.size(); ++index) {
    const uint8_t high = kHexDigitValue[index >> 8];
    const uint8_t low = kHexDigitValue[index & 0xFF];
    table[index] = high == kNotHexDigit || low == kNotHexDigit
                       ? kBadHexPair
                       : static_cast<uint16_t>(high << 4 | low);
  }
  return table;
}();

}  // namespace flash
