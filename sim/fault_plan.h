// Faults chosen for one run (--fault FAULT, repeatable). Each fault fires once, at the n-th
// occurrence of what it names; n counts from 1 over the whole run, resets included.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/fault.h"

namespace kvsim {

// The faults that fire at one occurrence of an operation, by type.
class FiredFaults {
 public:
  void Add(const Fault& fault) { fired_[Index(fault.type)] = fault; }
  bool Has(FaultType type) const { return fired_[Index(type)].has_value(); }
  // The fault of this type that fired, or nullptr.
  const Fault* Find(FaultType type) const {
    const auto& f = fired_[Index(type)];
    return f ? &*f : nullptr;
  }

 private:
  static size_t Index(FaultType type) { return static_cast<size_t>(type); }
  std::array<std::optional<Fault>, kFaultTypeCount> fired_;
};

class FaultPlan {
 public:
  // Adds one fault. Returns an empty string, or what is wrong with text.
  std::string Add(const std::string& text);

  // Counts one occurrence of op and returns the faults of the given type that fire at it
  // (marked used). Call Count once per occurrence, then Fires for each type of interest.
  uint32_t Count(Operation op);
  Fault* Fires(FaultType type, Operation op);
  // After Count: every fault that fires at this occurrence of op, the first of each type,
  // except unplugs (they act on the line, not on the reply: see Fires).
  std::vector<const Fault*> FiresOnReply(Operation op);

  const std::vector<Fault>& Faults() const { return faults_; }

 private:
  std::vector<Fault> faults_;
  uint32_t counts_[kOperationCount] = {};
};

}  // namespace kvsim
