/*
 * Keeps one budgets object, built on first use; setting overwrites it in place.
 */
#include "stream/DecoderBudgets.h"

namespace {

DecoderBudgets &budgets() {
  static DecoderBudgets b;
  return b;
}

}  // namespace

const DecoderBudgets &getDecoderBudgets() {
  return budgets();
}

void setDecoderBudgets(const DecoderBudgets &b) {
  budgets() = b;
}
