// The tokenizer of PDF syntax.  It turns bytes into tokens, each a
// PdfObject:
//
//   12  -3.5  (a \(string\))  <4142>  /Name#20x  true  null  obj  <<  BT
//
// give an integer, a real, two strings, a name, a bool, null and three
// commands.  It reads one stream (an object in the file) or the array of a
// page's content streams as one text: comments and strings run on from one
// stream into the next, while names, numbers and keywords end at a stream's
// end.
#pragma once

#include <cstdint>

#include "pdf/PdfObject.h"
#include "stream/Stream.h"

class CrossRefTable;

class PdfTokenizer {
 public:
  // Takes over the caller's reference to stream, and resets it.
  PdfTokenizer(CrossRefTable *xref, Stream *stream);
  // A stream object, or an array of stream objects (borrowed: the caller
  // keeps it alive while the tokenizer lives).  The first stream is reset.
  PdfTokenizer(CrossRefTable *xref, PdfObject *contents);
  ~PdfTokenizer();
  PdfTokenizer(const PdfTokenizer &) = delete;
  PdfTokenizer &operator=(const PdfTokenizer &) = delete;

  // The next byte, moving on to the next stream at the end of one; -1 when
  // every stream is read.
  int getChar() {
    if (str_) {
      int c = str_->getChar();
      if (c >= 0) return c;
      return nextStreamChar();
    }
    return -1;
  }
  // The next byte of the current stream, not consumed; -1 at its end even
  // when another stream follows.
  int lookChar() { return str_ ? str_->lookChar() : -1; }
  // Consumes bytes through the next LF, or a CR and an LF right after it.
  void skipToNextLine();
  // Reads the next token into out and returns out.
  PdfObject *readToken(PdfObject *out);
  // The current stream, whose position is the tokenizer's; null once every
  // stream is read.
  Stream *getStream() { return str_; }

  // PDF white space: NUL, tab, LF, FF, CR and space.
  static bool isWhitespace(int c);

 private:
  int nextStreamChar();
  void startStream();
  PdfObject *readNumber(int c, PdfObject *out);
  PdfObject *readString(PdfObject *out);
  PdfObject *readHexString(PdfObject *out);
  PdfObject *readName(PdfObject *out);
  PdfObject *readKeyword(int c, PdfObject *out);

  PdfArray *streams_ = nullptr;
  int index_ = 0;
  ScopedPdfObject cur_;
  Stream *str_ = nullptr;  // cur_'s stream, or null
  // The array the tokenizer made for a single stream, owned.
  ScopedPdfObject ownArray_;
  char tokBuf_[128];
};
