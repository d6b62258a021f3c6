// The work one page's nested content may do: content runs inside other
// content (forms, tiling cells, Type 3 glyphs, annotation appearances,
// transparency and soft-mask groups), the operators they execute and the
// bytes of content they read.  Each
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
  // Decoded bytes of nested content read: a run that holds few operators
  // but many bytes (white space, numbers, a decoder's fill) costs its
  // decoding and tokenizing all the same, once per cell or form drawn.
  static constexpr int64_t kMaxContentBytes = int64_t(1) << 28;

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
  // Counts decoded bytes of nested content; false once the budget is spent.
  bool spendBytes(int64_t n) {
    if (spent_) return false;
    bytes_ += n;
    if (bytes_ > kMaxContentBytes) markSpent();
    return !spent_;
  }
  // The bytes still to be read before the budget is spent.
  int64_t bytesLeft() const { return spent_ ? 0 : kMaxContentBytes - bytes_; }
  bool spent() const { return spent_; }
  int64_t runs() const { return runs_; }
  int64_t operators() const { return operators_; }
  int64_t bytes() const { return bytes_; }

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
  int64_t bytes_ = 0;
  bool spent_ = false;
};
