// Every fault kvsim offers, one row each: the name typed before '=', what it counts, the
// arguments it takes and its help. Parsing --fault and the fault part of --help read it.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "sim/fault.h"

namespace kvsim {

// One argument after '=' (arguments are separated by ':').
enum class Argument : uint8_t {
  kNth,        // N: the occurrence the fault fires at
  kOperation,  // OP: the operation it counts
  kDetail,     // HEX12: the 6 detail bytes of a not-blank answer
  kReplyByte,  // HH: the first byte of a boot-ROM reply
  kLength,     // LEN: the bytes of a read frame that arrive
  kRepeat,     // COUNT: NUL bytes before a status
  kDelayMs,    // MS: time until the line vanishes
};

// The arguments in order; the first `required` must be given, the others may be left off
// from the end.
struct ArgumentShape {
  std::array<Argument, 3> arguments;
  uint8_t count;
  uint8_t required;
};

// The operations an OP argument may name, one bit each.
using OperationSet = uint32_t;
constexpr OperationSet OperationsOf(std::initializer_list<Operation> ops) {
  OperationSet set = 0;
  for (Operation op : ops) set |= OperationSet{1} << static_cast<unsigned>(op);
  return set;
}
constexpr bool Contains(OperationSet set, Operation op) {
  return (set & (OperationSet{1} << static_cast<unsigned>(op))) != 0;
}

struct FaultRow {
  const char* name;        // as typed before '='
  FaultType type;
  Operation operation;     // what it counts; with an OP argument, what it counts when the
                           // argument may be and is left off
  OperationSet choices;    // what an OP argument may name (none without one)
  ArgumentShape shape;
  const char* help;        // its --help lines, separated by '\n'
};

std::span<const FaultRow> FaultRows();
const FaultRow* FindFaultRow(std::string_view name);

// The arguments as --help writes them, e.g. "OP[:N[:COUNT]]".
std::string ShapeText(const ArgumentShape& shape);

// The text of --help that lists the faults.
std::string FaultHelpText();

}  // namespace kvsim
