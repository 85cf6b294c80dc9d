/*
 * Turns the text of --fault into a Fault. The name before '=' picks a row of the fault table, and
 * the text after it is split at colons. Each argument in the row's shape is then either read or,
 * when left off the end, given its default. Ranges are checked here: N from 1, HH at most FF, LEN
 * below the read frame size, MS at most an hour. An OP must be one the row allows.
 */
#include "sim/fault_parser.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include "sim/board_codes.h"
#include "sim/fault_table.h"

namespace kvsim {

namespace {

// One hour in milliseconds.
constexpr uint32_t kMaxDelayMs = 3600000;
constexpr uint32_t kDefaultShortLength = 300;
constexpr uint32_t kDefaultNulCount = 3;
constexpr size_t kDetailBytes = 6;
constexpr uint8_t kDefaultNotBlankDetail[kDetailBytes] = {0x00, 0xFE, 0x00, 0x10, 0x12, 0x34};

bool ParseNumber(const std::string& text, int base, uint32_t& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, base);
  // strtoul must consume the whole text, so "12x" is refused; empty text was refused before the
  // call.
  if (*end != '\0' || v > 0xFFFFFFFFul) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

std::vector<std::string> SplitColons(const std::string& text) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (true) {
    const size_t colon = text.find(':', from);
    // Empty parts are kept: "read::5" gives "read", "" and "5", and a trailing colon gives an
    // empty last part that ParseNumber then refuses.
    parts.push_back(text.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  return parts;
}

void SetDefault(Argument argument, Fault& fault) {
  switch (argument) {
    case Argument::kDetail:
      fault.detail.assign(std::begin(kDefaultNotBlankDetail), std::end(kDefaultNotBlankDetail));
      break;
    case Argument::kLength:
      fault.value = kDefaultShortLength;
      break;
    case Argument::kRepeat:
      fault.value = kDefaultNulCount;
      break;
    default:  // N is 1 and OP the row's operation from the start; MS and HH are always given
      break;
  }
}

// "OP connect, erase or read", the operations an OP argument of row may name.
std::string ChoicesText(const FaultRow& row) {
  std::vector<const char*> names;
  for (size_t i = 0; i < kOperationCount; ++i) {
    const Operation op = static_cast<Operation>(i);
    if (Contains(row.choices, op)) names.push_back(OperationName(op));
  }
  std::string text = "OP ";
  for (size_t i = 0; i < names.size(); ++i) {
    // The last pair is joined by " or " and the others by ", ": three names give "connect, erase
    // or read".
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// Reads one argument into fault. Returns nothing, or what to add to "bad fault '...'"
// (empty when the argument is simply malformed).
std::optional<std::string> ReadArgument(Argument argument, const std::string& text, const FaultRow& row,
                                        Fault& fault) {
  switch (argument) {
    case Argument::kNth:
      // An empty string means the argument is malformed with nothing more to say; ParseFault then
      // reports only "bad fault '...'".
      if (!ParseNumber(text, 10, fault.nth)) return "";
      if (fault.nth == 0) return ": counts start at 1";
      return std::nullopt;
    case Argument::kOperation:
      if (!ParseOperation(text, fault.operation)) return "";
      if (!Contains(row.choices, fault.operation)) return std::string(": ") + row.name + " takes " + ChoicesText(row);
      return std::nullopt;
    case Argument::kDetail:
      // Exactly 12 characters, read as six two-digit hex pairs.
      if (text.size() != kDetailBytes * 2) return ": give 6 detail bytes as 12 hex digits";
      fault.detail.assign(kDetailBytes, 0);
      for (size_t i = 0; i < kDetailBytes; ++i) {
        uint32_t byte = 0;
        if (!ParseNumber(text.substr(i * 2, 2), 16, byte)) return "";
        fault.detail[i] = static_cast<uint8_t>(byte);
      }
      return std::nullopt;
    case Argument::kReplyByte:
      if (!ParseNumber(text, 16, fault.value) || fault.value > 0xFF) return "";
      return std::nullopt;
    case Argument::kLength:
      // LEN must stay below kReadFrameSize (515), which keeps the short-read slice of the read
      // frame in bounds.
      if (!ParseNumber(text, 10, fault.value) || fault.value >= codes::kReadFrameSize) return "";
      return std::nullopt;
    case Argument::kRepeat:
      if (!ParseNumber(text, 10, fault.value)) return "";
      return std::nullopt;
    case Argument::kDelayMs:
      if (!ParseNumber(text, 10, fault.value) || fault.value > kMaxDelayMs) return "";
      return std::nullopt;
  }
  return "";
}

}  // namespace

std::string ParseFault(const std::string& text, Fault& fault) {
  const size_t eq = text.find('=');
  // With no '=', eq is npos and the whole text is taken as the name.
  const FaultRow* row = FindFaultRow(std::string_view(text).substr(0, eq));
  if (row == nullptr) return "unknown fault '" + text + "'";
  const std::vector<std::string> args =
      eq == std::string::npos ? std::vector<std::string>{} : SplitColons(text.substr(eq + 1));
  const std::string bad = "bad fault '" + text + "'";
  const ArgumentShape& shape = row->shape;
  // The count is checked before anything is read: kOpNthRepeat accepts one to three arguments.
  if (args.size() < shape.required || args.size() > shape.count) return bad;
  // The fault is cleared only after the name and count pass. A later bad argument returns with
  // fault partly filled.
  fault = Fault{};
  fault.type = row->type;
  fault.operation = row->operation;
  fault.text = text;
  // The loop walks the shape's slots, not the given arguments, so each slot missing from the end
  // gets its default.
  for (size_t i = 0; i < shape.count; ++i) {
    if (i >= args.size()) {
      SetDefault(shape.arguments[i], fault);
    } else if (const auto problem = ReadArgument(shape.arguments[i], args[i], *row, fault)) {
      return bad + *problem;
    }
  }
  return "";
}

}  // namespace kvsim
