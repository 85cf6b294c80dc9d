// Reads the text of --fault by the fault table.
#pragma once

#include <string>

#include "sim/fault.h"

namespace kvsim {

// Fills fault from text ("NAME" or "NAME=ARG[:ARG...]"). Returns an empty string, or what
// is wrong with text.
std::string ParseFault(const std::string& text, Fault& fault);

}  // namespace kvsim
