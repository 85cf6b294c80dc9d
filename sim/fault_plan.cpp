/*
 * Holds the parsed faults and one counter per operation. Count raises an operation's counter.
 * Fires and FiresOnReply then pick unused faults whose N equals that counter and mark them used,
 * so each fault fires at most once.
 */
#include "sim/fault_plan.h"

#include "sim/fault_parser.h"

namespace kvsim {

std::string FaultPlan::Add(const std::string& text) {
  Fault fault;
  const std::string problem = ParseFault(text, fault);
  if (problem.empty()) faults_.push_back(fault);
  return problem;
}

uint32_t FaultPlan::Count(Operation op) { return ++counts_[static_cast<size_t>(op)]; }

Fault* FaultPlan::Fires(FaultType type, Operation op) {
  const uint32_t n = counts_[static_cast<size_t>(op)];
  for (Fault& f : faults_) {
    if (!f.used && f.type == type && f.operation == op && f.nth == n) {
      f.used = true;
      return &f;
    }
  }
  return nullptr;
}

std::vector<const Fault*> FaultPlan::FiresOnReply(Operation op) {
  const uint32_t n = counts_[static_cast<size_t>(op)];
  std::vector<const Fault*> fired;
  bool typeFired[kFaultTypeCount] = {};
  for (Fault& f : faults_) {
    bool& already = typeFired[static_cast<size_t>(f.type)];
    // A second fault of a type that already fired at this occurrence stays unused. Because the
    // count only rises, its N can never match again.
    if (f.used || f.type == FaultType::kUnplug || f.operation != op || f.nth != n || already) continue;
    f.used = true;
    already = true;
    fired.push_back(&f);
  }
  return fired;
}

}  // namespace kvsim
