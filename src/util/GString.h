// The engine's strings.  A GString is a counted byte string that always keeps
// a terminator after its text, so it may hold zero bytes (PDF strings, font
// data) and still be handed out as a C string.  GString16 holds 16-bit units
// instead (UTF-16 text for the host).
//
// The buffer holds the text and its terminator.  Its size is a function of
// the byte count b: the smallest power of two greater than b (at least 8) up
// to 1 MiB, and from there the next multiple of 1 MiB above b.  The buffer is
// reallocated only when that size changes, so appending in a loop is
// amortised constant time, and shrinking gives memory back.
#pragma once

#include <cstdarg>
#include <cstdint>

class GString {
 public:
  // Empty string: length 0, an 8-byte buffer holding the terminator.
  GString();
  // Copy of a NUL-terminated string.
  explicit GString(const char *s);
  // Copy of length bytes, which may include zero bytes.
  GString(const char *s, int length);
  // Copy of length characters of str from start on.
  GString(const GString *str, int start, int length);
  // Full copy.
  explicit GString(const GString *str);
  virtual ~GString();
  GString(const GString &) = delete;
  GString &operator=(const GString &) = delete;

  // The order of the virtual operations is fixed: GString16 overrides the
  // character-size dependent ones.
  virtual int getByteLength() const;
  // Appends one code point as UTF-16 (GString16); a byte string does nothing
  // and answers null.
  virtual GString *appendCodePoint(int codePoint);
  // Appends the characters of another string of the same class; str may be
  // this string.
  virtual GString *append(const GString *str);
  virtual int getCharSize() const;
  // Sizes the buffer for n characters.  The length is not changed; when n is
  // below it the text is cut at n and terminated there.
  virtual void resize(int n);

  // A byte copy of this string.
  GString *copy() const { return new GString(this); }

  // Brace-style formatting: "{0:d} {1:.4g} {2:s}" (see GStringFormat.cc).
  static GString *format(const char *fmt, ...);
  static GString *formatv(const char *fmt, va_list args);
  GString *appendf(const char *fmt, ...);
  GString *appendfv(const char *fmt, va_list args);

  int getLength() const { return length; }
  char *getCString() { return data; }
  const char *getCString() const { return data; }
  char getChar(int i) const { return data[i]; }
  // Bytes allocated for the text and its terminator.
  int getBufferSize() const { return bufferSize; }

  // Changes; each returns the string and keeps the terminator in place.
  GString *clear();
  GString *appendChar(char c);
  GString *appendCString(const char *s);
  GString *appendBytes(const char *s, int n);
  GString *insertChar(int index, char c);
  // Removes count characters from index on; the count is clipped to the end.
  GString *del(int index, int count = 1);
  GString *upperCase();
  GString *lowerCase();

  // Comparisons of bytes as signed chars; the results are differences.
  int cmp(const GString *str) const;
  int cmpCString(const char *s) const;
  int cmpN(const char *s, int n) const;

  // Buffer size for a byte count b, by the rule above.
  static int bufferSizeFor(int64_t b);

 protected:
  // resize for characters of charSize bytes.
  void resizeChars(int n, int charSize);
  // Room for a length that is about to grow by n characters; throws when the
  // total would not fit.
  static int grownLength(int length, int64_t n);
  // Appends n copies of a byte (n <= 0: nothing).
  void appendRepeated(char c, int n);

  int length;
  int bufferSize;
  char *data;
};

// A string of 16-bit units.  The GString byte operations (appendChar,
// appendCString, appendBytes, insertChar, case changes, comparisons) are not
// meant for it; use append and appendCodePoint.
class GString16 : public GString {
 public:
  // Empty: length 0 and a zero terminator unit.
  GString16();

  GString16 *appendCodePoint(int codePoint) override;
  // Appends the units of another GString16; a byte string's bytes are
  // widened to one unit each.
  GString16 *append(const GString *str) override;
  int getCharSize() const override { return 2; }
  void resize(int n) override;

  uint16_t *getUnits() { return reinterpret_cast<uint16_t *>(data); }
  const uint16_t *getUnits() const { return reinterpret_cast<const uint16_t *>(data); }
  uint16_t getUnit(int i) const { return getUnits()[i]; }
};

// The UTF-16 form of one code point: one unit or a surrogate pair (high
// first).  Lone surrogates and values outside 0 to 0x10FFFF give U+FFFD.
void encodeUTF16(int codePoint, uint16_t units[2], int *count);
