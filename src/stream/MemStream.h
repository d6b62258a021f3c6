// A stream over bytes in memory: a document opened from a buffer, a string
// being decrypted, or data a test builds.  The buffer stays the caller's and
// must outlive the stream and its substreams.
#pragma once

#include "stream/Stream.h"

class MemStream : public BaseStream {
 public:
  // Bytes start .. start + length - 1 of buffer; takes over dict.
  MemStream(const char *buffer, uint32_t start, uint32_t length, PdfObject *dict);
  ~MemStream() override = default;

  StreamKind getKind() override { return strWeird; }
  void reset() override;
  int readByte() override { return bufPtr_ < bufEnd_ ? *bufPtr_++ : -1; }
  int peekByte() override { return bufPtr_ < bufEnd_ ? *bufPtr_ : -1; }
  uint32_t getPosition() override { return static_cast<uint32_t>(bufPtr_ - buf_); }
  void setPosition(uint32_t pos, int direction) override;

  Stream *makeSubstream(uint32_t start, bool limited, uint32_t length, PdfObject *dict) override;
  uint32_t getStartOffset() override { return start_; }
  void moveStart(uint32_t delta) override;

 private:
  const uint8_t *buf_;
  uint32_t start_;
  uint32_t length_;
};
