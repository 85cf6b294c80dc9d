// What a text the link shows stands for. The link hands the user interface complete texts
// (a status text, or a report built from a numbered message with banner, prefix and
// detail); the console front-end gives machines the number back, so it recognises the text
// against the string table in use.
#pragma once

#include <string>

namespace flash::cli {

struct ShownText {
  enum class Kind { kStatus, kReport, kOther } kind = Kind::kOther;
  int id = 0;                  // the message number (0 for kOther)
  bool banner = false;         // a report with the error banner (an error, not a notice)
  bool fullOperation = false;  // a status text inside Full Operation
};

// Recognises a text given to the progress window or a message box ("\r\n" or "&&" as the
// link writes them, or after StaticControlText).
ShownText RecogniseShownText(const std::string& text);

// The text for people: without carriage returns.
std::string WithoutCarriageReturns(const std::string& text);

}  // namespace flash::cli
