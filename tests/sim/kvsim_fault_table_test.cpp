// The fault table: --fault texts read by it, the help written from it, and the faults that
// fire at a command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/fault_plan.h"
#include "sim/fault_table.h"
#include "sim/options.h"

namespace kvsim {
namespace {

// For each row, the help must contain "\n  name=shape" and the first line of that row's help text.
TEST(KvsimFaultTable, HelpListsEveryFaultWithItsArguments) {
  const std::string help = HelpText();
  for (const FaultRow& row : FaultRows()) {
    const std::string usage = std::string("\n  ") + row.name + "=" + ShapeText(row.shape);
    EXPECT_NE(help.find(usage), std::string::npos) << usage;
    const std::string firstHelpLine = std::string(row.help).substr(0, std::string(row.help).find('\n'));
    EXPECT_NE(help.find(firstHelpLine), std::string::npos) << row.name;
  }
}

// Bracketed parts of a shape are optional arguments, nested for nul and unplug-after-ms. An
// unknown name yields nullptr.
TEST(KvsimFaultTable, ArgumentsAreWrittenAsTyped) {
  const struct {
    const char* name;
    const char* arguments;
  } cases[] = {{"crc-write", "N"},        {"unplug-after-frame", "N"}, {"not-blank", "N[:HEX12]"},
               {"boot-reply", "N:HH"},    {"short-read", "N[:LEN]"},   {"busy", "OP[:N]"},
               {"nul", "OP[:N[:COUNT]]"}, {"unplug-after-ms", "MS[:OP[:N]]"}};
  for (const auto& c : cases) {
    const FaultRow* row = FindFaultRow(c.name);
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_EQ(ShapeText(row->shape), c.arguments) << c.name;
  }
  EXPECT_EQ(FindFaultRow("bogus"), nullptr);
}

// An OP argument is taken exactly when the fault's row offers that operation.
TEST(KvsimFaultTable, OperationArgumentsFollowTheRow) {
  for (const FaultRow& row : FaultRows()) {
    // Rows that take an operation first, or a delay and then an operation, are tested; the delay
    // is given as "5:" before the operation name.
    const bool delayFirst = row.shape.arguments[0] == Argument::kDelayMs;
    if (row.shape.arguments[0] != Argument::kOperation && !delayFirst) continue;
    for (size_t i = 0; i < kOperationCount; ++i) {
      const Operation op = static_cast<Operation>(i);
      Operation parsed;
      if (!ParseOperation(OperationName(op), parsed)) continue;  // frames and boot replies are not typed
      const std::string text = std::string(row.name) + "=" + (delayFirst ? "5:" : "") + OperationName(op);
      FaultPlan plan;
      // Add returns an empty string on success, so the fault must be accepted exactly when the
      // row's choices list that operation.
      EXPECT_EQ(plan.Add(text).empty(), Contains(row.choices, op)) << text;
    }
  }
}

// Each text names a fault with some arguments left off. For example, "short-read=1" defaults its
// length to 300, "nul=erase" defaults N to 1 and the count to 3, and "unplug-after-ms=250"
// defaults to the frame operation. The fault keeps its text exactly as typed.
TEST(KvsimFaultTable, LeftOffArgumentsTakeTheirDefaults) {
  const struct {
    const char* text;
    Operation operation;
    uint32_t nth;
    uint32_t value;
    size_t detailBytes;
  } cases[] = {{"crc-read", Operation::kRead, 1, 0, 0},
               {"not-blank=2", Operation::kBlank, 2, 0, 6},
               {"short-read=1", Operation::kRead, 1, 300, 0},
               {"nul=erase", Operation::kErase, 1, 3, 0},
               {"nul=read:4:9", Operation::kRead, 4, 9, 0},
               {"unplug-after-ms=250", Operation::kFrame, 1, 250, 0},
               {"unplug-after-ms=250:exec:2", Operation::kExec, 2, 250, 0},
               {"boot-reply=3:a5", Operation::kBootReply, 3, 0xA5, 0}};
  for (const auto& c : cases) {
    FaultPlan plan;
    ASSERT_EQ(plan.Add(c.text), "") << c.text;
    const Fault& f = plan.Faults().front();
    EXPECT_EQ(f.operation, c.operation) << c.text;
    EXPECT_EQ(f.nth, c.nth) << c.text;
    EXPECT_EQ(f.value, c.value) << c.text;
    EXPECT_EQ(f.detail.size(), c.detailBytes) << c.text;
    EXPECT_EQ(f.text, c.text);
  }
}

// Five faults: two crc-write, one write-fail, one unplug on write and one crc-read. After a single
// write is counted, the reply gets only the first crc-write and the write-fail. The unplug is
// found only through Fires.
TEST(KvsimFaultPlan, RepliesGetEveryFaultOfTheCommandButUnplugs) {
  FaultPlan plan;
  for (const char* text : {"crc-write=1", "write-fail=1", "crc-write", "unplug-after-ms=5:write", "crc-read=1"}) {
    ASSERT_EQ(plan.Add(text), "") << text;
  }
  // The write is counted before asking which faults fire on its reply.
  plan.Count(Operation::kWrite);
  const std::vector<const Fault*> fired = plan.FiresOnReply(Operation::kWrite);
  ASSERT_EQ(fired.size(), 2u);  // one of each type; the read fault waits for a read
  EXPECT_EQ(fired[0]->text, "crc-write=1");
  EXPECT_EQ(fired[1]->text, "write-fail=1");
  EXPECT_NE(plan.Fires(FaultType::kUnplug, Operation::kWrite), nullptr);
  // FiredFaults collects the faults that fired, so Has and Find can look them up by type; a type
  // never added gives false and nullptr.
  FiredFaults active;
  for (const Fault* f : fired) active.Add(*f);
  EXPECT_TRUE(active.Has(FaultType::kCrcWrite));
  EXPECT_TRUE(active.Has(FaultType::kWriteFail));
  EXPECT_FALSE(active.Has(FaultType::kCrcRead));
  EXPECT_EQ(active.Find(FaultType::kCrcRead), nullptr);
}

}  // namespace
}  // namespace kvsim
