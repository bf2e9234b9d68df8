// Gumbo under a hard budget. HTML5 tree building is quadratic on some shapes
// (deep nesting, long runs of formatting elements, nested tables), so every
// parse runs with gumbo's allocator hook pointed at an arena that counts the
// bytes it hands out and, every few hundred allocations, the thread's CPU
// time and the time on the clock. When either limit is passed the allocator jumps back out of gumbo and
// the whole arena is dropped at once: gumbo is C and holds nothing else, so
// nothing leaks. One BudgetedParse per parse, on one thread.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "foreign_repair.hpp"

namespace mail_html {

struct ParseLimits {
  std::size_t max_bytes = 192u << 20;     // arena bytes, a little under the 256 MB the call may use
  std::int64_t max_cpu_ns = 800'000'000;  // over every parse of one BudgetedParse
  // The reader waits on the clock, not on our CPU time: on a loaded machine
  // the thread gets a share of a core, and a CPU budget alone would let the
  // parse run for seconds. Leaves room for the text fallback inside 1 s.
  std::int64_t max_wall_ns = 700'000'000;
};

class BudgetedParse {
 public:
  explicit BudgetedParse(ParseLimits limits = {});
  ~BudgetedParse();
  BudgetedParse(const BudgetedParse&) = delete;
  BudgetedParse& operator=(const BudgetedParse&) = delete;

  // Parses html as the children of a div. Answers the root whose children are
  // the fragment's nodes, or null when the budget tripped. The tree lives
  // until the next parse or the end of this object. The CPU and clock
  // budgets count from this object's construction, across all its parses.
  const GumboNode* parse_fragment(std::string_view html);

  struct Arena;

 private:
  std::unique_ptr<Arena> arena_;
  std::vector<ForeignEdit> edits_;
};

}  // namespace mail_html
