/*
 * Counts the 512-byte blocks of the chip's flash areas and makes one pass over them with the
 * progress bar kept in step. StartBlockProgress sets the bar's range to BlockTotal, and WalkBlocks
 * moves the bar to the finished-block count before each block.
 */
#include "flash/link/area_walker.h"

#include "flash/link/control_commands.h"

namespace flash {

size_t AreaWalker::BlockTotal() const {
  size_t total = 0;
  for (int i = 0; i < settings_.chip.areaCount; ++i) {
    const FlashArea& area = settings_.chip.areas[static_cast<size_t>(i)];
    if (area.end < area.start) continue;
    // Rounds each area's byte count up to whole blocks: start 0 and end 0x1FF give (511 + 512) /
    // 512 = 1, and end 0x200 gives 2. An area whose end lies before its start adds nothing.
    total += (static_cast<uint64_t>(area.end) - area.start + kBlockSize) / kBlockSize;
  }
  return total;
}

void AreaWalker::StartBlockProgress(int messageId, bool fullOperation, const std::optional<std::string>& title) {
  progress_->SetForm(kFormCancellable, false, title);
  progress_.ShowStatusText(messageId, fullOperation);
  progress_->InitBar(0, static_cast<int>(BlockTotal()), 1, 0);
}

AreaWalker::Walk AreaWalker::WalkBlocks(int& blocks, const AreaStart& beginArea, const BlockStep& block) {
  blocks = 0;
  for (int i = 0; i < settings_.chip.areaCount; ++i) {
    const FlashArea& area = settings_.chip.areas[static_cast<size_t>(i)];
    if (beginArea && !beginArea(area)) return Walk::kStopped;
    for (uint64_t a = area.start; a <= area.end; a += kBlockSize) {
      progress_->SetPos(blocks);
      if (progress_->IsCancelled()) return Walk::kCancelled;
      const Step step = block(area, a);
      if (step == Step::kCancel) return Walk::kCancelled;
      if (step == Step::kStop) return Walk::kStopped;
      ++blocks;
    }
  }
  return Walk::kCompleted;
}

}  // namespace flash
