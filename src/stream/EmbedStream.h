// A window on the current position of another stream: the data of an inline
// image inside a content stream, or one object inside an object stream.  It
// reads the parent's bytes in place, so the parent's position moves with it.
#pragma once

#include "stream/Stream.h"

class EmbedStream : public BaseStream {
 public:
  // The parent is borrowed; when limited, at most length bytes are read.
  // Takes over dict.
  EmbedStream(Stream *parent, PdfObject *dict, bool limited, uint32_t length);
  ~EmbedStream() override = default;

  StreamKind getKind() override { return parent_->getKind(); }
  void reset() override {}
  int readByte() override;
  int peekByte() override;
  int readBlock(uint8_t *buffer, int n) override;
  uint32_t getPosition() override { return parent_->getPosition(); }
  void setPosition(uint32_t, int) override {}

  Stream *makeSubstream(uint32_t start, bool limited, uint32_t length, PdfObject *dict) override;
  uint32_t getStartOffset() override { return 0; }
  void moveStart(uint32_t) override {}

 private:
  Stream *parent_;
  bool limited_;
  uint32_t remaining_;
};
