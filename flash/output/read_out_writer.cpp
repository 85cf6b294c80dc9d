#include "flash/output/read_out_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "flash/output/record_format.h"

namespace flash {
namespace {

constexpr uint64_t kRecordBytes = 16;
// Collected lines are written to the file once they reach this size.
constexpr size_t kFlushSize = 64 * 1024;

ReadOutStatus StatusFromErrno(int error) {
  return error == ENOSPC || error == EDQUOT ? ReadOutStatus::kDiskFull
                                            : ReadOutStatus::kWriteFailed;
}

// An existing file of that name (or the file a symbolic link of that name points to) must be a
// regular file we may write, as if it were opened for writing.
bool MayReplace(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode) && access(path.c_str(), W_OK) == 0;
}

}  // namespace

const char* ReadOutStatusText(ReadOutStatus status) {
  switch (status) {
    case ReadOutStatus::kOk: return "";
    case ReadOutStatus::kOpenFailed: return kOpenFileErrorText;
    case ReadOutStatus::kDiskFull: return kDiskFullErrorText;
    case ReadOutStatus::kWriteFailed: return kWriteFileErrorText;
  }
  return kWriteFileErrorText;
}

ReadOutStatus ReadOutWriter::Create(const std::string& path) {
  Abandon();
  if (!MayReplace(path) || !file_.Create(path)) return ReadOutStatus::kOpenFailed;
  pending_.reserve(kFlushSize + kRecordLineBufferSize);
  return ReadOutStatus::kOk;
}

ReadOutStatus ReadOutWriter::WriteHeader() {
  if (!file_.IsOpen()) return ReadOutStatus::kWriteFailed;
  return records_->Header(Lines());
}

ReadOutStatus ReadOutWriter::BeginArea(uint32_t start, uint32_t end) {
  areaStart_ = start;
  areaLimit_ = static_cast<uint64_t>(end) + 1;
  if (!file_.IsOpen()) return ReadOutStatus::kWriteFailed;
  return records_->BeginArea(Lines(), start);
}

ReadOutStatus ReadOutWriter::WriteBlock(uint32_t address, std::span<const uint8_t> bytes) {
  uint64_t current = address;
  const uint64_t limit = std::min<uint64_t>(areaLimit_, current + bytes.size());
  while (current < limit) {
    // Records are cut at multiples of 16 bytes from the area's start.
    const uint64_t fromStart = current >= areaStart_ ? current - areaStart_ : 0;
    const uint64_t toGrid = kRecordBytes - fromStart % kRecordBytes;
    const uint64_t n = std::min(toGrid, limit - current);
    const auto chunk =
        bytes.subspan(static_cast<size_t>(current - address), static_cast<size_t>(n));
    const ReadOutStatus status = records_->Data(Lines(), chunk, static_cast<uint32_t>(current));
    if (status != ReadOutStatus::kOk) return status;
    current += n;
  }
  return file_.IsOpen() ? ReadOutStatus::kOk : ReadOutStatus::kWriteFailed;
}

ReadOutStatus ReadOutWriter::WriteLine(const char* line, size_t length) {
  if (!file_.IsOpen() || length == 0) return Fail(ReadOutStatus::kWriteFailed);
  // Records are formatted with LF; the file carries CR LF.
  pending_.append(line, length - 1).append("\r\n", 2);
  return pending_.size() >= kFlushSize ? Flush() : ReadOutStatus::kOk;
}

ReadOutStatus ReadOutWriter::Flush() {
  const bool written = file_.Write(pending_.data(), pending_.size());
  pending_.clear();
  return written ? ReadOutStatus::kOk : Fail(StatusFromErrno(file_.Error()));
}

ReadOutStatus ReadOutWriter::Finish() {
  if (!file_.IsOpen()) return ReadOutStatus::kWriteFailed;
  ReadOutStatus status = records_->End(Lines());
  if (status == ReadOutStatus::kOk) status = Flush();
  if (status != ReadOutStatus::kOk) return status;
  return file_.Commit() ? ReadOutStatus::kOk : StatusFromErrno(file_.Error());
}

ReadOutStatus ReadOutWriter::Fail(ReadOutStatus status) {
  Abandon();
  return status;
}

void ReadOutWriter::Abandon() {
  pending_.clear();
  file_.Abandon();
}

}  // namespace flash
