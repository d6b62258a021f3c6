/*
 * Serves a window of shared text as a stream; substreams take positions counted from the start of
 * the text, stop at their parent's end and hold their own reference.
 */
#include "content/AnnotAppearanceStream.h"

#include <utility>

AnnotAppearanceStream::AnnotAppearanceStream(std::shared_ptr<GString> text, PdfObject *dict)
    : AnnotAppearanceStream(text, 0, static_cast<uint32_t>(text->getLength()), dict) {}

// The base class is initialised first, so text is read before it is moved into text_.
AnnotAppearanceStream::AnnotAppearanceStream(std::shared_ptr<GString> text, uint32_t start,
                                             uint32_t length, PdfObject *dict)
    : MemStream(text->getCString(), start, length, dict),
      text_(std::move(text)),
      end_(start + length) {}

Stream *AnnotAppearanceStream::makeSubstream(uint32_t start, bool limited, uint32_t length,
                                             PdfObject *dict) {
  // The window rules of the memory stream, over the same shared text.
  uint32_t newStart = start > end_ ? end_ : start;
  uint32_t newLength = end_ - newStart;
  // With end_ 100 and start 90, a length of 20 still yields 10 bytes.
  if (limited && length <= newLength) newLength = length;
  return new AnnotAppearanceStream(text_, newStart, newLength, dict);
}
