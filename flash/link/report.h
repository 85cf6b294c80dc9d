// A report is a value: everything the user is told about one outcome, given whole to the
// reporter in one call.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace flash {

enum Severity : uint8_t { kNotice = 0, kError = 1, kFatal = 2, kFatal3 = 3 };
enum SoundCategory : int { kNoSound = 0, kErrorSound = 1, kCompletionSound = 2 };

struct Report {
  Report(int number, Severity level, SoundCategory category, std::string detailLine = {},
         std::string bannerPrefix = {})
      : id(number), severity(level), sound(category), detail(std::move(detailLine)), prefix(std::move(bannerPrefix)) {}

  int id;  // number in the string table
  Severity severity;
  SoundCategory sound;
  std::string detail;  // a line of its own after the text
  std::string prefix;  // follows the error banner on the banner's line
};

}  // namespace flash
