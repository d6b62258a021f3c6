// The RunLengthDecode filter: a length byte L, then L + 1 literal bytes
// (L < 128) or one byte repeated 257 - L times (L > 128); 128 ends the data.
#pragma once

#include "stream/BufferedStream.h"

class RunLengthStream : public BufferedStream<RunLengthStream> {
 public:
  explicit RunLengthStream(Stream *source) : BufferedStream(source) {}
  ~RunLengthStream() override { delete str_; }

  StreamKind getKind() override { return strRunLength; }
  void reset() override;
  GString *getPostScriptFilter(int psLevel, const char *indent) override;
  bool isBinary(bool) override { return str_->isBinary(true); }

 private:
  friend class BufferedStream<RunLengthStream>;

  bool fillBuf();

  uint8_t buf_[128];
  bool eof_ = false;
};
