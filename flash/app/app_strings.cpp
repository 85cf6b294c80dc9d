/*
 * Looks up user-visible strings by numeric id in a fixed table and returns the Japanese text when
 * the current language is Japanese and the entry has one, otherwise the English text. LinkString
 * takes its text from the messages module instead and converts those bytes as UTF-8.
 */
#include "flash/app/app_strings.h"

#include <string_view>

#include "flash/texts/messages.h"

namespace {

struct Entry {
  int id;
  const char* english;
  const char* japanese;  // nullptr: the same as the English text
};

// Searched front to back by AppString, so if an id appeared twice the first entry would win; ids
// with no entry here get an empty string.
constexpr Entry kEntries[] = {
    {kStrAboutMenuItem, "version(flash) (&A)...", nullptr},
    {kStrTipDownload, "Transfers a control program to the microcomputer", nullptr},
    {kStrTipErase, "Erase a flash ROM", nullptr},
    {kStrTipBlankCheck, "Erasure confirmation of the flash ROM", nullptr},
    {kStrTipProgram, "Program hex file data in the flash and verify", nullptr},
    {kStrTipReadCompare, "Compares hex file and flash data of the microcomputer", nullptr},
    {kStrTipCopy, "Make file the data of flash data of the microcomputer", nullptr},
    {kStrTipFullOperation, "Execute Download and Erase and Blank and Program", nullptr},
    {kStrTipSetEnvironment, "Set COM port and sound and tooltips", nullptr},
    {kStrTipChip, "Choose a microcomputer", nullptr},
    {kStrTipRate, "Set Rate of the microcomputer", nullptr},
    {kStrTipOpen, "Choose a hex file", nullptr},
    {kStrTipHexFile, "The Programming file to the flash", nullptr},
    {kStrWaveNameMistake, "The entry file has a mistake\nIt returns to the original file",
     "\xE5\x85\xA5\xE5\x8A\x9B\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x81\xAB"
     "\xE8\xAA\xA4\xE3\x82\x8A\xE3\x81\x8C\xE3\x81\x82\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x99\n"
     "\xE5\x85\x83\xE3\x81\xAE\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x81\xAB"
     "\xE6\x88\xBB\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99"},
    {kStrCustomizeSetting, "Customize setting", "\xE7\x92\xB0\xE5\xA2\x83\xE8\xA8\xAD\xE5\xAE\x9A"},
    {kStrSettingsNotSaved,
     "The settings could not be saved to\n%1\n(%2).\n"
     "Changes made now will be lost when flash ends. This notice is shown once.",
     nullptr},
};

}  // namespace

QString AppString(int id) {
  const bool japanese = flash::CurrentLanguage() == flash::Language::kJapanese;
  for (const Entry& entry : kEntries) {
    if (entry.id == id) {
      // For example, kStrCustomizeSetting in Japanese returns its Japanese text, while
      // kStrTipErase returns the English text in both languages because its Japanese field is
      // null.
      return QString::fromUtf8(japanese && entry.japanese ? entry.japanese : entry.english);
    }
  }
  // An id missing from the table yields a null QString rather than an error.
  return QString();
}

QString LinkString(int id) {
  const std::string_view text = flash::MessageText(id);
  // The size is passed explicitly, so the view's text need not end with a terminating zero.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
