// A walk over every 512-byte block of every flash area in list order, with the progress
// window's bar counting the blocks and its Cancel button ending the walk between blocks.
// Program & Verify, Read & Compare and Copy are each one walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "flash/link/command_progress.h"
#include "flash/link/link_settings.h"

namespace flash {

class AreaWalker {
 public:
  enum class Walk { kCompleted, kCancelled, kStopped };
  enum class Step { kNext, kCancel, kStop };
  using AreaStart = std::function<bool(const FlashArea&)>;
  using BlockStep = std::function<Step(const FlashArea&, uint64_t address)>;

  AreaWalker(const LinkSettings& settings, CommandProgress& progress) : settings_(settings), progress_(progress) {}

  // Blocks in all areas: the bar's range.
  size_t BlockTotal() const;
  // The cancellable form with the step's status text and a bar of one step per block.
  void StartBlockProgress(int messageId, bool fullOperation, const std::optional<std::string>& title);
  // beginArea (when given) runs before each area's blocks, and false from it stops the walk.
  // blocks: the blocks done, whatever the outcome.
  Walk WalkBlocks(int& blocks, const AreaStart& beginArea, const BlockStep& block);

 private:
  const LinkSettings& settings_;
  CommandProgress& progress_;
};

}  // namespace flash
