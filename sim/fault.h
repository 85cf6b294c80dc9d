// One fault chosen for a run (--fault FAULT), and the operations faults act on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvsim {

// What a fault acts on: the commands of the running program, the boot ROM's replies, and
// every frame the board takes in (a boot-ROM request, a command, a write block's data).
enum class Operation { kConnect, kErase, kBlank, kWrite, kRead, kExec, kAutoErase, kBootReply, kFrame };
inline constexpr size_t kOperationCount = static_cast<size_t>(Operation::kFrame) + 1;

// The operations an OP argument names (connect ... autoerase); false for any other text.
bool ParseOperation(const std::string& text, Operation& op);
const char* OperationName(Operation op);

// What a fault does; fault_table.cpp tells what each one is typed as and how it acts.
enum class FaultType {
  kCrcWrite,
  kCrcRead,
  kWriteFail,
  kEraseFail,
  kNotBlank,
  kNoStatus,
  kEndlessBusy,
  kBootReply,
  kShortRead,
  kNulBefore,
  kReset,
  kNoise,
  kAutoEraseFail,
  kUnplug,
};
inline constexpr size_t kFaultTypeCount = static_cast<size_t>(FaultType::kUnplug) + 1;

struct Fault {
  FaultType type = FaultType::kCrcWrite;
  Operation operation = Operation::kWrite;
  uint32_t nth = 1;
  uint32_t value = 0;             // LEN, COUNT, MS or the reply byte
  std::vector<uint8_t> detail;    // not-blank detail bytes
  std::string text;               // as given
  bool used = false;
};

}  // namespace kvsim
