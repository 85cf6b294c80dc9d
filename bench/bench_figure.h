// The one line a benchmark prints per figure for bench/run's table, beside its own text:
//
//   FIGURE|<name>|<value>|<unit>|<target>|<pass>
//
// name: what was measured (no '|'); target: e.g. ">= 1000", "<= 4.0", or "reference" for a
// figure of another tool shown beside ours; pass: "pass", "FAIL", or "-" when there is
// nothing to pass.
#pragma once

#include <cstdio>
#include <string>

namespace bench {

enum class Verdict { kPass, kFail, kNone };

inline void PrintFigure(const std::string& name, double value, const char* unit, const std::string& target,
                        Verdict verdict) {
  const char* pass = verdict == Verdict::kPass ? "pass" : verdict == Verdict::kFail ? "FAIL" : "-";
  // A ratio ("x") is held to a target a hundredth away from 1, so it shows four decimals.
  const int decimals = std::string(unit) == "x" ? 4 : 2;
  std::printf("FIGURE|%s|%.*f|%s|%s|%s\n", name.c_str(), decimals, value, unit, target.c_str(), pass);
  std::fflush(stdout);
}

// A figure that must reach at least target.
inline void PrintAtLeast(const std::string& name, double value, const char* unit, double target) {
  char text[32];
  std::snprintf(text, sizeof text, ">= %.2f", target);
  PrintFigure(name, value, unit, text, value >= target ? Verdict::kPass : Verdict::kFail);
}

// A figure that must stay at or below target.
inline void PrintAtMost(const std::string& name, double value, const char* unit, double target) {
  char text[32];
  std::snprintf(text, sizeof text, "<= %.2f", target);
  PrintFigure(name, value, unit, text, value <= target ? Verdict::kPass : Verdict::kFail);
}

// Another tool's figure, shown beside ours.
inline void PrintReference(const std::string& name, double value, const char* unit) {
  PrintFigure(name, value, unit, "reference", Verdict::kNone);
}

}  // namespace bench
