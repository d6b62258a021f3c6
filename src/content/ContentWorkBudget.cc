/*
 * Keeps the tally of nested runs, and the per-thread pointer through which interpreters on the
 * same thread find the one budget they share.
 */
#include "content/ContentWorkBudget.h"

#include "util/Error.h"

namespace {

thread_local ContentWorkBudget *activeBudget = nullptr;

}  // namespace

bool ContentWorkBudget::spendRun(int weight) {
  if (spent_) return false;
  runs_ += weight;
  // The limit itself is still allowed: 1024 groups of weight 256 make exactly 262144 and pass, and
  // the next run fails.
  if (runs_ > kMaxRuns) markSpent();
  return !spent_;
}

void ContentWorkBudget::markSpent() {
  spent_ = true;
  reportError(-1,
              "Nested content of one page beyond %lld runs, %lld operators or %lld bytes: the rest "
              "of it is skipped",
              static_cast<long long>(kMaxRuns), static_cast<long long>(kMaxOperators),
              static_cast<long long>(kMaxContentBytes));
}

ContentWorkBudget *ContentWorkBudget::active() {
  return activeBudget;
}

ContentWorkBudget::Scope::Scope(ContentWorkBudget *budget)
    : installed_(budget && activeBudget == nullptr) {
  if (installed_) activeBudget = budget;
}

ContentWorkBudget::Scope::~Scope() {
  if (installed_) activeBudget = nullptr;
}
