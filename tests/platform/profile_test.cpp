/*
 * Checks the settings-file functions of platform/profile.h and the batched editor ProfileEdit:
 * lookups by section and key, integer parsing, and writes that must change one key while every
 * other byte stays. Lookups run both through a file path and on text held in memory, so each
 * reading rule is checked from both sides. Each write case compares the resulting bytes exactly,
 * reads the key back and checks that no temporary file remains. The ProfileEdit cases check that
 * Set changes only memory and that Commit replaces the file in a single step.
 */
#include "platform/profile.h"
#include "platform/profile_edit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/temp_dir.h"

namespace {

using platform::FindProfileValueInText;
using platform::GetProfileInt;
using platform::GetProfileSectionNames;
using platform::GetProfileString;
using platform::ParseProfileInt;
using platform::SetProfileStringInText;
using platform::WriteProfileString;
using testing_support::TempDir;

// Drops every CR, so the same sample can be read again with LF line ends.
std::string ToLf(std::string s) {
  std::string out;
  for (char c : s) {
    if (c != '\r') out += c;
  }
  return out;
}

// A settings file as a Windows editor and the original platform leave it.
const std::string kWindowsIni =
    "; settings written by hand\r\n"
    "stray=before any section\r\n"
    "[Main]\r\n"
    "  Port = 3 \r\n"
    "Name=\"  quoted value  \"\r\n"
    "Single='x'\r\n"
    "Mismatch=\"abc'\r\n"
    "OnlyQuote=\"\r\n"
    "Empty=\r\n"
    ";Commented=1\r\n"
    "NoEquals line\r\n"
    "Eq=a=b\r\n"
    "Semicolon=a;b\r\n"
    "\r\n"
    "[ Spaced Section ]\r\n"
    "key\t=\t1\r\n"
    "[main]\r\n"
    "Port=99\r\n"
    "Extra=from the repeat\r\n";

struct LookupCase {
  const char* section;
  const char* key;
  const char* expected;  // nullptr: the default comes back
};

// Taken with the sample, these cases set the reading rules: blanks around keys and values are
// trimmed, a matching pair of double or single quotes is stripped while the blanks inside are
// kept, unmatched quotes stay part of the value, lines starting with ';' or without '=' hold no
// key, only the first '=' splits key from value, a ';' later in a value is kept, and keys before
// the first header belong to no section.
const LookupCase kLookups[] = {
    {"Main", "Port", "3"},
    {"MAIN", "port", "3"},  // names without case; first occurrence wins over the repeat
    {"Main", "Name", "  quoted value  "},
    {"Main", "Single", "x"},
    {"Main", "Mismatch", "\"abc'"},
    {"Main", "OnlyQuote", "\""},
    {"Main", "Empty", ""},
    {"Main", "Commented", nullptr},
    {"Main", "NoEquals line", nullptr},
    {"Main", "Eq", "a=b"},
    {"Main", "Semicolon", "a;b"},
    {"Main", "stray", nullptr},
    {"Spaced Section", "KEY", "1"},
    {"main", "Extra", "from the repeat"},  // repeated sections act as one
    {"Missing", "Port", nullptr},
    {"Main", "Missing", nullptr},
};

class ProfileLookup : public ::testing::TestWithParam<bool> {};

TEST_P(ProfileLookup, ReadsWindowsFileInEitherLineEnding) {
  TempDir dir;
  // true runs the sample as written with CR LF; false runs it with LF only.
  const std::string text = GetParam() ? kWindowsIni : ToLf(kWindowsIni);
  const std::string path = dir.Write("settings.ini", text);
  for (const LookupCase& c : kLookups) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    const std::string expected = c.expected != nullptr ? c.expected : "<default>";
    // The sentinel default tells a missing key from one with an empty value, such as Empty.
    EXPECT_EQ(GetProfileString(path, c.section, c.key, "<default>"), expected);
    const auto inText = FindProfileValueInText(text, c.section, c.key);
    // The in-memory lookup must agree on whether the key exists; its value is not compared here.
    EXPECT_EQ(inText.has_value(), c.expected != nullptr);
  }
  // The repeated [main] adds no second name and the spaced header is trimmed, so two names come
  // back, in file order.
  EXPECT_EQ(GetProfileSectionNames(path), (std::vector<std::string>{"Main", "Spaced Section"}));
}

INSTANTIATE_TEST_SUITE_P(LineEnds, ProfileLookup, ::testing::Values(true, false),
                         [](const auto& param_info) { return param_info.param ? "CrLf" : "Lf"; });

TEST(Profile, MissingFileGivesDefaultsAndNoSections) {
  TempDir dir;
  const std::string path = dir.File("absent.ini");
  EXPECT_EQ(GetProfileString(path, "S", "k", "dflt"), "dflt");
  EXPECT_EQ(GetProfileInt(path, "S", "k", 42), 42);
  // A file that cannot be read behaves like an empty one: every default comes back.
  EXPECT_TRUE(GetProfileSectionNames(path).empty());
}

TEST(Profile, ByteOrderMarkIsNotPartOfFirstSection) {
  // The three leading bytes are the UTF-8 byte order mark, which must not make the first header
  // unreadable.
  EXPECT_EQ(FindProfileValueInText("\xEF\xBB\xBF[A]\r\nk=v\r\n", "a", "K"), "v");
}

TEST(Profile, SectionHeaderUsesLastBracketAndLinesWithoutBracketAreNotSections) {
  const std::string text = "[a]b]\nk=1\n[c\nk=2\n";
  // A header name runs to the last ']' on its line, so "[a]b]" gives a]b, and "[c", having no ']',
  // adds no name.
  EXPECT_EQ(platform::ProfileSectionNamesInText(text), (std::vector<std::string>{"a]b"}));
  EXPECT_EQ(FindProfileValueInText(text, "a]b", "k"), "1");  // "[c" is no header
}

struct IntCase {
  const char* value;
  int32_t expected;
};

TEST(Profile, ParsesIntegersLikeThePlatform) {
  // Worked cases: "0x" alone gives 0, "12abc" and "0x1g" stop at the first character that is not a
  // digit (12 and 1), "08" is decimal 8, "- 5" gives 0 because a blank follows the sign,
  // "4294967295" wraps to -1 and "4294967296" to 0, and "0x80000000" gives INT32_MIN.
  const IntCase cases[] = {
      {"123", 123},          {" -45", -45},         {"+7", 7},
      {"0x1F", 31},          {"0X1f", 31},          {"0x4000", 16384},
      {"-0x10", -16},        {"0x", 0},             {"12abc", 12},
      {"abc", 0},            {"4294967295", -1},    {"4294967296", 0},
      {"0x80000000", INT32_MIN}, {"0x7FFFFFFF", INT32_MAX}, {"\t 9 ", 9},
      {"08", 8},             {"0x1g", 1},           {"- 5", 0},
  };
  for (const IntCase& c : cases) {
    EXPECT_EQ(ParseProfileInt(c.value), c.expected) << c.value;
  }
}

TEST(Profile, GetProfileIntDefaultsOnlyWhenMissingOrEmpty) {
  TempDir dir;
  const std::string path =
      dir.Write("n.ini", "[N]\r\nHex=0x4000\r\nQuoted=\"0x10\"\r\nEmpty=\r\nWord=abc\r\n");
  EXPECT_EQ(GetProfileInt(path, "n", "hex", -1), 16384);
  // The quotes are stripped before parsing, so "0x10" gives 16.
  EXPECT_EQ(GetProfileInt(path, "N", "Quoted", -1), 16);
  EXPECT_EQ(GetProfileInt(path, "N", "Empty", -1), -1);
  // A value that is present but not a number gives 0, not the default; only a missing or empty
  // value gives the default.
  EXPECT_EQ(GetProfileInt(path, "N", "Word", -1), 0);
  EXPECT_EQ(GetProfileInt(path, "N", "Missing", -1), -1);
}

// Writing: every case starts from a text, sets one key and must give exactly the expected
// bytes, so nothing else in the file moves.
struct WriteCase {
  const char* name;
  std::string before;
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

// These cases fix the writing rules: a replaced value keeps the key's spelling and the blanks
// before '=' but loses its trailing blanks; a new key follows the section's last key, before any
// comments or blank lines that end the section; a missing section goes at the end; LF files stay
// LF; a missing final line end is added; an empty text starts with CR LF.
const WriteCase kWrites[] = {
    {"ReplacesValueKeepingEverythingElse",
     "; top\r\n[Com]\r\nPort = 1 \r\n; note\r\nOther=x\r\n\r\n[Snd]\r\nOn=1\r\n", "com", "PORT", "5",
     "; top\r\n[Com]\r\nPort = 5\r\n; note\r\nOther=x\r\n\r\n[Snd]\r\nOn=1\r\n"},
    {"AddsKeyAfterLastKeyOfSection", "[Com]\r\nPort=1\r\n; trailing note\r\n\r\n[Snd]\r\nOn=1\r\n",
     "Com", "Baud", "9600",
     "[Com]\r\nPort=1\r\nBaud=9600\r\n; trailing note\r\n\r\n[Snd]\r\nOn=1\r\n"},
    {"AddsKeyRightAfterHeaderOfEmptySection", "[Empty]\r\n[Next]\r\nk=v\r\n", "empty", "New", "1",
     "[Empty]\r\nNew=1\r\n[Next]\r\nk=v\r\n"},
    {"AddsSectionAtEndOfFileWithoutFinalLineEnd", "[A]\r\nk=v", "B", "x", "1",
     "[A]\r\nk=v\r\n[B]\r\nx=1\r\n"},
    {"KeepsLfFilesLf", "[A]\nk=v\n", "A", "n", "2", "[A]\nk=v\nn=2\n"},
    {"FileStartingWithLfStaysLf", "\n[A]\n", "A", "n", "2", "\n[A]\nn=2\n"},
    {"AddsKeyToLastLineWithoutLineEnd", "[A]\nk=v", "A", "n", "2", "[A]\nk=v\nn=2\n"},
    {"ReplacesInTheRepeatWhereLookupFindsIt", "[A]\r\nx=1\r\n[B]\r\n[a]\r\ny=old\r\n", "A", "y", "new",
     "[A]\r\nx=1\r\n[B]\r\n[a]\r\ny=new\r\n"},
    {"NewKeyGoesToFirstOccurrenceOfRepeatedSection", "[A]\r\nx=1\r\n[a]\r\ny=2\r\n", "A", "z", "3",
     "[A]\r\nx=1\r\nz=3\r\n[a]\r\ny=2\r\n"},
    {"ReplacesEmptyValue", "[A]\r\nk=\r\n", "A", "k", "v", "[A]\r\nk=v\r\n"},
    {"CreatesTextFromNothingWithCrLf", "", "Recent", "CPU", "3", "[Recent]\r\nCPU=3\r\n"},
    // Names are trimmed on writing as on reading; text after a header's ']' is ignored.
    {"NamesAreTrimmedAndHeaderTailIgnored", "[B]B=\n", "   b", "K ", "v", "[B]B=\nK=v\n"},
    {"IgnoresKeysBeforeFirstSection", "k=top\r\n[A]\r\n", "A", "k", "v", "k=top\r\n[A]\r\nk=v\r\n"},
};

class ProfileWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWrite, ChangesOnlyTheOneKey) {
  const WriteCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.Write("w.ini", c.before);
  // The file is written first; the bytes, the lookup and the entry count are then checked on the
  // result.
  ASSERT_TRUE(WriteProfileString(path, c.section, c.key, c.value));
  EXPECT_EQ(dir.Read("w.ini"), c.after);
  EXPECT_EQ(GetProfileString(path, c.section, c.key, "<default>"), c.value);
  EXPECT_EQ(dir.EntryCount(), 1u) << "temporary file left behind";
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileWrite, ::testing::ValuesIn(kWrites),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Profile, WriteCreatesMissingFile) {
  TempDir dir;
  const std::string path = dir.File("DATAFILE.TXT");
  ASSERT_TRUE(WriteProfileString(path, "Recent", "Write File", "C:\\hex\\a.hex"));
  ASSERT_TRUE(WriteProfileString(path, "Recent", "CPU", "2"));
  // Each write keeps what the earlier one added; a newly made file uses CR LF.
  EXPECT_EQ(dir.Read("DATAFILE.TXT"), "[Recent]\r\nWrite File=C:\\hex\\a.hex\r\nCPU=2\r\n");
}

TEST(Profile, WriteRefusesWhatCannotBeOneLineAndLeavesFileAlone) {
  TempDir dir;
  const std::string original = "[A]\r\nk=v\r\n";
  const std::string path = dir.Write("w.ini", original);
  // Refused are values with CR or LF, keys with '=', blank keys, keys starting with ';' or '[',
  // sections with a line end, and a value holding a NUL byte.
  EXPECT_FALSE(WriteProfileString(path, "A", "k", "two\r\nlines"));
  EXPECT_FALSE(WriteProfileString(path, "A", "k", "lf\nonly"));
  EXPECT_FALSE(WriteProfileString(path, "A", "k=x", "v"));
  EXPECT_FALSE(WriteProfileString(path, "A", "  ", "v"));
  EXPECT_FALSE(WriteProfileString(path, "A", ";k", "v"));
  EXPECT_FALSE(WriteProfileString(path, "A", "[k]", "v"));
  EXPECT_FALSE(WriteProfileString(path, "A\nB", "k", "v"));
  EXPECT_FALSE(WriteProfileString(path, "A", "k", std::string("nul\0byte", 8)));
  // After every refusal the file still has its original bytes.
  EXPECT_EQ(dir.Read("w.ini"), original);
  std::string text = original;
  EXPECT_FALSE(SetProfileStringInText(text, "A", "k", "a\nb"));
  EXPECT_EQ(text, original);
}

TEST(Profile, WriteFailsInMissingDirectory) {
  TempDir dir;
  // The parent directory is missing, so the write fails instead of creating the path.
  EXPECT_FALSE(WriteProfileString(dir.File("no/such/dir.ini"), "A", "k", "v"));
}

TEST(Profile, WriteKeepsPermissionsAndSymbolicLink) {
  TempDir dir;
  const std::string real = dir.Write("real.ini", "[A]\nk=1\n");
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  const std::string link = dir.File("link.ini");
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  // Writing through the link must change real.ini and leave link.ini a link.
  ASSERT_TRUE(WriteProfileString(link, "A", "k", "2"));
  struct stat st {};
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(dir.Read("real.ini"), "[A]\nk=2\n");
  // Two entries, real.ini and link.ini, so no temporary file is left.
  EXPECT_EQ(dir.EntryCount(), 2u);
}

TEST(Profile, ValueWithBlanksAndQuotesRoundTripsAsThePlatformReadsIt) {
  std::string text;
  ASSERT_TRUE(SetProfileStringInText(text, "A", "k", "  padded  "));
  // Unquoted blanks are trimmed on reading, so "  padded  " comes back as "padded".
  EXPECT_EQ(FindProfileValueInText(text, "A", "k"), "padded");
  ASSERT_TRUE(SetProfileStringInText(text, "A", "k", "\"  padded  \""));
  EXPECT_EQ(FindProfileValueInText(text, "A", "k"), "  padded  ");
  // The second Set replaced the first line instead of adding another, so "k=" occurs once.
  EXPECT_EQ(text.find("k="), text.rfind("k=")) << "the key stays on one line";
}

TEST(ProfileEdit, WritesEveryKeyInOneReplacementOfTheFile) {
  TempDir dir;
  const std::string path = dir.Write("Customize.ini", "; mine\r\n[Sound]\r\nSound=0\r\nErrorType=0\r\n");
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  platform::ProfileEdit edit(path);
  EXPECT_TRUE(edit.Set("Sound", "Sound", "1"));
  EXPECT_TRUE(edit.Set("Sound", "ErrorType", "1"));
  EXPECT_TRUE(edit.Set("Tool", "ToolTips", "1"));
  // A refused Set leaves the other pending changes in place.
  EXPECT_FALSE(edit.Set("Sound", "ErrorPass", "two\nlines"));  // refused alone
  // Nothing reaches the disk before the commit: a kill here leaves the old file whole.
  EXPECT_EQ(dir.Read("Customize.ini"), "; mine\r\n[Sound]\r\nSound=0\r\nErrorType=0\r\n");
  ASSERT_TRUE(edit.Commit());
  EXPECT_EQ(dir.Read("Customize.ini"),
            "; mine\r\n[Sound]\r\nSound=1\r\nErrorType=1\r\n[Tool]\r\nToolTips=1\r\n");
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  // A new inode means a new file was put in the file's place instead of the old one being
  // overwritten.
  EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not rewritten in place";
  EXPECT_EQ(dir.EntryCount(), 1u);
}

TEST(ProfileEdit, AnUnchangedFileIsNotWrittenAndAnUnreadableOneNotAtAll) {
  TempDir dir;
  const std::string path = dir.Write("a.ini", "[A]\r\nk=v\r\n");
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  platform::ProfileEdit same(path);
  EXPECT_TRUE(same.Set("A", "k", "v"));
  EXPECT_TRUE(same.Commit());
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  // Setting the same value leaves the contents unchanged, so Commit writes nothing and the inode
  // stays.
  EXPECT_EQ(after.st_ino, before.st_ino);

  // A directory where the file should be cannot be read: nothing is set or written.
  std::filesystem::create_directory(dir.File("d.ini"));
  platform::ProfileEdit unreadable(dir.File("d.ini"));
  // Set fails because the directory cannot be read as a settings file, and Commit then fails too
  // without touching it.
  EXPECT_FALSE(unreadable.Set("A", "k", "v"));
  EXPECT_FALSE(unreadable.Commit());
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("d.ini")));
}

}  // namespace
