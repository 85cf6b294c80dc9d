// The steps of the commands that talk to the board without walking the flash: the
// download, erase, blank check, and the blank pre-check of Full Operation. Each reports its
// own outcome; inside Full Operation a step that succeeds says nothing.
#include <cstdio>

#include "flash/link/flash_link.h"
#include "flash/texts/messages.h"

namespace flash {

bool FlashLink::DownloadControlProgram(bool fullOperation) {
  port_.Close();
  progress_.ShowStatusText(kMsgDownloading, fullOperation);
  const bool transferred = download_.Transfer();
  if (transferred) {
    if (!fullOperation) {
      logs_.WriteTimingEntry(kTimingDownload);
      Report(kMsgDownloadOk, kNotice, kCompletionSound);
    }
    downloaded_ = true;
    ui_.ShowDownloadState(true);
  } else {
    ResetDownloadState();
    ui_.FocusChipList();
    port_.Close();
  }
  if (progress_) progress_->SetPos(0);
  return transferred;
}

bool FlashLink::EraseFlash(bool fullOperation) {
  progress_.ShowStatusText(kMsgErasing, fullOperation);
  const StatusReply reply = commands_.Erase(settings_.chip.areas[0].start);
  switch (reply.kind) {
    case StatusReply::Kind::kLinkLost:
      return false;  // the fatal report has been shown
    case StatusReply::Kind::kTimedOut:
      Report(kMsgTimeout, kFatal, kErrorSound);
      return false;
    case StatusReply::Kind::kStatus:
      break;
  }
  if (reply.status == kStatusDone) {
    if (!fullOperation) {
      logs_.WriteTimingEntry(kTimingErase);
      Report(kMsgEraseOk, kNotice, kCompletionSound);
    }
    return true;
  }
  Report(reply.status == kStatusFailedOrNotBlank ? kMsgEraseError : kMsgCommunicationError, kNotice, kErrorSound);
  return false;
}

// The pre-check of Full Operation: a reply the control program never gives is reported, so
// the user learns why Full Operation stopped, as Blank Check alone would tell.
Precheck FlashLink::PrecheckBlank() {
  uint8_t detail[kBlankDetailSize] = {};
  return RunBlankCheck(true, detail);
}

Precheck FlashLink::RunBlankCheck(bool fullOperation, uint8_t* detail) {
  progress_.ShowStatusText(kMsgBlankChecking, fullOperation);
  const StatusReply reply = commands_.BlankCheck(settings_.chip.areas[0].start, detail);
  switch (reply.kind) {
    case StatusReply::Kind::kLinkLost:
      return Precheck::kStopped;
    case StatusReply::Kind::kTimedOut:
      Report(kMsgTimeout, kFatal, kErrorSound);
      return Precheck::kStopped;
    case StatusReply::Kind::kStatus:
      break;
  }
  if (reply.status == kStatusDone) return Precheck::kBlank;
  if (reply.status == kStatusFailedOrNotBlank) return Precheck::kNotBlank;
  // A reply the control program never gives.
  Report(kMsgCommunicationError, kFatal, kErrorSound);
  return Precheck::kStopped;
}

bool FlashLink::BlankCheckFlash(bool fullOperation) {
  uint8_t d[kBlankDetailSize] = {};
  switch (RunBlankCheck(fullOperation, d)) {
    case Precheck::kStopped:
      return false;
    case Precheck::kBlank:
      if (!fullOperation) {
        logs_.WriteTimingEntry(kTimingBlank);
        Report(kMsgBlankOk, kNotice, kCompletionSound);
      }
      return true;
    case Precheck::kNotBlank:
      break;
  }
  if (!fullOperation) {
    char detail[80];
    std::snprintf(detail, sizeof detail, " ErrorAddress = 0x%02X%02X%02X%02X\r\n Flash : 0x%02X%02X", d[0], d[1],
                  d[2], d[3], d[4], d[5]);
    Report(kMsgNotErased, kNotice, kErrorSound, detail);
  } else {
    Report(kMsgNotErased, kError, kErrorSound);
  }
  return false;
}

}  // namespace flash
