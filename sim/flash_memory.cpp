/*
 * Keeps the simulated flash as one byte vector that runs from the first area's start to the last
 * area's end and starts as all 0xFF. Program and EraseFrom change only bytes inside areas, and
 * every byte they change widens one pending range [changedBegin_, changedEnd_) through
 * MarkChanged. SaveChanges writes just that range into the image file with pwrite, and falls back
 * to Save, which replaces the whole file. Load and each successful save reset the range to empty.
 * FirstNotBlank and EraseFrom both use FirstData's page-wise scan for bytes that are not 0xFF.
 */
#include "sim/flash_memory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/replacement_file.h"
#include "platform/text_file.h"

namespace kvsim {

FlashMemory::FlashMemory(std::vector<FlashArea> areas) : areas_(std::move(areas)) {
  // The image needs areas_ to be non-empty and ordered by address, because it spans from the first
  // start to the last end inclusive. Areas 0x0000-0x0FFF and 0x2000-0x2FFF give 0x3000 bytes, and
  // the gap between them is included.
  bytes_.assign(static_cast<size_t>(areas_.back().end - areas_.front().start) + 1, 0xFF);
}

bool FlashMemory::Covers(uint32_t address, size_t length) const {
  if (length == 0) return false;
  // The sum is done in 64 bits, so address 0xFFFFFFFF with length 2 gives 0x100000000 and fails
  // the area test instead of wrapping to 0.
  const uint64_t last = static_cast<uint64_t>(address) + length - 1;
  return std::any_of(areas_.begin(), areas_.end(),
                     [&](const FlashArea& a) { return address >= a.start && last <= a.end; });
}

bool FlashMemory::Program(uint32_t address, const uint8_t* data, size_t length) {
  // Only the first byte has to lie in an area. Later bytes that fall outside every area are
  // skipped one by one below and do not make the result false.
  if (!Covers(address, 1)) return false;
  bool ok = true;
  for (size_t i = 0; i < length; ++i) {
    const uint64_t a = static_cast<uint64_t>(address) + i;
    if (a > 0xFFFFFFu || !Covers(static_cast<uint32_t>(a), 1)) continue;
    const size_t offset = static_cast<size_t>(a - Base());
    uint8_t& cell = bytes_[offset];
    // NOR programming stores old AND new. Cell 0xF0 with data 0x3C becomes 0x30, which is not
    // 0x3C, so ok turns false, yet the bits that could be cleared stay cleared.
    const uint8_t result = static_cast<uint8_t>(cell & data[i]);
    if (result != data[i]) ok = false;
    // Only bytes whose value actually moves widen the changed range, so programming the same data
    // again leaves nothing to save.
    if (result != cell) MarkChanged(offset, offset + 1);
    cell = result;
  }
  return ok;
}

namespace {

// The first byte in [begin, end) that is not 0xFF, compared a page at a time: a full-flash
// erase or blank search takes microseconds, so a reply due before it is not held up.
const uint8_t* FirstData(const uint8_t* begin, const uint8_t* end) {
  static const std::array<uint8_t, 4096> kBlank = [] {
    std::array<uint8_t, 4096> blank{};
    blank.fill(0xFF);
    return blank;
  }();
  while (begin < end) {
    const size_t n = std::min(static_cast<size_t>(end - begin), kBlank.size());
    if (std::memcmp(begin, kBlank.data(), n) != 0) break;
    begin += n;
  }
  while (begin < end && *begin == 0xFF) ++begin;
  return begin;
}

}  // namespace

bool FlashMemory::EraseFrom(uint32_t address, size_t limitBytes) {
  if (!Covers(address, 1)) return false;
  size_t left = limitBytes;
  for (const FlashArea& a : areas_) {
    // Areas that end below address are skipped. Once limitBytes are used up, every later area is
    // left untouched.
    if (a.end < address || left == 0) continue;
    const uint32_t from = std::max(a.start, address);
    // Area ends are inclusive. Erasing the area 0x1000-0x1FFF from 0x1800 with no limit covers
    // 0x800 bytes, and a smaller left cuts that short.
    const size_t length = std::min<size_t>(static_cast<size_t>(a.end - from) + 1, left);
    left -= length;
    uint8_t* begin = bytes_.data() + (from - Base());
    uint8_t* end = begin + length;
    // Leading bytes that are already 0xFF are not marked as changed, so erasing a blank area
    // leaves nothing to save.
    uint8_t* data = begin + (FirstData(begin, end) - begin);
    if (data == end) continue;
    MarkChanged(static_cast<size_t>(data - bytes_.data()), static_cast<size_t>(end - bytes_.data()));
    std::fill(data, end, uint8_t{0xFF});
  }
  return true;
}

std::optional<uint32_t> FlashMemory::FirstNotBlank(uint32_t address) const {
  for (const FlashArea& a : areas_) {
    if (a.end < address) continue;
    const uint8_t* begin = bytes_.data() + (std::max(a.start, address) - Base());
    const uint8_t* end = bytes_.data() + (a.end - Base()) + 1;
    const uint8_t* data = FirstData(begin, end);
    // Adding Base() turns the vector offset back into a flash address.
    if (data != end) return static_cast<uint32_t>(Base() + static_cast<size_t>(data - bytes_.data()));
  }
  return std::nullopt;
}

void FlashMemory::Read(uint32_t address, uint8_t* out, size_t length) const {
  for (size_t i = 0; i < length; ++i) {
    const uint64_t a = static_cast<uint64_t>(address) + i;
    // The bounds are those of the whole image, so gap bytes read back as their stored 0xFF, and
    // addresses outside the image read as 0xFF.
    out[i] = (a >= Base() && a - Base() < bytes_.size()) ? bytes_[static_cast<size_t>(a - Base())] : 0xFF;
  }
}

bool FlashMemory::Load(const std::string& path) {
  std::string contents;
  // A file of any other length is refused, and the memory keeps its current contents.
  if (!platform::ReadWholeFile(path, contents) || contents.size() != bytes_.size()) return false;
  std::copy(contents.begin(), contents.end(), bytes_.begin());
  // The memory now matches the file, so no change is pending.
  changedBegin_ = SIZE_MAX;
  changedEnd_ = 0;
  return true;
}

void FlashMemory::MarkChanged(size_t begin, size_t end) {
  // One range holds every change. Changes at offsets 10 and 5000 make SaveChanges rewrite offsets
  // 10 through 5000.
  changedBegin_ = std::min(changedBegin_, begin);
  changedEnd_ = std::max(changedEnd_, end);
}

bool FlashMemory::SaveChanges(const std::string& path) {
  if (!HasChanges()) return true;
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  struct stat st {};
  // A missing file, a file that cannot be examined, or one of the wrong size cannot be patched in
  // place, so the whole image goes through Save instead.
  if (fd < 0 || fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) != bytes_.size()) {
    if (fd >= 0) close(fd);
    return Save(path);
  }
  size_t done = changedBegin_;
  while (done < changedEnd_) {
    // pwrite may write fewer bytes than asked, so the loop carries on from where it stopped. A
    // zero or error result ends the loop with done short of changedEnd_.
    const ssize_t n = pwrite(fd, bytes_.data() + done, changedEnd_ - done, static_cast<off_t>(done));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // On failure the pending range is kept, so the next call writes the same bytes again.
  const bool ok = close(fd) == 0 && done == changedEnd_;
  if (ok) {
    changedBegin_ = SIZE_MAX;
    changedEnd_ = 0;
  }
  return ok;
}

// A uniquely named temporary file beside the image, renamed over it, so a reader sees the
// old or the new image, never half of one, and boards started side by side never share a
// temporary name.
bool FlashMemory::Save(const std::string& path) {
  platform::ReplacementFile file;
  if (!file.Create(path) || !file.Write(bytes_.data(), bytes_.size()) || !file.Commit()) return false;
  // The whole image is now in the file, so nothing is pending.
  changedBegin_ = SIZE_MAX;
  changedEnd_ = 0;
  return true;
}

}  // namespace kvsim
