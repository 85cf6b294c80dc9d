/*
 * Tells whether two paths name the same existing file; empty paths and filesystem errors mean
 * different files.
 */
#include "flash/app/same_file.h"

#include <filesystem>
#include <system_error>

bool IsSameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code error;
  const bool same = std::filesystem::equivalent(a, b, error);
  return !error && same;
}
