/*
 * Measures path lengths in bytes against PATH_MAX less the NUL, and screens settings paths for
 * line breaks and NULs.
 */
#include "flash/app/path_limit.h"

#include <climits>
#include <string_view>

size_t MaxPathBytes() { return PATH_MAX - 1; }

bool PathWithinLimit(const std::string& path) { return path.size() <= MaxPathBytes(); }

bool PathSettingsCanKeep(const std::string& path) {
  // The explicit length 3 keeps the NUL in the set; a plain C string would end before it.
  return PathWithinLimit(path) && path.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}
