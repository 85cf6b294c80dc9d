// The steps that walk every flash area block by block: Program & Verify writes the image
// into the target, Read & Compare reads the target back against the image, and Copy reads
// it out into an S-format or Intel-Hex file.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "flash/link/flash_link.h"
#include "flash/output/read_out_writer.h"
#include "flash/texts/messages.h"

namespace flash {

using Step = AreaWalker::Step;
using Walk = AreaWalker::Walk;

// Shows the cancelled text, waits for OK, then purges both port queues, so a later command does
// not read what was left over from the interrupted transfer.
void FlashLink::EndCancelled() {
  progress_->SetInfoText(StaticControlText(MessageText(kMsgCancelled)));
  progress_->SetButtonCaption("OK");
  progress_->WaitForButton();
  port_.Purge(PurgeWhat::kInputAndOutput);
}

// The caller chooses which message a failed read call reports: Read & Compare passes
// kMsgPortReadError and Copy passes kMsgReadError. Cancelling and a lost link add no report here.
void FlashLink::ReportReadFailure(ReadBlockResult result, int readCallFailedMessage) {
  switch (result) {
    case ReadBlockResult::kTimedOut: Report(kMsgTimeout, kFatal, kErrorSound); break;
    case ReadBlockResult::kBadStatus: Report(kMsgReadError, kFatal, kErrorSound); break;
    case ReadBlockResult::kReadCallFailed: Report(readCallFailedMessage, kFatal, kErrorSound); break;
    case ReadBlockResult::kDone:
    case ReadBlockResult::kCancelled:
    case ReadBlockResult::kLinkLost:  // reported when it was lost
      break;
  }
}

StepOutcome FlashLink::ProgramAndVerify(bool fullOperation) {
  walker_.StartBlockProgress(kMsgProgramming, fullOperation, std::nullopt);

  const uint32_t base = settings_.chip.areas[0].start;
  const uint8_t* image = image_->Data();
  int blocks = 0;
  const Walk walk = walker_.WalkBlocks(blocks, nullptr, [&](const FlashArea& area, uint64_t a) {
    // The block's image bytes; those beyond the area's end go out as erased bytes.
    uint8_t block[kBlockSize];
    // Only the part of the block inside the area comes from the image. For example, with the area
    // ending at 0x10FF, a block at 0x10F0 takes 16 image bytes and the rest is 0xFF.
    const uint64_t inArea = std::min<uint64_t>(kBlockSize, uint64_t{area.end} - a + 1);
    std::memcpy(block, image + (a - base), inArea);
    std::memset(block + inArea, 0xFF, kBlockSize - inArea);
    bool blank = true;
    for (uint8_t byte : block) blank = blank && byte == 0xFF;
    // Nothing is sent for a block that is all 0xFF.
    if (blank) return Step::kNext;
    switch (commands_.WriteFlashBlock(static_cast<uint32_t>(a), block)) {
      case WriteBlockResult::kDone: return Step::kNext;
      case WriteBlockResult::kCancelled: return Step::kCancel;
      case WriteBlockResult::kFailed: return Step::kStop;
    }
    // This is never reached while the switch covers every WriteBlockResult; it makes the lambda
    // always return a step.
    return Step::kStop;
  });
  // A stopped walk returns at once, with no report of its own and no final progress position.
  if (walk == Walk::kStopped) return StepOutcome::kFailed;
  progress_->SetPos(blocks);
  if (walk == Walk::kCancelled) {
    EndCancelled();
    return StepOutcome::kCancelled;
  }
  // The timing entry is kTimingAuto inside Full Operation and kTimingProgram otherwise; the
  // success message differs in the same way.
  logs_.WriteTimingEntry(fullOperation ? kTimingAuto : kTimingProgram);
  Report(fullOperation ? kMsgFullOperationOk : kMsgProgramOk, kNotice, kCompletionSound);
  return StepOutcome::kDone;
}

StepOutcome FlashLink::ReadAndCompare() {
  port_.ClearErrors();
  walker_.StartBlockProgress(kMsgReadingComparing, false, std::nullopt);

  const uint32_t base = settings_.chip.areas[0].start;
  const uint8_t* image = image_->Data();
  int blocks = 0;
  uint8_t frame[kFrameSize];
  const Walk walk = walker_.WalkBlocks(blocks, nullptr, [&](const FlashArea& area, uint64_t a) {
    const ReadBlockResult result = commands_.ReadFlashBlock(static_cast<uint32_t>(a), frame);
    if (result == ReadBlockResult::kCancelled) return Step::kCancel;
    if (result != ReadBlockResult::kDone) {
      ReportReadFailure(result, kMsgPortReadError);
      return Step::kStop;
    }
    // Big-endian 16-bit words; a byte beyond the area's end is shown but not compared.
    for (uint64_t off = 0; off < kBlockSize && a + off <= area.end; off += 2) {
      const uint64_t at = a + off - base;
      const bool secondInArea = a + off + 1 <= area.end;
      const unsigned flashWord = 256u * frame[off] + frame[off + 1];
      const unsigned fileHigh = image[at];
      const unsigned fileLow = secondInArea ? image[at + 1] : 0xFFu;
      const unsigned fileWord = 256u * fileHigh + fileLow;
      const bool differs = frame[off] != fileHigh || (secondInArea && frame[off + 1] != fileLow);
      if (differs) {
        char detail[96];
        std::snprintf(detail, sizeof detail, " ErrorAddress = 0x%08X\r\n Flash    : 0x%04X\r\n HexFile : 0x%04X",
                      static_cast<unsigned>(a + off), flashWord, fileWord);
        // The first difference is reported as a notice with the error sound and its address and
        // both words. The walk then stops, so the step returns kFailed.
        Report(kMsgCompareDiffers, kNotice, kErrorSound, detail);
        return Step::kStop;
      }
    }
    return Step::kNext;
  });
  if (walk == Walk::kStopped) return StepOutcome::kFailed;
  progress_->SetPos(blocks);
  if (walk == Walk::kCancelled) {
    EndCancelled();
    return StepOutcome::kCancelled;
  }
  logs_.WriteTimingEntry(kTimingRead);
  Report(kMsgCompareOk, kNotice, kCompletionSound);
  return StepOutcome::kDone;
}

StepOutcome FlashLink::CopyFlashToFile() {
  port_.ClearErrors();
  // copyFormat is dereferenced here, so it must be set before Copy runs.
  const ReadOutFormat& format = *settings_.copyFormat;
  SaveFileRequest request;
  request.filter = format.filter;
  request.defaultExtension = format.defaultExtension;
  request.initialDirectory = settings_.hexFilePath;
  const std::optional<std::string> path = ui_.AskSaveFileName(request);
  // A declined save dialog ends the step as cancelled before any progress window or file exists.
  if (!path) return StepOutcome::kCancelled;

  if (!progress_.Create("Copy")) return StepOutcome::kFailed;
  walker_.StartBlockProgress(kMsgCopying, false, std::string("Copy"));
  logs_.MarkCommandStart();

  ReadOutWriter writer(format);
  // A file that cannot be created is reported in a box owned by the main window. The progress
  // window is destroyed before returning.
  if (writer.Create(*path) != ReadOutStatus::kOk) {
    ui_.ShowMessageBox(kOpenFileErrorText, kReadOutCaption, MessageIcon::kExclamation, BoxOwner::kMainWindow);
    progress_.Destroy();
    return StepOutcome::kFailed;
  }
  // A write failure is shown at once; the read-out then ends as failed.
  auto written = [this](ReadOutStatus status) {
    if (status == ReadOutStatus::kOk) return true;
    ui_.ShowMessageBox(ReadOutStatusText(status), kReadOutCaption, MessageIcon::kExclamation,
                       BoxOwner::kProgressWindow);
    return false;
  };

  int blocks = 0;
  uint8_t frame[kFrameSize];
  Walk walk = Walk::kStopped;
  // If the header cannot be written, walk stays kStopped, so the writer is abandoned below.
  if (written(writer.WriteHeader())) {
    walk = walker_.WalkBlocks(
        blocks, [&](const FlashArea& area) { return written(writer.BeginArea(area.start, area.end)); },
        [&](const FlashArea&, uint64_t a) {
          const ReadBlockResult result = commands_.ReadFlashBlock(static_cast<uint32_t>(a), frame);
          if (result == ReadBlockResult::kCancelled) return Step::kCancel;
          if (result != ReadBlockResult::kDone) {
            ReportReadFailure(result, kMsgReadError);
            return Step::kStop;
          }
          const bool ok =
              written(writer.WriteBlock(static_cast<uint32_t>(a), std::span<const uint8_t>(frame, kBlockSize)));
          return ok ? Step::kNext : Step::kStop;
        });
  }
  // The position is only set if the progress window still exists.
  if (progress_) progress_->SetPos(blocks);

  StepOutcome outcome = StepOutcome::kFailed;
  switch (walk) {
    case Walk::kCompleted:
      logs_.WriteTimingEntry(kTimingCopy);
      // Even after a completed walk, a failing Finish abandons the writer and the step ends as
      // failed.
      if (written(writer.Finish())) {
        Report(kMsgCopyOk, kNotice, kCompletionSound);
        outcome = StepOutcome::kDone;
      } else {
        writer.Abandon();
      }
      break;
    case Walk::kCancelled:
      writer.Abandon();
      EndCancelled();
      outcome = StepOutcome::kCancelled;
      break;
    case Walk::kStopped:
      writer.Abandon();
      break;
  }
  // Every path after the progress window was created ends here, so the window is destroyed
  // whatever the outcome.
  progress_.Destroy();
  return outcome;
}

}  // namespace flash
