// The work one page's nested content may do: content runs inside other
// content (forms, tiling cells, Type 3 glyphs, annotation appearances,
// transparency and soft-mask groups) and the operators they execute.  Each
// nesting level can multiply the work of the levels below it (a tiling
// pattern whose cells run forms whose soft masks run forms again), so that
// a small file could keep a page busy for hours; the budget is far above
// what real pages do.  Once it is spent, nested runs are skipped and the
// operators of those still open end them, reported once.
//
// A page interpreter makes the budget active on its thread while its
// content runs, so that every interpreter started from inside it (a device
// that runs patterns or glyphs on its own) spends the same budget.
#pragma once

#include <cstdint>

class ContentWorkBudget {
 public:
  // The weight of nested runs a page may start: a form, cell, glyph or
  // appearance weighs 1; a transparency or soft-mask group weighs much more,
  // as it is set up, composited and (for a soft mask) converted as a whole
  // (at most 1024 groups, or 262144 plain runs, on one page).
  static constexpr int64_t kMaxRuns = int64_t(1) << 18;
  static constexpr int kGroupRunWeight = 256;
  // Operators executed inside nested runs.
  static constexpr int64_t kMaxOperators = int64_t(1) << 24;

  ContentWorkBudget() = default;
  ContentWorkBudget(const ContentWorkBudget &) = delete;
  ContentWorkBudget &operator=(const ContentWorkBudget &) = delete;

  // Counts a nested run of the weight; false (and the run is skipped) once
  // the budget is spent.
  bool spendRun(int weight);
  // Counts an operator of nested content; false once the budget is spent.
  bool spendOperator() {
    if (spent_) return false;
    if (++operators_ > kMaxOperators) markSpent();
    return !spent_;
  }
  bool spent() const { return spent_; }
  int64_t runs() const { return runs_; }
  int64_t operators() const { return operators_; }

  // The budget active on this thread, or null outside any page run.
  static ContentWorkBudget *active();

  // Makes a budget active on this thread for its lifetime, unless it is
  // null or one is active already (then that one goes on being spent).
  class Scope {
   public:
    explicit Scope(ContentWorkBudget *budget);
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

   private:
    bool installed_;
  };

 private:
  void markSpent();

  int64_t runs_ = 0;
  int64_t operators_ = 0;
  bool spent_ = false;
};
