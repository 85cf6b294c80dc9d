// Several keys of one profile file changed together: the file is read once, the keys are
// set in memory, and the file is written as one replacement, so a crash or a kill leaves
// either all the old values or all the new ones, never a mix.
#pragma once

#include <string>

namespace platform {

class ProfileEdit {
 public:
  explicit ProfileEdit(std::string path);

  // Sets key=value in section as WriteProfileString would. False (and nothing set) when the
  // names or the value cannot be stored, or the file could not be read.
  bool Set(const std::string& section, const std::string& key, const std::string& value);
  // Writes the file when anything changed or it does not exist yet. False when the file
  // could not be read or written; the file on disk is then as it was.
  [[nodiscard]] bool Commit();

 private:
  std::string path_;
  std::string text_;
  std::string original_;
  bool readable_ = false;
};

}  // namespace platform
