/*
 * Drains the front of the pending output buffer through the write function it is given, either in
 * one call or one byte per call, and keeps whatever was not accepted for the next call.
 */
#include "sim/line_output.h"

namespace kvsim {

void WriteOutgoing(std::vector<uint8_t>& outgoing, bool byteWrites, const LineWrite& write) {
  if (outgoing.empty()) return;
  size_t written = 0;
  // In byte mode, the first write that does not return 1 stops the loop and leaves that byte and
  // the rest queued.
  if (byteWrites) {
    while (written < outgoing.size() && write(outgoing.data() + written, 1) == 1) ++written;
  } else {
    const ssize_t n = write(outgoing.data(), outgoing.size());
    // A zero or negative return counts as nothing written, and a short count keeps the tail.
    if (n > 0) written = static_cast<size_t>(n);
  }
  outgoing.erase(outgoing.begin(), outgoing.begin() + static_cast<std::ptrdiff_t>(written));
}

}  // namespace kvsim
