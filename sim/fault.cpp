/*
 * Maps the operation names an OP argument may use to Operation values and back, through a single
 * table.
 */
#include "sim/fault.h"

namespace kvsim {

namespace {

struct OperationNameEntry {
  const char* name;
  Operation op;
};

// The operations a fault's OP argument can name.
constexpr OperationNameEntry kNamedOperations[] = {
    {"connect", Operation::kConnect}, {"erase", Operation::kErase},   {"blank", Operation::kBlank},
    {"write", Operation::kWrite},     {"read", Operation::kRead},     {"exec", Operation::kExec},
    {"autoerase", Operation::kAutoErase},
};

}  // namespace

bool ParseOperation(const std::string& text, Operation& op) {
  for (const auto& e : kNamedOperations) {
    if (text == e.name) {
      op = e.op;
      return true;
    }
  }
  return false;
}

const char* OperationName(Operation op) {
  for (const auto& e : kNamedOperations) {
    if (e.op == op) return e.name;
  }
  // kFrame and kBootReply are not in the table, so OP cannot name them. kFrame reads "frame", and
  // any other value left over reads "boot-reply".
  return op == Operation::kFrame ? "frame" : "boot-reply";
}

}  // namespace kvsim
