/*
 * Finds temporary files of the form ".<name>.<pid>-<n>.tmp" in the target's directory and deletes
 * those whose creator has ended. TemporaryOwner parses the pid from each listed name, and
 * ProcessRuns asks the kernel whether that pid still exists. RemoveStaleTemporaries counts only
 * the unlinks that succeed.
 */
#include "platform/stale_temporaries.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace platform {
namespace {

// The pid in "<prefix><pid>-<n>.tmp", or 0 when the name is not of that shape.
pid_t TemporaryOwner(std::string_view name, std::string_view prefix) {
  // The name must be strictly longer than the prefix, so a bare prefix with nothing after it is
  // rejected.
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return 0;
  std::string_view rest = name.substr(prefix.size());
  constexpr std::string_view kSuffix = ".tmp";
  if (rest.size() <= kSuffix.size() || rest.substr(rest.size() - kSuffix.size()) != kSuffix) return 0;
  rest.remove_suffix(kSuffix.size());
  const size_t dash = rest.find('-');
  // The dash must have digits on both sides. For example, with prefix ".a." the name ".a.12-3.tmp"
  // leaves rest "12-3", so dash is 1 and the pid is 12.
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size()) return 0;
  long long pid = 0;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (i == dash) continue;
    if (rest[i] < '0' || rest[i] > '9') return 0;
    if (i < dash) {
      pid = pid * 10 + (rest[i] - '0');
      // Stops before the value can pass the largest 32-bit pid_t.
      if (pid > 0x7FFFFFFF) return 0;
    }
  }
  return static_cast<pid_t>(pid);
}

// EPERM means the process exists but may not be signalled, so it still counts as running.
bool ProcessRuns(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

int RemoveStaleTemporaries(const std::string& target) {
  const size_t slash = target.rfind('/');
  // The directory keeps its trailing slash so that it can be joined directly to an entry name. A
  // bare name lists "." instead.
  const std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.empty()) return 0;
  // The same shortened name ReplacementFile gives its temporary files.
  std::string prefix(1, '.');
  prefix.append(name, 0, 200);
  prefix.push_back('.');
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = readdir(listing)) {
    const pid_t owner = TemporaryOwner(entry->d_name, prefix);
    // Skips names that are not temporaries (0), this process's own files, and files whose owner
    // still runs.
    if (owner <= 0 || owner == getpid() || ProcessRuns(owner)) continue;
    std::string path = slash == std::string::npos ? std::string() : dir;
    path += entry->d_name;
    if (unlink(path.c_str()) == 0) ++removed;
  }
  closedir(listing);
  return removed;
}

}  // namespace platform
