/*
 * Forwards reads to the parent stream while counting down remaining_, so a limited window reports
 * its end after length bytes whatever the parent still holds. An unlimited one ends only where the
 * parent does.
 */
#include "stream/EmbedStream.h"

EmbedStream::EmbedStream(Stream *parent, PdfObject *dict, bool limited, uint32_t length)
    : BaseStream(dict), parent_(parent), limited_(limited), remaining_(length) {}

int EmbedStream::readByte() {
  if (limited_) {
    if (remaining_ == 0) return -1;
    --remaining_;
  }
  return parent_->getChar();
}

int EmbedStream::peekByte() {
  if (limited_ && remaining_ == 0) return -1;
  return parent_->lookChar();
}

int EmbedStream::readBlock(uint8_t *buffer, int n) {
  if (limited_ && static_cast<uint32_t>(n) > remaining_) n = static_cast<int>(remaining_);
  if (n <= 0) return 0;
  int k = parent_->readBlock(buffer, n);
  // Counts the bytes delivered, which may be fewer than asked for.
  if (limited_) remaining_ -= k;
  return k;
}

Stream *EmbedStream::makeSubstream(uint32_t, bool, uint32_t, PdfObject *dict) {
  // A window has no stored bytes of its own to cut.
  dict->free();
  return nullptr;
}
