/*
 * Splits PDF bytes into tokens. readToken skips white space and comments, then lets the first byte
 * choose the reader for a number, string, name or keyword. The constructors open the first stream,
 * and getChar calls nextStreamChar when one runs out, so strings and comments cross stream ends.
 * Names, numbers and keywords look ahead with lookChar, which does not cross. The string, name and
 * keyword readers share tokBuf_ as scratch space, so its content lasts for one token only.
 */
#include "pdf/PdfTokenizer.h"

#include <cstring>

#include "util/GString.h"

namespace {

// 0 regular, 1 white space, 2 delimiter.
constexpr uint8_t kCharClass[256] = {
    1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0,  // 0x00
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x10
    1, 0, 0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 0, 0, 0, 2,  // 0x20  % ( ) /
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0,  // 0x30  < >
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x40
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 0,  // 0x50  [ ]
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x60
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 0,  // 0x70  { }
};

// The test for c >= 0 keeps -1, the end of a stream, out of the table, so the end also ends a name
// or keyword. Bytes from 0x80 up have no entry written, hence 0, and count as regular.
inline bool isRegular(int c) {
  return c >= 0 && kCharClass[c] == 0;
}

inline bool isDigit(int c) {
  return c >= '0' && c <= '9';
}

inline int hexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Gathers string bytes in 128-byte pieces, so that a long string grows its
// GString in large steps.
class StringBuilder {
 public:
  // The buffer is borrowed and must hold 128 bytes.
  explicit StringBuilder(char *buf) : buf_(buf) {}
  ~StringBuilder() { delete str_; }
  void add(int c) {
    // A full buffer is flushed only when one more byte arrives. A 300-byte string is thus appended
    // as 128, 128 and, in finish, 44 bytes.
    if (n_ == 128) {
      if (!str_) str_ = new GString();
      str_->appendBytes(buf_, 128);
      n_ = 0;
    }
    buf_[n_++] = static_cast<char>(c);
  }
  GString *finish() {
    if (!str_) return new GString(buf_, n_);
    str_->appendBytes(buf_, n_);
    // The string passes to the caller, so str_ is cleared to keep the destructor from deleting it.
    GString *s = str_;
    str_ = nullptr;
    return s;
  }

 private:
  char *buf_;
  int n_ = 0;
  GString *str_ = nullptr;
};

}  // namespace

bool PdfTokenizer::isWhitespace(int c) {
  return c >= 0 && c < 256 && kCharClass[c] == 1;
}

// Wraps the single stream in an array of one element, so that the rest of the class deals with
// arrays alone.
PdfTokenizer::PdfTokenizer(CrossRefTable *xref, Stream *stream) {
  ScopedPdfObject obj;
  obj.initStream(stream);
  ownArray_.initArray(xref);
  ownArray_.arrayAdd(&obj);
  streams_ = ownArray_.getArray();
  startStream();
}

// Contents that are neither a stream nor an array leave streams_ null; every read then gives end
// of data.
PdfTokenizer::PdfTokenizer(CrossRefTable *xref, PdfObject *contents) {
  if (contents->isStream()) {
    ScopedPdfObject obj;
    contents->copy(&obj);
    ownArray_.initArray(xref);
    ownArray_.arrayAdd(&obj);
    streams_ = ownArray_.getArray();
  } else if (contents->isArray()) {
    streams_ = contents->getArray();
  }
  startStream();
}

PdfTokenizer::~PdfTokenizer() {
  // str_ points into cur_, so it is closed before cur_ is freed.
  if (str_) str_->close();
  cur_.free();
  ownArray_.free();
}

// Makes element index_ current and resets it; elements that are not
// streams are passed over.
void PdfTokenizer::startStream() {
  str_ = nullptr;
  while (streams_ && index_ < streams_->getLength()) {
    streams_->get(index_, &cur_);
    if (cur_.isStream()) {
      str_ = cur_.getStream();
      str_->reset();
      return;
    }
    cur_.free();
    ++index_;
  }
}

// Returns the first byte of the next stream that has one, passing over empty streams. After the
// last stream str_ stays null and getChar gives -1 from then on.
int PdfTokenizer::nextStreamChar() {
  while (str_) {
    str_->close();
    cur_.free();
    str_ = nullptr;
    ++index_;
    startStream();
    if (str_) {
      int c = str_->getChar();
      if (c >= 0) return c;
    }
  }
  return -1;
}

void PdfTokenizer::skipToNextLine() {
  for (;;) {
    int c = getChar();
    if (c < 0 || c == '\n') return;
    if (c == '\r') {
      if (lookChar() == '\n') getChar();
      return;
    }
  }
}

PdfObject *PdfTokenizer::readToken(PdfObject *out) {
  // White space and comments.
  int c;
  for (;;) {
    // The CR or LF that ends a comment is consumed with it; an LF after that CR is skipped as
    // white space in the next round.
    c = getChar();
    if (c < 0) return out->initEOF();
    if (c == '%') {
      do {
        c = getChar();
      } while (c >= 0 && c != '\r' && c != '\n');
      if (c < 0) return out->initEOF();
      continue;
    }
    if (!isWhitespace(c)) break;
  }

  switch (c) {
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
    // A '+' is not listed here, so +5 becomes a command and not a number.
    case '-':
    case '.':
      return readNumber(c, out);
    case '(':
      return readString(out);
    case '<':
      if (lookChar() == '<') {
        getChar();
        return out->initCmd("<<");
      }
      return readHexString(out);
    case '>':
      if (lookChar() == '>') {
        getChar();
        return out->initCmd(">>");
      }
      return out->initError();
    case '[':
      return out->initCmd("[");
    case ']':
      return out->initCmd("]");
    case ')':
    case '{':
    case '}':
      // The byte is already consumed, so the caller can go on reading after the error.
      return out->initError();
    case '/':
      return readName(out);
    default:
      return readKeyword(c, out);
  }
}

// Integers are gathered in 64 bits; one that does not fit 32 bits becomes a
// real, so that a huge /Length reads as "not an integer" instead of as a
// wrapped negative number.
PdfObject *PdfTokenizer::readNumber(int c, PdfObject *out) {
  bool neg = false;
  int64_t xi = 0;
  double big = 0;  // the integer part once it passes what int64 holds safely
  bool isBig = false;
  if (c == '-') {
    // xi stays 0 here, so a '-' with no digits after it reads as the integer 0.
    neg = true;
  } else if (c != '.') {
    xi = c - '0';
  }
  if (c != '.') {
    for (;;) {
      c = lookChar();
      if (!isDigit(c)) break;
      getChar();
      if (isBig) {
        // Up to 2^58, ten times xi plus a digit is below 2^62 and cannot overflow int64; larger
        // values go on as a double and may lose low digits.
        big = big * 10 + (c - '0');
      } else if (xi > (int64_t{1} << 58)) {
        isBig = true;
        big = static_cast<double>(xi) * 10 + (c - '0');
      } else {
        xi = xi * 10 + (c - '0');
      }
    }
    if (c != '.') {
      if (!isBig) {
        int64_t v = neg ? -xi : xi;
        // For example 2147483647 stays an integer, while 2147483648 becomes a real.
        if (v >= INT32_MIN && v <= INT32_MAX) return out->initInt(static_cast<int32_t>(v));
      }
      double r = isBig ? big : static_cast<double>(xi);
      return out->initReal(neg ? -r : r);
    }
    getChar();
  }
  // The fraction.  A '-' inside it is passed over (3.-5 reads as 3.5).
  double xf = isBig ? big : static_cast<double>(xi);
  double scale = 0.1;
  for (;;) {
    c = lookChar();
    if (c == '-') {
      getChar();
      continue;
    }
    // A second '.' ends the number too: 1.2.3 gives 1.2 and then .3.
    if (!isDigit(c)) break;
    getChar();
    xf += scale * (c - '0');
    scale *= 0.1;
  }
  return out->initReal(neg ? -xf : xf);
}

// Counts parentheses, so (a(b)c) gives a(b)c: inner pairs are kept and the one that brings depth
// to 0 is dropped. At the end of data the bytes gathered so far become the string.
PdfObject *PdfTokenizer::readString(PdfObject *out) {
  StringBuilder sb(tokBuf_);
  int depth = 1;
  for (;;) {
    int c = getChar();
    if (c < 0) break;
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) break;
    } else if (c == '\\') {
      c = getChar();
      switch (c) {
        case -1:
          return out->initString(sb.finish());
        case 'n':
          c = '\n';
          break;
        case 'r':
          c = '\r';
          break;
        case 't':
          c = '\t';
          break;
        case 'b':
          c = '\b';
          break;
        case 'f':
          c = '\f';
          break;
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7': {
          // Takes one to three octal digits, leaving any other byte unread. \101 gives 65, and
          // \777 gives 511, which the mask cuts to 255.
          c -= '0';
          for (int i = 0; i < 2; ++i) {
            int d = lookChar();
            if (d < '0' || d > '7') break;
            getChar();
            c = (c << 3) + (d - '0');
          }
          c &= 0xff;
          break;
        }
        case '\r':
          // A line continuation: the line end adds nothing.
          if (lookChar() == '\n') getChar();
          continue;
        case '\n':
          continue;
        // The backslash is dropped and the byte after it is kept. An escaped parenthesis is
        // therefore added without changing depth.
        default:
          break;
      }
    }
    sb.add(c);
  }
  return out->initString(sb.finish());
}

PdfObject *PdfTokenizer::readHexString(PdfObject *out) {
  StringBuilder sb(tokBuf_);
  int high = -1;
  for (;;) {
    int c = getChar();
    if (c < 0 || c == '>') break;
    if (isWhitespace(c)) continue;
    int v = hexDigit(c);
    // A byte that is no hex digit counts as the digit 0: <4x42> gives 0x40 and 0x42.
    if (v < 0) v = 0;
    if (high < 0) {
      high = v;
    } else {
      sb.add((high << 4) | v);
      high = -1;
    }
  }
  // An odd last digit is the high half of a byte: <414> gives 0x41 and 0x40.
  if (high >= 0) sb.add(high << 4);
  return out->initString(sb.finish());
}

PdfObject *PdfTokenizer::readName(PdfObject *out) {
  int n = 0;
  for (;;) {
    int c = lookChar();
    if (!isRegular(c)) break;
    getChar();
    // The escape is decoded after the isRegular test, so #20 puts a space in the name without
    // ending it. A '#' with no hex digit after it stays as it is.
    if (c == '#') {
      int d1 = hexDigit(lookChar());
      if (d1 >= 0) {
        getChar();
        // The byte after the first digit is taken whatever it is.
        int c2 = lookChar();
        if (c2 >= 0) getChar();
        int d2 = hexDigit(c2);
        c = d2 >= 0 ? (d1 << 4) | d2 : d1 << 4;
      }
    }
    if (n == 127) break;  // a 128th byte is dropped and ends the name
    tokBuf_[n++] = static_cast<char>(c);
  }
  tokBuf_[n] = '\0';
  return out->initName(tokBuf_);
}

PdfObject *PdfTokenizer::readKeyword(int c, PdfObject *out) {
  int n = 0;
  tokBuf_[n++] = static_cast<char>(c);
  for (;;) {
    c = lookChar();
    if (!isRegular(c)) break;
    getChar();
    // Keeps one byte of tokBuf_ for the closing NUL, as in readName.
    if (n == 127) break;
    tokBuf_[n++] = static_cast<char>(c);
  }
  tokBuf_[n] = '\0';
  // The length is compared as well, so a longer word such as trueX remains a command.
  if (n == 4 && !memcmp(tokBuf_, "true", 4)) return out->initBool(true);
  if (n == 5 && !memcmp(tokBuf_, "false", 5)) return out->initBool(false);
  if (n == 4 && !memcmp(tokBuf_, "null", 4)) return out->initNull();
  return out->initCmd(tokBuf_);
}
