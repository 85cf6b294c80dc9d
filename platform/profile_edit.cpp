/*
 * Reads the file once at construction, applies each Set to the text in memory and writes it back
 * in one atomic replacement at Commit; original_ matches the disk, so an unchanged existing file
 * is not rewritten.
 */
#include "platform/profile_edit.h"

#include <utility>

#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/text_file.h"

namespace platform {

ProfileEdit::ProfileEdit(std::string path) : path_(std::move(path)) {
  readable_ = ReadProfileText(path_, text_);
  original_ = text_;
}

bool ProfileEdit::Set(const std::string& section, const std::string& key, const std::string& value) {
  return readable_ && SetProfileStringInText(text_, section, key, value);
}

bool ProfileEdit::Commit() {
  if (!readable_) return false;
  if (text_ == original_ && FileExists(path_)) return true;
  if (!WriteFileAtomically(path_, text_)) return false;
  original_ = text_;
  return true;
}

}  // namespace platform
