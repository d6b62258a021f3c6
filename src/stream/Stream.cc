/*
 * Supplies the default reading loops of all streams and the ownership rules of base and filter
 * streams. The block readers drain the window first and call the virtual readByte() only when it
 * is empty, so a subclass need only keep its window right.
 */
#include "stream/Stream.h"

#include <cstring>

#include "util/GString.h"

//------------------------------------------------------------------------
// Stream
//------------------------------------------------------------------------

char *Stream::readLine(char *buffer, int size) {
  // The end of data is tested before anything is stored, so null means no line at all, while an
  // empty line gives an empty string.
  if (lookChar() < 0) return nullptr;
  int n = 0;
  if (size - 1 >= 1) {
    // A line that fills the buffer leaves its line end unread: with size 4, "abc" comes back first
    // and an empty line next.
    while (n < size - 1) {
      int c = getChar();
      if (c < 0 || c == '\n') break;
      if (c == '\r') {
        if (lookChar() == '\n') getChar();
        break;
      }
      buffer[n++] = static_cast<char>(c);
    }
  }
  if (size >= 1) buffer[n] = '\0';
  return buffer;
}

int Stream::readBlock(uint8_t *buffer, int n) {
  int done = 0;
  while (done < n) {
    int avail = bufferedLength();
    if (avail > 0) {
      int k = avail < n - done ? avail : n - done;
      memcpy(buffer + done, bufPtr_, k);
      bufPtr_ += k;
      done += k;
      continue;
    }
    // In a stream with a window this call also refills it, so the next turn copies in bulk again.
    int c = readByte();
    if (c < 0) break;
    buffer[done++] = static_cast<uint8_t>(c);
  }
  return done;
}

uint32_t Stream::skipBytes(uint32_t n) {
  // Skips from the window where there is one, else byte by byte; a chunk
  // that comes back short ends the skip.
  uint32_t done = 0;
  while (done < n) {
    uint32_t avail = static_cast<uint32_t>(bufferedLength());
    if (avail > 0) {
      uint32_t k = avail < n - done ? avail : n - done;
      bufPtr_ += k;
      done += k;
      continue;
    }
    if (readByte() < 0) break;
    ++done;
  }
  return done;
}

// An empty string, unlike null, means that no decoding is needed; filters append their own line to
// it.
GString *Stream::getPostScriptFilter(int, const char *) {
  return new GString();
}

int Stream::readRawBlock(uint8_t *buffer, int n) {
  int i = 0;
  for (; i < n; ++i) {
    int c = readRawByte();
    if (c < 0) break;
    buffer[i] = static_cast<uint8_t>(c);
  }
  return i;
}

//------------------------------------------------------------------------
// BaseStream
//------------------------------------------------------------------------

// The stream takes over the value; the caller's record may still be read
// until the stream goes.
BaseStream::BaseStream(PdfObject *dict) {
  static_cast<PdfObject &>(dict_) = *dict;
}

BaseStream::~BaseStream() {
  dict_.free();
}

PdfDictionary *BaseStream::getDictionary() {
  return dict_.isDict() ? dict_.getDict() : nullptr;
}

//------------------------------------------------------------------------
// FilterStream
//------------------------------------------------------------------------

void FilterStream::deleteSourceIfEncoder() {
  // str_ becomes null in either case, and the forwarding methods use it unchecked, so this belongs
  // to destruction.
  if (str_ && str_->isEncoder()) delete str_;
  str_ = nullptr;
}
