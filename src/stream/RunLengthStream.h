// The RunLengthDecode filter: a length byte L, then L + 1 literal bytes
// (L < 128) or one byte repeated 257 - L times (L > 128); 128 ends the data.
#pragma once

#include "stream/Stream.h"

class RunLengthStream : public FilterStream {
 public:
  explicit RunLengthStream(Stream *source) : FilterStream(source) {}
  ~RunLengthStream() override { delete str_; }

  StreamKind getKind() override { return strRunLength; }
  void reset() override;
  int readByte() override { return bufPtr_ < bufEnd_ || fillBuf() ? *bufPtr_++ : -1; }
  int peekByte() override { return bufPtr_ < bufEnd_ || fillBuf() ? *bufPtr_ : -1; }
  GString *getPostScriptFilter(int psLevel, const char *indent) override;
  bool isBinary(bool) override { return str_->isBinary(true); }

 private:
  bool fillBuf();

  uint8_t buf_[128];
  bool eof_ = false;
};
