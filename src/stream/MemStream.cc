#include "stream/MemStream.h"

MemStream::MemStream(const char *buffer, uint32_t start, uint32_t length, PdfObject *dict)
    : BaseStream(dict),
      buf_(reinterpret_cast<const uint8_t *>(buffer)),
      start_(start),
      length_(length) {
  // The stream's bytes are its window: readers take them without a call.
  bufPtr_ = buf_ + start_;
  bufEnd_ = buf_ + start_ + length_;
}

void MemStream::reset() {
  bufPtr_ = buf_ + start_;
}

void MemStream::setPosition(uint32_t pos, int direction) {
  // In 64 bits, so that an offset counted back from the end past the start
  // lands on the start (as a file does) instead of wrapping to the end.
  int64_t end = static_cast<int64_t>(start_) + length_;
  int64_t offset = direction >= 0 ? static_cast<int64_t>(pos) : end - static_cast<int64_t>(pos);
  if (offset < start_) offset = start_;
  if (offset > end) offset = end;
  bufPtr_ = buf_ + offset;
}

Stream *MemStream::makeSubstream(uint32_t start, bool limited, uint32_t length, PdfObject *dict) {
  // A start past this stream's end gives an empty substream at the end; the
  // length never reaches past the end.
  int64_t end = static_cast<int64_t>(start_) + length_;
  int64_t newStart = start > end ? end : start;
  int64_t newLength = end - newStart;
  if (limited && newStart + static_cast<int64_t>(length) <= end) newLength = length;
  return new MemStream(reinterpret_cast<const char *>(buf_), static_cast<uint32_t>(newStart),
                       static_cast<uint32_t>(newLength), dict);
}

void MemStream::moveStart(uint32_t delta) {
  if (delta > length_) delta = length_;
  start_ += delta;
  length_ -= delta;
  bufPtr_ = buf_ + start_;
  bufEnd_ = buf_ + start_ + length_;
}
