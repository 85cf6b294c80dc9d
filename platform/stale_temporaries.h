// Temporary files that a killed process left beside a file it was replacing
// (".name.<pid>-<n>.tmp", see ReplacementFile): removed when the next write of that file
// starts, once the process that made them has ended.
#pragma once

#include <string>

namespace platform {

// Removes every ".name.<pid>-<n>.tmp" beside target whose process no longer runs. Returns
// how many were removed.
int RemoveStaleTemporaries(const std::string& target);

}  // namespace platform
