// The decoded bytes of a nested content stream (a form, tiling cell, glyph
// or appearance), read through the page's ContentWorkBudget: every block
// handed to the tokenizer is counted, and the stream ends once the budget
// is spent or the interpreter's poll (its abort check) says to stop.  A run whose content holds few
// operators but many bytes (a decoder producing fill, megabytes of white space) then costs the page
// no more than the budget allows, however many cells or forms replay it.
#pragma once

#include <cstdint>

#include "stream/BufferedStream.h"
#include "util/SharedRef.h"

class ContentWorkBudget;

class BudgetedContentStream : public BufferedStream<BudgetedContentStream> {
  friend class BufferedStream<BudgetedContentStream>;

 public:
  // Called for each block read, with pollData; false ends the stream.
  using Poll = bool (*)(void *pollData);

  // Holds a reference to source; budget outlives the stream.
  BudgetedContentStream(SharedRef<Stream> source, ContentWorkBudget *budget, Poll poll,
                        void *pollData);
  ~BudgetedContentStream() override;

  StreamKind getKind() override { return strWeird; }
  void reset() override;
  bool isBinary(bool last) override { return str_->isBinary(last); }

 private:
  bool fillBuf();

  // The source's reference; the filter's str_ names the same stream.
  SharedRef<Stream> source_;
  ContentWorkBudget *budget_;
  Poll poll_;
  void *pollData_;
  uint8_t buf_[4096];
};
