/*
 * Each refill decodes one run into buf_ and exposes it as the window. A length byte of 128 or the
 * end of the source sets eof_, which stops decoding until reset().
 */
#include "stream/RunLengthStream.h"

#include <cstring>

#include "util/GString.h"

void RunLengthStream::reset() {
  str_->reset();
  clearWindow();
  eof_ = false;
}

bool RunLengthStream::fillBuf() {
  if (eof_) return false;
  int c = str_->getChar();
  if (c == 0x80 || c < 0) {
    eof_ = true;
    return false;
  }
  int n;
  if (c < 0x80) {
    n = c + 1;
    int got = str_->readBlock(buf_, n);
    // Bytes missing at the end of the source read as 255.
    if (got < n) memset(buf_ + got, 0xff, n - got);
  } else {
    // A length byte of 0x81 gives 128 copies and 0xff gives 2, so a run fits buf_.
    n = 0x101 - c;
    int b = str_->getChar();
    memset(buf_, b < 0 ? 0xff : b, n);
  }
  setWindow(buf_, n);
  return true;
}

GString *RunLengthStream::getPostScriptFilter(int psLevel, const char *indent) {
  if (psLevel < 2) return nullptr;
  GString *s = str_->getPostScriptFilter(psLevel, indent);
  if (!s) return nullptr;
  s->appendCString(indent)->appendCString("/RunLengthDecode filter\n");
  return s;
}
