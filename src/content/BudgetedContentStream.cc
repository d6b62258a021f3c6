/*
 * Passes a source stream on in blocks of up to 4096 bytes, asking the budget and the poll before
 * each read and charging the bytes once they are read.
 */
#include "content/BudgetedContentStream.h"

#include <utility>

#include "content/ContentWorkBudget.h"

BudgetedContentStream::BudgetedContentStream(SharedRef<Stream> source, ContentWorkBudget *budget,
                                             Poll poll, void *pollData)
    : BufferedStream(source.get()),
      source_(std::move(source)),
      budget_(budget),
      poll_(poll),
      pollData_(pollData) {}

BudgetedContentStream::~BudgetedContentStream() = default;

void BudgetedContentStream::reset() {
  clearWindow();
  str_->reset();
}

bool BudgetedContentStream::fillBuf() {
  if (budget_->spent() || (poll_ && !poll_(pollData_))) return false;
  int n = str_->readBlock(buf_, sizeof buf_);
  // A block the budget refuses is dropped whole, so the tokenizer sees none of it.
  if (n <= 0 || !budget_->spendBytes(n)) return false;
  setWindow(buf_, static_cast<size_t>(n));
  return true;
}
