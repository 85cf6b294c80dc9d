/*
 * Gives a shown text its message number back by comparing it with the string table's texts, both
 * raw and after StaticControlText. Status texts are tried first, after an optional Full Operation
 * prefix is removed, and they must match whole. Otherwise an error banner line is skipped if
 * present, and the report only has to begin with a known message, since a detail may follow it.
 * When several messages fit, the longest text wins, so a message whose text starts another's
 * cannot take its place.
 */
#include "flash/cli/shown_text.h"

#include "flash/texts/messages.h"

namespace flash::cli {
namespace {

constexpr std::string_view kBanner = "ERROR !!    ";

constexpr int kStatusIds[] = {kMsgDecodingHexFile, kMsgErasing,     kMsgBlankChecking,   kMsgDownloading,
                              kMsgCopying,         kMsgProgramming, kMsgReadingComparing};

constexpr int kReportIds[] = {
    kMsgDownloadError,     kMsgTimeout,          kMsgCannotOpenPort,     kMsgCannotOpenDownloadFile,
    kMsgCannotGetPortInfo, kMsgCannotChangePortSetting, kMsgCommunicationError, kMsgReadError,
    kMsgProgramError,      kMsgPortWriteError,   kMsgPortReadError,      kMsgFileAccessError,
    kMsgNoMemory,          kMsgEraseOk,          kMsgBlankOk,            kMsgProgramOk,
    kMsgCompareOk,         kMsgFullOperationOk,  kMsgDownloadOk,         kMsgCopyOk,
    kMsgSetHexFile,        kMsgRedoDownload,     kMsgCancelled,          kMsgNotErased,
    kMsgCompareDiffers,    kMsgEraseError,       kMsgAreasDoNotFit,      kMsgBadControlProgramSize,
    kMsgNoBaudForClock};

bool StartsWith(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && text.substr(0, start.size()) == start;
}

// The number whose text (as the link writes it, or as a static control shows it) the body
// begins with, the longest such text winning; 0 when none.
int LongestMatch(std::string_view body, const int* ids, size_t count, bool whole) {
  int best = 0;
  size_t bestLength = 0;
  for (size_t i = 0; i < count; ++i) {
    const std::string_view raw = MessageText(ids[i]);
    for (const std::string& candidate : {std::string(raw), StaticControlText(raw)}) {
      // Only a strictly longer candidate replaces the best so far, so between equal-length matches
      // the one earlier in the id table stays.
      if (candidate.empty() || candidate.size() <= bestLength) continue;
      const bool matches = whole ? body == candidate : StartsWith(body, candidate);
      if (matches) {
        best = ids[i];
        bestLength = candidate.size();
      }
    }
  }
  return best;
}

}  // namespace

ShownText RecogniseShownText(const std::string& text) {
  ShownText shown;
  std::string_view body = text;
  bool fullOperation = false;
  if (StartsWith(body, kFullOperationStatusPrefix)) {
    fullOperation = true;
    body.remove_prefix(kFullOperationStatusPrefix.size());
  }
  if (const int id = LongestMatch(body, kStatusIds, std::size(kStatusIds), true); id != 0) {
    shown.kind = ShownText::Kind::kStatus;
    shown.id = id;
    shown.fullOperation = fullOperation;
    return shown;
  }
  // The prefix is removed only for status texts, so the report search starts again from the whole
  // text.
  body = text;
  if (StartsWith(body, kBanner)) {
    // The banner line carries the error prefix; the message follows on the next line.
    const size_t lineEnd = body.find('\n');
    // A banner with no following line names no message, so the result stays kOther with id 0.
    if (lineEnd == std::string_view::npos) return shown;
    shown.banner = true;
    body.remove_prefix(lineEnd + 1);
  }
  if (const int id = LongestMatch(body, kReportIds, std::size(kReportIds), false); id != 0) {
    shown.kind = ShownText::Kind::kReport;
    shown.id = id;
  }
  return shown;
}

std::string WithoutCarriageReturns(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Only '\r' is dropped, so "a\r\nb" becomes "a\nb" and the line breaks themselves stay.
    if (c != '\r') out += c;
  }
  return out;
}

}  // namespace flash::cli
