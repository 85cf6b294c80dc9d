// A board's replies taken from the fuzz input: each write of the programmer takes the next
// chunk (a length byte, then that many bytes); when the input ends, the board falls silent.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz_replies {

class ReplyStream {
 public:
  // maxChunk: the longest chunk one write brings back.
  ReplyStream(const uint8_t* data, size_t size, size_t maxChunk) : data_(data), size_(size), maxChunk_(maxChunk) {}

  std::vector<uint8_t> Next() {
    if (at_ >= size_) return {};
    const size_t wanted = data_[at_] % (maxChunk_ + 1);
    ++at_;
    const size_t n = std::min(wanted, size_ - at_);
    std::vector<uint8_t> chunk(data_ + at_, data_ + at_ + n);
    at_ += n;
    return chunk;
  }
  // One yes/no from the input (an answer the user gives); no once the input ends.
  bool Take() {
    if (at_ >= size_) return false;
    return (data_[at_++] & 1) != 0;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t maxChunk_;
  size_t at_ = 0;
};

}  // namespace fuzz_replies
