/*
 * Holds the table of faults, giving each one's name, type, counted operation, allowed OP names,
 * argument shape and help, and builds the fault part of --help from it. FindFaultRow serves the
 * parser by name. FaultHelpText walks the rows in table order, writes each usage with ShapeText,
 * and aligns each help text at one column.
 */
#include "sim/fault_table.h"

namespace kvsim {

namespace {

using enum Argument;
using enum Operation;

// Fields are arguments, count, required: one argument, none of which must be given.
constexpr ArgumentShape kNthOnly{{kNth}, 1, 0};  // may be left off: N is 1
constexpr ArgumentShape kNthGiven{{kNth}, 1, 1};
constexpr ArgumentShape kNthDetail{{kNth, kDetail}, 2, 0};
// boot-reply requires both N and HH.
constexpr ArgumentShape kNthReplyByte{{kNth, kReplyByte}, 2, 2};
constexpr ArgumentShape kNthLength{{kNth, kLength}, 2, 0};
// OP must be given and N may be left off; the OP read then replaces the row's operation.
constexpr ArgumentShape kOpNth{{kOperation, kNth}, 2, 1};
constexpr ArgumentShape kOpNthRepeat{{kOperation, kNth, kRepeat}, 3, 1};
// MS must be given; OP and N may be left off. Without OP, the fault counts kFrame, the row's
// operation.
constexpr ArgumentShape kDelayOpNth{{kDelayMs, kOperation, kNth}, 3, 1};

constexpr OperationSet kNone = 0;
// Each operation sets the bit at its enum index, so connect through read are bits 0 to 4.
constexpr OperationSet kCommands = OperationsOf({kConnect, kErase, kBlank, kWrite, kRead});
// Adds exec and autoerase; only no-status and unplug-after-ms accept this wider set.
constexpr OperationSet kCommandsAndStarts = kCommands | OperationsOf({kExec, kAutoErase});

// The row order here is the order --help lists faults in. FindFaultRow returns the first row whose
// name matches.
constexpr FaultRow kFaultRows[] = {
    {"crc-write", FaultType::kCrcWrite, kWrite, kNone, kNthOnly,
     "the N-th write frame is answered '5' (CRC error), nothing written"},
    {"crc-read", FaultType::kCrcRead, kRead, kNone, kNthOnly,
     "the N-th read frame goes out with its CRC high byte plus 1"},
    {"write-fail", FaultType::kWriteFail, kWrite, kNone, kNthOnly,
     "the N-th write frame is answered '0' '4' (write failure)"},
    {"erase-fail", FaultType::kEraseFail, kErase, kNone, kNthOnly,
     "the N-th erase is answered '0' '4', nothing erased"},
    {"not-blank", FaultType::kNotBlank, kBlank, kNone, kNthDetail,
     "the N-th blank check answers '0' '4' and these 6 detail bytes\n"
     "(default 00FE00101234) whatever the flash holds"},
    {"no-status", FaultType::kNoStatus, kConnect, kCommandsAndStarts, kOpNth,
     "the completion status of the N-th OP never comes; the program\n"
     "hangs until the next reset (exec: the started program never answers)"},
    {"busy", FaultType::kEndlessBusy, kConnect, kCommands, kOpNth,
     "endless busy: '0' every 500 ms instead of the completion status"},
    {"boot-reply", FaultType::kBootReply, kBootReply, kNone, kNthReplyByte,
     "the N-th reply of the boot ROM (sync, load, start answers,\n"
     "counted together; not the kv41 'F' to 'V') begins with HH"},
    {"short-read", FaultType::kShortRead, kRead, kNone, kNthLength,
     "the N-th read frame stops after LEN bytes (default 300), as if\n"
     "the rest were lost on the line; 300 ms later the '1' follows"},
    {"nul", FaultType::kNulBefore, kConnect, kCommands, kOpNthRepeat,
     "COUNT NUL bytes (default 3) before the completion status of the\n"
     "N-th OP (for read: before the '1' that ends the frame)"},
    {"reset", FaultType::kReset, kConnect, kCommands, kOpNth,
     "the board resets into boot mode in the middle of the N-th OP:\n"
     "erase after half of the flash, write after half of the frame,\n"
     "read after half of the frame, others after the acknowledgement"},
    {"noise", FaultType::kNoise, kRead, kNone, kNthOnly,
     "line garbage: bytes 128..135 of the N-th read frame arrive\n"
     "mangled, as after a framing error (a pseudo-terminal cannot\n"
     "carry a real one)"},
    {"ae-fail", FaultType::kAutoEraseFail, kAutoErase, kNone, kNthOnly,
     "the N-th auto-erase run answers 0x34 instead of 0xFF"},
    {"unplug-after-frame", FaultType::kUnplug, kFrame, kNone, kNthGiven,
     "the line vanishes, as when a USB adapter is pulled, once the\n"
     "N-th frame has arrived and before the board answers it. A frame\n"
     "is every request taken in whole: a boot-ROM sync byte, 'V',\n"
     "load, FILE, module data or start frame; a program command; a\n"
     "write block's 514 bytes"},
    // Without OP it counts from the first frame.
    {"unplug-after-ms", FaultType::kUnplug, kFrame, kCommandsAndStarts, kDelayOpNth,
     "the line vanishes MS milliseconds after the N-th OP arrived\n"
     "(without OP: after the first frame), also while the board is\n"
     "busy with it; what is through the line by then arrives.\n"
     "After either unplug kvsim closes the pseudo-terminal: a\n"
     "programmer holding it sees a hang-up (reads and writes fail)\n"
     "and cannot open it again, the link PATH is removed, the board\n"
     "does nothing more, the event log gets \"unplug\", and kvsim\n"
     "stays until SIGTERM, SIGINT or \"quit\" as before"},
};

const char* ArgumentName(Argument argument) {
  switch (argument) {
    case kNth: return "N";
    case kOperation: return "OP";
    case kDetail: return "HEX12";
    case kReplyByte: return "HH";
    case kLength: return "LEN";
    case kRepeat: return "COUNT";
    case kDelayMs: return "MS";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

// The help of a fault starts in this column; a longer name=arguments stands on a line of its own.
constexpr size_t kHelpIndent = 2;
// A usage is two spaces, the name, '=' and its shape. "  crc-write=N" is 13 characters, padded
// with 10 spaces to column 23. "  unplug-after-ms=MS[:OP[:N]]" is 29, so its help starts on the
// next line indented 23.
constexpr size_t kHelpColumn = 23;

constexpr const char* kFaultHelpHeader =
    "Faults (--fault FAULT, repeatable; each fires once, at the N-th occurrence counted\n"
    "from 1 over the whole run; N defaults to 1; OP is one of connect, erase, blank,\n"
    "write, read; no-status and unplug-after-ms also take exec and autoerase):\n";

}  // namespace

std::span<const FaultRow> FaultRows() { return kFaultRows; }

const FaultRow* FindFaultRow(std::string_view name) {
  for (const FaultRow& row : kFaultRows) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

std::string ShapeText(const ArgumentShape& shape) {
  // The first argument is written bare even when it may be left off: N defaults to 1.
  std::string text = ArgumentName(shape.arguments[0]);
  std::string closing;
  for (size_t i = 1; i < shape.count; ++i) {
    // Each argument from index required onward opens a bracket that closes at the end. kNthDetail
    // gives "N[:HEX12]" and kDelayOpNth gives "MS[:OP[:N]]".
    const bool optional = i >= shape.required;
    text += optional ? "[:" : ":";
    text += ArgumentName(shape.arguments[i]);
    if (optional) closing += ']';
  }
  return text + closing;
}

std::string FaultHelpText() {
  std::string text = kFaultHelpHeader;
  for (const FaultRow& row : kFaultRows) {
    const std::string usage = std::string(kHelpIndent, ' ') + row.name + "=" + ShapeText(row.shape);
    text += usage;
    text += usage.size() < kHelpColumn ? std::string(kHelpColumn - usage.size(), ' ')
                                       : "\n" + std::string(kHelpColumn, ' ');
    for (const char* c = row.help; *c != '\0'; ++c) {
      text += *c;
      // Each line break in the help is followed by the indent, so continuation lines line up under
      // the first.
      if (*c == '\n') text += std::string(kHelpColumn, ' ');
    }
    text += '\n';
  }
  return text;
}

}  // namespace kvsim
