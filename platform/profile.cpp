/*
 * Reads and edits INI-style profile text in memory, with file wrappers that read the whole file on
 * every call. ProfileScanner splits the text into lines with offsets and a kind, and every lookup,
 * listing and setter uses it, so all agree on what is a header, entry or comment. Setting a key
 * splices text at the scanned offsets and leaves every other byte alone; WriteProfileString routes
 * this through ProfileEdit so the file is replaced in one step.
 */
#include "platform/profile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include "platform/paths.h"
#include "platform/profile_edit.h"
#include "platform/text_file.h"

namespace platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Strips only the characters IsBlank names; for example "  key \t" gives "key" and inner blanks
// stay.
std::string_view Trim(std::string_view s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::string LowerCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

enum class LineKind { Other, Comment, Section, Entry };

// One line of the text, located by offsets so a writer can splice it.
struct ProfileLine {
  LineKind kind = LineKind::Other;
  size_t contentEnd = 0;     // end of the line without its CR LF or LF
  size_t next = 0;           // start of the next line
  bool endsWithLf = false;   // false only for a last line without a line end
  std::string_view name;     // section name or key, trimmed
  std::string_view value;    // value, trimmed, still quoted
  size_t valueBegin = 0;     // where a replacement value starts (after '=' and blanks)
};

// Holds a view, not a copy, so the text must outlive the scanner and must not change while it is
// scanned.
class ProfileScanner {
 public:
  explicit ProfileScanner(std::string_view text) : text_(text) {
    // A UTF-8 byte order mark is not part of the first line.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  }

  // An empty text has no lines, and text ending in LF has no empty last line. A CR is dropped only
  // right before the LF: for "a\r\nb" the first line has contentEnd 1 and next 3, and the second
  // has contentEnd and next 4 with endsWithLf false.
  bool Next(ProfileLine& line) {
    if (pos_ >= text_.size()) return false;
    const size_t begin = pos_;
    size_t lf = text_.find('\n', begin);
    line.endsWithLf = lf != std::string_view::npos;
    if (!line.endsWithLf) lf = text_.size();
    line.next = line.endsWithLf ? lf + 1 : lf;
    line.contentEnd = (lf > begin && text_[lf - 1] == '\r') ? lf - 1 : lf;
    pos_ = line.next;
    Classify(begin, line);
    return true;
  }

 private:
  // Comments and headers are tested on the trimmed line, but '=' is found in the raw line so
  // valueBegin is a text offset. A '[' line without ']' falls through, so "[a=b" is an entry with
  // key "[a".
  void Classify(size_t begin, ProfileLine& line) const {
    const std::string_view raw = text_.substr(begin, line.contentEnd - begin);
    const std::string_view s = Trim(raw);
    line.kind = LineKind::Other;
    line.name = {};
    line.value = {};
    if (s.empty()) return;
    if (s.front() == ';') {
      line.kind = LineKind::Comment;
      return;
    }
    if (s.front() == '[') {
      const size_t close = s.rfind(']');
      if (close != std::string_view::npos && close > 0) {
        line.kind = LineKind::Section;
        line.name = Trim(s.substr(1, close - 1));
        return;
      }
    }
    const size_t eq = raw.find('=');
    if (eq == std::string_view::npos) return;
    line.kind = LineKind::Entry;
    line.name = Trim(raw.substr(0, eq));
    size_t vb = eq + 1;
    while (vb < raw.size() && IsBlank(raw[vb])) ++vb;
    // For "k =  v " this points at v, so a replacement also overwrites the trailing blank; with an
    // empty value it equals contentEnd.
    line.valueBegin = begin + vb;
    line.value = Trim(raw.substr(eq + 1));
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// The explicit length 3 puts the NUL into the searched set.
bool HasLineBreakOrNul(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}


}  // namespace

// A failed read counts as success only when stat then finds no such path, giving empty text; other
// failures, such as no permission, return false.
bool ReadProfileText(const std::string& path, std::string& text) {
  text.clear();
  if (ReadWholeFile(path, text)) return true;
  struct stat st {};
  return stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

std::vector<std::string> ProfileSectionNamesInText(std::string_view text) {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  ProfileScanner scanner(text);
  ProfileLine line;
  while (scanner.Next(line)) {
    if (line.kind != LineKind::Section) continue;
    // Duplicates are compared lower-cased but listed in the first spelling: [Port] then [PORT]
    // lists only "Port".
    if (seen.insert(LowerCopy(line.name)).second) names.emplace_back(line.name);
  }
  return names;
}

std::optional<std::string> FindProfileValueInText(std::string_view text, std::string_view section,
                                                  std::string_view key) {
  section = Trim(section);
  key = Trim(key);
  ProfileScanner scanner(text);
  ProfileLine line;
  bool inSection = false;
  // inSection is recomputed at each header, so later repeats are searched too and the first
  // matching key in file order wins.
  while (scanner.Next(line)) {
    if (line.kind == LineKind::Section) {
      inSection = EqualNoCase(line.name, section);
    } else if (inSection && line.kind == LineKind::Entry && EqualNoCase(line.name, key)) {
      return std::string(Unquote(line.value));
    }
  }
  return std::nullopt;
}

// Digits build up in unsigned 32 bits so overflow wraps, and a minus is applied as 0 - result.
// "-12" gives -12, "0x1F" 31, "12ab" 12, "4294967297" wraps to 1, and "- 5" gives 0 since no blank
// may follow the sign.
int32_t ParseProfileInt(std::string_view value) {
  size_t i = 0;
  while (i < value.size() && IsBlank(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
    negative = value[i] == '-';
    ++i;
  }
  uint32_t result = 0;
  if (i + 1 < value.size() && value[i] == '0' && (value[i + 1] == 'x' || value[i + 1] == 'X')) {
    for (i += 2; i < value.size(); ++i) {
      const char c = value[i];
      uint32_t digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<uint32_t>(c - 'A' + 10);
      } else {
        break;
      }
      result = result * 16u + digit;
    }
  } else {
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
      result = result * 10u + static_cast<uint32_t>(value[i] - '0');
    }
  }
  if (negative) result = 0u - result;
  return static_cast<int32_t>(result);
}

bool SetProfileStringInText(std::string& text, std::string_view section, std::string_view key,
                            std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  // All checks come before any change, so false leaves text as it was.
  if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value)) return false;
  if (key.empty() || key.find('=') != std::string_view::npos || key.front() == ';' ||
      key.front() == '[') {
    return false;
  }

  // A first LF without a CR before it selects LF; otherwise, or when there is no LF at all, CR LF
  // is used.
  const size_t firstLf = text.find('\n');
  const bool lfOnly = firstLf != std::string::npos && (firstLf == 0 || text[firstLf - 1] != '\r');
  const std::string eol = lfOnly ? "\n" : "\r\n";

  ProfileScanner scanner(text);
  ProfileLine line;
  bool inSection = false;
  bool inFirstOccurrence = false;
  bool sectionFound = false;
  size_t insertAt = 0;
  bool insertAfterLf = true;
  // One pass finds a key to replace in any repeat of the section and moves insertAt past the
  // header, then each entry, of the first occurrence only. In "[a]\nx=1\n;c\n" a new y goes right
  // after "x=1", before the comment.
  while (scanner.Next(line)) {
    if (line.kind == LineKind::Section) {
      inSection = EqualNoCase(line.name, section);
      inFirstOccurrence = inSection && !sectionFound;
      if (inFirstOccurrence) {
        sectionFound = true;
        insertAt = line.next;
        insertAfterLf = line.endsWithLf;
      }
    } else if (inSection && line.kind == LineKind::Entry) {
      if (EqualNoCase(line.name, key)) {
        // Only the part after '=' is replaced, so the key keeps its spelling and spacing.
        const size_t from = std::min(line.valueBegin, line.contentEnd);
        text.replace(from, line.contentEnd - from, value);
        return true;
      }
      if (inFirstOccurrence) {
        insertAt = line.next;
        insertAfterLf = line.endsWithLf;
      }
    }
  }

  std::string entry;
  entry.reserve(key.size() + value.size() + section.size() + 8);
  if (sectionFound) {
    // A header or entry on a last line without a line end needs one first, or the new key would
    // join it.
    if (!insertAfterLf) entry += eol;
    entry.append(key).append("=").append(value).append(eol);
    text.insert(insertAt, entry);
    return true;
  }
  // A missing section is appended at the end, after a line end only when the text is non-empty and
  // does not end in LF.
  if (!text.empty() && text.back() != '\n') entry += eol;
  entry.append("[").append(section).append("]").append(eol);
  entry.append(key).append("=").append(value).append(eol);
  text += entry;
  return true;
}

std::vector<std::string> GetProfileSectionNames(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text)) return {};
  return ProfileSectionNamesInText(text);
}

std::string GetProfileString(const std::string& path, const std::string& section,
                             const std::string& key, const std::string& defaultValue) {
  std::string text;
  if (!ReadWholeFile(path, text)) return defaultValue;
  std::optional<std::string> value = FindProfileValueInText(text, section, key);
  return value ? std::move(*value) : defaultValue;
}

int32_t GetProfileInt(const std::string& path, const std::string& section,
                      const std::string& key, int32_t defaultValue) {
  std::string text;
  if (!ReadWholeFile(path, text)) return defaultValue;
  const std::optional<std::string> value = FindProfileValueInText(text, section, key);
  if (!value || value->empty()) return defaultValue;
  return ParseProfileInt(*value);
}

bool WriteProfileString(const std::string& path, const std::string& section,
                        const std::string& key, const std::string& value) {
  // Set fails when the existing file could not be read, and Commit then never runs, so such a file
  // is left untouched.
  ProfileEdit edit(path);
  return edit.Set(section, key, value) && edit.Commit();
}

}  // namespace platform
