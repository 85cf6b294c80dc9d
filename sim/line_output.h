// Hands the board's bytes to the pseudo-terminal.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kvsim {

// One write() of size bytes; returns what write() returns.
using LineWrite = std::function<ssize_t(const uint8_t* data, size_t size)>;

// Writes the bytes waiting in outgoing and takes off the front what was written. All of them
// go in one write, or with byteWrites each byte in a write of its own, as from an adapter
// that passes every byte on by itself. What the line has no room for stays for the next call.
void WriteOutgoing(std::vector<uint8_t>& outgoing, bool byteWrites, const LineWrite& write);

}  // namespace kvsim
