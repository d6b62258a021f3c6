/*
 * Stores counted text in a heap buffer, with length in characters and bufferSize in bytes.
 * Operations that add text check the new length with grownLength, make room through resize, write
 * the text, and then update length and terminator. bufferSizeFor alone decides the size, so
 * resizeChars can compare sizes to see whether to reallocate. The virtual getCharSize and resize
 * let clear and del work on 16-bit units too.
 */
#include "util/GString.h"

#include <cctype>
#include <cstring>

#include "util/GMem.h"

namespace {

constexpr int64_t kMaxBytes = 0x7fffffff;
constexpr int64_t kMaxStep = 0x100000;

}  // namespace

int GString::bufferSizeFor(int64_t b) {
  if (b < 0) throw GMemException();
  int64_t d;
  if (b <= 8) {
    d = 8;
  } else if (b >= kMaxStep) {
    d = kMaxStep;
  } else {
    d = 16;
    while (d < b) d <<= 1;
  }
  // Adding 1 before multiplying keeps the size above b: 7 gives 8, 8 gives 16, and 16 gives 32.
  // Sizes are even, so an even b also leaves the two bytes a 16-bit terminator needs.
  int64_t size = (b / d + 1) * d;
  if (size > kMaxBytes) throw GMemException();
  return static_cast<int>(size);
}

int GString::grownLength(int length, int64_t n) {
  int64_t total = static_cast<int64_t>(length) + n;
  if (n < 0 || total > kMaxBytes) throw GMemException();
  return static_cast<int>(total);
}

GString::GString() : length(0), bufferSize(8), data(static_cast<char *>(gAlloc(8))) {
  data[0] = '\0';
}

GString::GString(const char *s) : GString(s, static_cast<int>(strnlen(s, kMaxBytes))) {}

GString::GString(const char *s, int n) : length(0), bufferSize(0), data(nullptr) {
  bufferSize = bufferSizeFor(n);
  data = static_cast<char *>(gAlloc(bufferSize));
  if (n > 0) memcpy(data, s, static_cast<size_t>(n));
  data[n] = '\0';
  length = n;
}

GString::GString(const GString *str, int start, int n) : GString(str->data + start, n) {}

GString::GString(const GString *str) : GString(str->data, str->length) {}

GString::~GString() {
  gFree(data);
}

int GString::getByteLength() const {
  return length * getCharSize();
}

GString *GString::appendCodePoint(int) {
  return nullptr;
}

GString *GString::append(const GString *str) {
  // Read the source length first: str may be this string, whose buffer moves.
  int n = str->getByteLength();
  int newLength = grownLength(length, n);
  resize(newLength);
  // str->data is read only now, so a string appended to itself is copied from the moved buffer.
  // The source then ends where the destination starts, and the two do not overlap.
  memcpy(data + length, str->data, static_cast<size_t>(n));
  length = newLength;
  data[length] = '\0';
  return this;
}

int GString::getCharSize() const {
  return 1;
}

void GString::resize(int n) {
  resizeChars(n, 1);
}

void GString::resizeChars(int n, int charSize) {
  int size = bufferSizeFor(static_cast<int64_t>(n) * charSize);
  if (data && size == bufferSize) return;
  data = static_cast<char *>(gRealloc(data, size));
  bufferSize = size;
  // With 2-byte characters and n = 3, the terminator goes to bytes 6 and 7.
  if (n < length) memset(data + static_cast<size_t>(n) * charSize, 0, charSize);
}

GString *GString::clear() {
  int cs = getCharSize();
  resize(0);
  length = 0;
  memset(data, 0, cs);
  return this;
}

GString *GString::appendChar(char c) {
  // One byte must stay free for the terminator: in 8 bytes, length 6 can take another character,
  // while length 7 moves to 16 bytes first.
  if (length + 1 >= bufferSize) resize(grownLength(length, 1));
  data[length++] = c;
  data[length] = '\0';
  return this;
}

GString *GString::appendCString(const char *s) {
  return appendBytes(s, static_cast<int>(strnlen(s, kMaxBytes)));
}

// s must not point into this string's own buffer, which resize may move before the copy.
GString *GString::appendBytes(const char *s, int n) {
  if (n <= 0) return this;
  int newLength = grownLength(length, n);
  if (newLength >= bufferSize) resize(newLength);
  memcpy(data + length, s, static_cast<size_t>(n));
  length = newLength;
  data[length] = '\0';
  return this;
}

void GString::appendRepeated(char c, int n) {
  if (n <= 0) return;
  int newLength = grownLength(length, n);
  if (newLength >= bufferSize) resize(newLength);
  memset(data + length, c, static_cast<size_t>(n));
  length = newLength;
  data[length] = '\0';
}

// index runs from 0 to length and is not checked; at length only the terminator moves.
GString *GString::insertChar(int index, char c) {
  resize(grownLength(length, 1));
  // The move includes the terminator.
  memmove(data + index + 1, data + index, static_cast<size_t>(length - index + 1));
  data[index] = c;
  ++length;
  return this;
}

GString *GString::del(int index, int count) {
  if (count < 1) return this;
  if (index < 0) index = 0;
  if (index > length) index = length;
  // Comparing with the difference avoids overflow in index + count: on "hello", index 2 with a
  // huge count removes 3 characters.
  if (count > length - index) count = length - index;
  if (count == 0) return this;
  int cs = getCharSize();
  // The move includes the terminator.
  memmove(data + static_cast<size_t>(index) * cs, data + static_cast<size_t>(index + count) * cs,
          static_cast<size_t>(length - index - count + 1) * cs);
  length -= count;
  // Shrinking has to follow the move, or the tail could be cut off before it was copied down.
  resize(length);
  return this;
}

GString *GString::upperCase() {
  for (int i = 0; i < length; ++i) {
    // The ctype functions are undefined for negative values other than EOF, which a plain char can
    // hold.
    unsigned char c = static_cast<unsigned char>(data[i]);
    if (islower(c)) data[i] = static_cast<char>(toupper(c));
  }
  return this;
}

GString *GString::lowerCase() {
  for (int i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    if (isupper(c)) data[i] = static_cast<char>(tolower(c));
  }
  return this;
}

// Bytes from 0x80 up are negative here and sort before ASCII: 0xe9 against 'a' gives -23 - 97 =
// -120. If one string is a prefix of the other, the shorter sorts first.
int GString::cmp(const GString *str) const {
  int n = length < str->length ? length : str->length;
  const signed char *a = reinterpret_cast<const signed char *>(data);
  const signed char *b = reinterpret_cast<const signed char *>(str->data);
  for (int i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] - b[i];
  }
  return length - str->length;
}

int GString::cmpCString(const char *s) const {
  const signed char *a = reinterpret_cast<const signed char *>(data);
  const signed char *b = reinterpret_cast<const signed char *>(s);
  int i = 0;
  for (; i < length && b[i]; ++i) {
    if (a[i] != b[i]) return a[i] - b[i];
  }
  if (i == length) return b[i] ? -1 : 0;
  return 1;
}

int GString::cmpN(const char *s, int n) const {
  const signed char *a = reinterpret_cast<const signed char *>(data);
  const signed char *b = reinterpret_cast<const signed char *>(s);
  int i = 0;
  for (; i < n && i < length && b[i]; ++i) {
    if (a[i] != b[i]) return a[i] - b[i];
  }
  // Reaching n without a difference counts as equal, so "abc" and "abd" match for n = 2, while
  // "ab" against "abc" for n = 3 gives -1.
  if (i >= n) return 0;
  if (i == length) return b[i] ? -1 : 0;
  return 1;
}

// ---- GString16 -------------------------------------------------------------

GString16::GString16() : GString() {
  // The base constructor zeroes one byte only; the terminator here is two.
  getUnits()[0] = 0;
}

GString16 *GString16::appendCodePoint(int codePoint) {
  uint16_t units[2];
  int count;
  encodeUTF16(codePoint, units, &count);
  int newLength = grownLength(length, count);
  resize(newLength);
  // Fetched after resize, which may have moved the buffer.
  uint16_t *u = getUnits();
  for (int i = 0; i < count; ++i) u[length + i] = units[i];
  length = newLength;
  u[length] = 0;
  return this;
}

GString16 *GString16::append(const GString *str) {
  // Read the source first: str may be this string, whose buffer moves.
  int n = str->getLength();
  bool wide = str->getCharSize() == 2;
  int newLength = grownLength(length, n);
  resize(newLength);
  uint16_t *u = getUnits();
  if (wide) {
    memcpy(u + length, str->getCString(), static_cast<size_t>(n) * 2);
  } else {
    // Unsigned bytes keep 0xe9 as unit 0x00e9; sign extension would make it 0xffe9.
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(str->getCString());
    for (int i = 0; i < n; ++i) u[length + i] = bytes[i];
  }
  length = newLength;
  u[length] = 0;
  return this;
}

void GString16::resize(int n) {
  resizeChars(n, 2);
}

void encodeUTF16(int c, uint16_t units[2], int *count) {
  if (c >= 0x10000 && c <= 0x10ffff) {
    // For 0x1F600 the offset is 0xF600: its upper bits 0x3d give 0xd83d, and its low ten bits
    // 0x200 give 0xde00.
    units[0] = static_cast<uint16_t>(0xd800 + ((c - 0x10000) >> 10));
    units[1] = static_cast<uint16_t>(0xdc00 + ((c - 0x10000) & 0x3ff));
    *count = 2;
  } else if (c >= 0 && c <= 0xffff && (c < 0xd800 || c > 0xdfff)) {
    units[0] = static_cast<uint16_t>(c);
    *count = 1;
  } else {
    units[0] = 0xfffd;
    *count = 1;
  }
}
