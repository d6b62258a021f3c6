/*
 * Decodes hexadecimal and base-85 text, pulled a character at a time from a source stream. In both
 * decoders peekByte does the work and keeps its result in a small buffer, while readByte peeks and
 * then uses the byte up, so repeated peeks do not advance. An end mark or the end of the source
 * sets eof_, after which the source is not read again until reset.
 */
#include "stream/ASCIIStreams.h"

#include "pdf/PdfTokenizer.h"
#include "util/GString.h"

namespace {

// ASCIIHexDecode's white space has VT and no NUL.
bool isHexWhite(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Any other character counts as 0, so it still fills a digit's place and does not stop the
// decoder.
int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// The source's text comes first because the data passes through its filters before this one. A
// null from the source gives up the whole chain.
GString *appendFilter(Stream *source, int psLevel, const char *indent, const char *text) {
  if (psLevel < 2) return nullptr;
  GString *s = source->getPostScriptFilter(psLevel, indent);
  if (!s) return nullptr;
  s->appendCString(indent)->appendCString(text);
  return s;
}

}  // namespace

//------------------------------------------------------------------------
// ASCIIHexStream
//------------------------------------------------------------------------

void ASCIIHexStream::reset() {
  str_->reset();
  buf_ = -1;
  eof_ = false;
}

int ASCIIHexStream::readByte() {
  int c = peekByte();
  buf_ = -1;
  return c;
}

int ASCIIHexStream::peekByte() {
  if (buf_ >= 0) return buf_;
  if (eof_) return -1;
  int c1, c2;
  do {
    c1 = str_->getChar();
  } while (isHexWhite(c1));
  if (c1 == '>' || c1 < 0) {
    eof_ = true;
    return -1;
  }
  do {
    c2 = str_->getChar();
  } while (isHexWhite(c2));
  if (c2 == '>' || c2 < 0) {
    // An odd digit at the end stands for its high half.
    eof_ = true;
    c2 = '0';
  }
  buf_ = (hexValue(c1) << 4) | hexValue(c2);
  return buf_;
}

GString *ASCIIHexStream::getPostScriptFilter(int psLevel, const char *indent) {
  return appendFilter(str_, psLevel, indent, "/ASCIIHexDecode filter\n");
}

//------------------------------------------------------------------------
// ASCII85Stream
//------------------------------------------------------------------------

void ASCII85Stream::reset() {
  str_->reset();
  index_ = n_ = 0;
  eof_ = false;
}

int ASCII85Stream::readByte() {
  int c = peekByte();
  if (c >= 0) ++index_;
  return c;
}

int ASCII85Stream::peekByte() {
  if (index_ < n_) return b_[index_];
  if (eof_) return -1;
  index_ = n_ = 0;
  int c;
  do {
    c = str_->getChar();
  } while (PdfTokenizer::isWhitespace(c));
  if (c == '~' || c < 0) {
    eof_ = true;
    return -1;
  }
  // Short for five '!' digits, and looked for only where a group starts.
  if (c == 'z') {
    b_[0] = b_[1] = b_[2] = b_[3] = 0;
    n_ = 4;
    return b_[0];
  }
  c_[0] = c;
  int k = 1;
  for (; k < 5; ++k) {
    do {
      c = str_->getChar();
    } while (PdfTokenizer::isWhitespace(c));
    if (c == '~' || c < 0) break;
    c_[k] = c;
  }
  if (k < 5) {
    // A short final group: the missing digits count as 'u' (84) and the
    // group gives k - 1 bytes.
    for (int i = k; i < 5; ++i) c_[i] = 'u';
    eof_ = true;
  }
  uint32_t t = 0;
  for (int i = 0; i < 5; ++i) t = t * 85 + static_cast<uint32_t>(c_[i] - 33);
  for (int i = 3; i >= 0; --i) {
    b_[i] = static_cast<int>(t & 0xff);
    t >>= 8;
  }
  // With the final digits "DZ", three 'u' make t = 1862641124, whose top byte is 111 ('o'), and n_
  // = 1 keeps just that byte. A lone digit leaves n_ = 0, hence the -1.
  n_ = k - 1;
  return index_ < n_ ? b_[index_] : -1;
}

GString *ASCII85Stream::getPostScriptFilter(int psLevel, const char *indent) {
  return appendFilter(str_, psLevel, indent, "/ASCII85Decode filter\n");
}
