// CCITT Group 3 and Group 4 fax decoding.
//
// A row is held as its colour changes: codingLine_[0] is where the first
// white run ends, codingLine_[1] where the following black run ends, and so
// on up to an entry equal to the width.  One-dimensional rows are runs of
// alternating colour, each a sum of make-up codes (64 and more) ending in a
// terminating code.  Two-dimensional rows are coded against the previous row
// (the reference line): a vertical mode puts the next change within 3 pixels
// of the reference change b1, a pass mode skips two reference changes, and a
// horizontal mode gives two runs explicitly.  Rows may be separated by EOL
// codes (eleven 0 bits and a 1); with K > 0 each EOL is followed by a tag bit
// that says whether the next row is one-dimensional (1) or two-dimensional
// (0).  Two EOLs in a row (the RTC of Group 3, the EOFB of Group 4) end the
// image.
#include "stream/CCITTFaxStream.h"

#include <array>
#include <cstddef>

#include "stream/FaxCodes.h"
#include "util/Error.h"
#include "util/GString.h"

using namespace faxcodes;

CCITTFaxStream::CCITTFaxStream(Stream *source, int k, bool endOfLine, bool byteAlign, int columns,
                               int rows, bool endOfBlock, bool blackIs1)
    : FilterStream(source),
      encoding_(k),
      endOfLine_(endOfLine),
      byteAlign_(byteAlign),
      columns_(columns < 1            ? 1
               : columns > 0x7ffffffd ? 0x7ffffffd
                                      : columns),
      rows_(rows),
      endOfBlock_(endOfBlock),
      blackIs1_(blackIs1),
      tooWide_(columns_ > kMaxColumns) {
  if (!tooWide_) {
    codingLine_.assign(columns_ + 1, 0);
    refLine_.assign(columns_ + 2, 0);
    codingLine_[0] = columns_;
  }
}

CCITTFaxStream::~CCITTFaxStream() {
  delete str_;
}

void CCITTFaxStream::reset() {
  str_->reset();
  eof_ = tooWide_;
  row_ = 0;
  nextLine2D_ = encoding_ < 0;
  inputBits_ = 0;
  a0i_ = 0;
  outputBits_ = 0;
  buf_ = -1;
  if (tooWide_) return;
  codingLine_[0] = columns_;

  // Skip leading fill bits and an EOL, then take the first row's tag bit.
  int code;
  while ((code = lookBits(12)) == 0) eatBits(1);
  if (code == 0x001) eatBits(12);
  if (encoding_ > 0) {
    nextLine2D_ = !lookBits(1);
    eatBits(1);
  }
}

int CCITTFaxStream::lookBits(int n) {
  while (inputBits_ < n) {
    int c = str_->getChar();
    if (c < 0) {
      if (inputBits_ == 0) return -1;
      // The data may end inside the last code: pad with zeros so that it
      // can still be matched.
      return (inputBuf_ << (n - inputBits_)) & (0xffff >> (16 - n));
    }
    inputBuf_ = (inputBuf_ << 8) | c;
    inputBits_ += 8;
  }
  return (inputBuf_ >> (inputBits_ - n)) & (0xffff >> (16 - n));
}

void CCITTFaxStream::addPixels(int a1, int blackPixels) {
  if (a1 > codingLine_[a0i_]) {
    if (a1 > columns_) {
      err_ = true;
      a1 = columns_;
    }
    if ((a0i_ & 1) ^ blackPixels) ++a0i_;
    codingLine_[a0i_] = a1;
  }
}

void CCITTFaxStream::addPixelsNeg(int a1, int blackPixels) {
  if (a1 > codingLine_[a0i_]) {
    addPixels(a1, blackPixels);
  } else if (a1 < codingLine_[a0i_]) {
    if (a1 < 0) {
      err_ = true;
      a1 = 0;
    }
    while (a0i_ > 0 && a1 <= codingLine_[a0i_ - 1]) --a0i_;
    codingLine_[a0i_] = a1;
  }
}

int CCITTFaxStream::getTwoDimCode() {
  if (endOfBlock_) {
    int code = lookBits(7);
    if (code >= 0) {
      const CCITTCode &p = kModeTable[code];
      if (p.bits > 0) {
        eatBits(p.bits);
        return p.n;
      }
    }
  } else {
    for (int n = 1; n <= 7; ++n) {
      int code = lookBits(n);
      if (code < 0) break;
      const CCITTCode &p = kModeTable[code << (7 - n)];
      if (p.bits == n) {
        eatBits(n);
        return p.n;
      }
    }
  }
  return -1;
}

int CCITTFaxStream::getWhiteCode() {
  if (endOfBlock_) {
    int code = lookBits(12);
    if (code < 0) return 1;
    const CCITTCode &p = (code >> 5) == 0 ? kWhiteLong[code] : kWhiteShort[code >> 3];
    if (p.bits > 0) {
      eatBits(p.bits);
      return p.n;
    }
  } else {
    for (int n = 1; n <= 9; ++n) {
      int code = lookBits(n);
      if (code < 0) return 1;
      const CCITTCode &p = kWhiteShort[code << (9 - n)];
      if (p.bits == n) {
        eatBits(n);
        return p.n;
      }
    }
    for (int n = 11; n <= 12; ++n) {
      int code = lookBits(n);
      if (code < 0) return 1;
      const CCITTCode &p = kWhiteLong[code << (12 - n)];
      if (p.bits == n) {
        eatBits(n);
        return p.n;
      }
    }
  }
  // An unknown code costs one bit and counts as a run of 1, so that the row
  // always makes progress.
  eatBits(1);
  return 1;
}

int CCITTFaxStream::getBlackCode() {
  if (endOfBlock_) {
    int code = lookBits(13);
    if (code < 0) return 1;
    const CCITTCode *p;
    if ((code >> 7) == 0) {
      p = &kBlackLong[code];
    } else if ((code >> 9) == 0) {
      p = &kBlackMiddle[code >> 1];
    } else {
      p = &kBlackShort[code >> 7];
    }
    if (p->bits > 0) {
      eatBits(p->bits);
      return p->n;
    }
  } else {
    for (int n = 2; n <= 6; ++n) {
      int code = lookBits(n);
      if (code < 0) return 1;
      const CCITTCode &p = kBlackShort[code << (6 - n)];
      if (p.bits == n) {
        eatBits(n);
        return p.n;
      }
    }
    for (int n = 7; n <= 12; ++n) {
      int code = lookBits(n);
      if (code < 0) return 1;
      int index = code << (12 - n);
      if (index >= 64) {
        const CCITTCode &p = kBlackMiddle[index];
        if (p.bits == n) {
          eatBits(n);
          return p.n;
        }
      }
    }
    for (int n = 10; n <= 13; ++n) {
      int code = lookBits(n);
      if (code < 0) return 1;
      const CCITTCode &p = kBlackLong[code << (13 - n)];
      if (p.bits == n) {
        eatBits(n);
        return p.n;
      }
    }
  }
  eatBits(1);
  return 1;
}

// A run is its make-up codes (64 and more) and the terminating code that
// follows them; the sum wraps as a 16-bit value, as a run longer than any
// row is meaningless anyway.
int CCITTFaxStream::readRun(bool black) {
  int16_t sum = 0;
  int code;
  do {
    code = black ? getBlackCode() : getWhiteCode();
    sum = static_cast<int16_t>(sum + code);
  } while (code >= 64);
  return sum;
}

bool CCITTFaxStream::readRow() {
  err_ = false;

  if (nextLine2D_) {
    int n = 0;
    while (codingLine_[n] < columns_) {
      refLine_[n] = codingLine_[n];
      ++n;
    }
    refLine_[n++] = columns_;
    refLine_[n++] = columns_;
    refLength_ = n;
    codingLine_[0] = 0;
    a0i_ = 0;
    int b1i = 0;
    int blackPixels = 0;
    auto skipReference = [&] {
      while (refEntry(b1i) <= codingLine_[a0i_] && refEntry(b1i) < columns_) b1i += 2;
    };
    auto vertical = [&](int d) {
      if (d >= 0) {
        addPixels(refEntry(b1i) + d, blackPixels);
      } else {
        addPixelsNeg(refEntry(b1i) + d, blackPixels);
      }
      blackPixels ^= 1;
      if (codingLine_[a0i_] < columns_) {
        if (d >= 0) {
          ++b1i;
        } else if (b1i > 0) {
          --b1i;
        } else {
          ++b1i;
        }
        skipReference();
      }
    };
    while (codingLine_[a0i_] < columns_) {
      int mode = getTwoDimCode();
      switch (mode) {
        case kPass:
          addPixels(refEntry(b1i + 1), blackPixels);
          if (refEntry(b1i + 1) < columns_) b1i += 2;
          break;
        case kHorizontal: {
          int run1 = readRun(blackPixels);
          int run2 = readRun(!blackPixels);
          addPixels(codingLine_[a0i_] + run1, blackPixels);
          if (codingLine_[a0i_] < columns_) addPixels(codingLine_[a0i_] + run2, blackPixels ^ 1);
          skipReference();
          break;
        }
        case kVertical0:
          vertical(0);
          break;
        case kVerticalR1:
          vertical(1);
          break;
        case kVerticalL1:
          vertical(-1);
          break;
        case kVerticalR2:
          vertical(2);
          break;
        case kVerticalL2:
          vertical(-2);
          break;
        case kVerticalR3:
          vertical(3);
          break;
        case kVerticalL3:
          vertical(-3);
          break;
        case -1:
          // No mode code matched, or the data ended: the rest of the row
          // is white and the image ends after it.
          addPixels(columns_, 0);
          eof_ = true;
          break;
        default:
          if (!reportedBad2D_) {
            reportError(static_cast<int>(getPosition()), "Bad 2D code %04x in CCITTFax stream",
                        mode);
            reportedBad2D_ = true;
          }
          addPixels(columns_, 0);
          err_ = true;
          break;
      }
    }
  } else {
    codingLine_[0] = 0;
    a0i_ = 0;
    int blackPixels = 0;
    while (codingLine_[a0i_] < columns_) {
      addPixels(codingLine_[a0i_] + readRun(blackPixels), blackPixels);
      blackPixels ^= 1;
    }
  }

  if (byteAlign_) inputBits_ &= ~7;

  // End of row: skip fill bits up to an EOL, unless the row count says this
  // was the last row.
  bool gotEOL = false;
  if (!endOfBlock_ && row_ == rows_ - 1) {
    eof_ = true;
  } else {
    int code = lookBits(12);
    while (code == 0) {
      eatBits(1);
      code = lookBits(12);
    }
    if (code == 0x001) {
      eatBits(12);
      gotEOL = true;
    } else if (code < 0) {
      eof_ = true;
    }
  }

  if (!eof_ && encoding_ > 0) {
    nextLine2D_ = !lookBits(1);
    eatBits(1);
  }

  if (endOfBlock_ && gotEOL) {
    // A second EOL is the return to control (Group 3) or end of facsimile
    // block (Group 4): the image ends.
    if (lookBits(12) == 0x001) {
      eatBits(12);
      if (encoding_ > 0) eatBits(1);
      if (encoding_ >= 0) {
        for (int i = 0; i < 4; ++i) {
          eatBits(12);
          if (encoding_ > 0) eatBits(1);
        }
      }
      eof_ = true;
    }
  } else if (err_ && endOfLine_) {
    // A damaged row: resynchronise on the next EOL and its tag bit.
    for (;;) {
      int code = lookBits(13);
      if (code < 0) {
        eof_ = true;
        return false;
      }
      if ((code >> 1) == 0x001) {
        eatBits(12);
        if (encoding_ > 0) {
          eatBits(1);
          nextLine2D_ = !(code & 1);
        }
        break;
      }
      eatBits(1);
    }
  }

  // Output starts with the first run; a row that begins with black has an
  // empty first white run.
  if (codingLine_[0] > 0) {
    a0i_ = 0;
    outputBits_ = codingLine_[0];
  } else {
    a0i_ = 1;
    outputBits_ = codingLine_[1];
  }
  ++row_;
  return true;
}

int CCITTFaxStream::peekByte() {
  if (buf_ >= 0) return buf_;
  if (outputBits_ == 0) {
    if (eof_) return -1;
    if (!readRow()) return -1;
  }
  int ret;
  if (outputBits_ >= 8) {
    ret = (a0i_ & 1) == 0 ? 0xff : 0x00;
    outputBits_ -= 8;
    if (outputBits_ == 0 && codingLine_[a0i_] < columns_) {
      ++a0i_;
      outputBits_ = codingLine_[a0i_] - codingLine_[a0i_ - 1];
    }
  } else {
    int bitsNeeded = 8;
    ret = 0;
    do {
      int bitsUsed = outputBits_ > bitsNeeded ? bitsNeeded : outputBits_;
      ret <<= bitsUsed;
      if ((a0i_ & 1) == 0) ret |= 0xff >> (8 - bitsUsed);
      bitsNeeded -= bitsUsed;
      outputBits_ -= bitsUsed;
      if (outputBits_ == 0) {
        if (codingLine_[a0i_] >= columns_) {
          ret <<= bitsNeeded;
          break;
        }
        ++a0i_;
        outputBits_ = codingLine_[a0i_] - codingLine_[a0i_ - 1];
      }
    } while (bitsNeeded > 0);
  }
  buf_ = (blackIs1_ ? ret ^ 0xff : ret) & 0xff;
  return buf_;
}

int CCITTFaxStream::readByte() {
  int c = peekByte();
  buf_ = -1;
  return c;
}

GString *CCITTFaxStream::getPostScriptFilter(int level, const char *indent) {
  if (level < 2) return nullptr;
  GString *s = str_->getPostScriptFilter(level, indent);
  if (!s) return nullptr;
  s->appendCString(indent)->appendCString("<< ");
  if (encoding_ != 0) s->appendf("/K {0:d} ", encoding_);
  if (endOfLine_) s->appendCString("/EndOfLine true ");
  if (byteAlign_) s->appendCString("/EncodedByteAlign true ");
  s->appendf("/Columns {0:d} ", columns_);
  if (rows_ != 0) s->appendf("/Rows {0:d} ", rows_);
  if (!endOfBlock_) s->appendCString("/EndOfBlock false ");
  if (blackIs1_) s->appendCString("/BlackIs1 true ");
  s->appendCString(">> /CCITTFaxDecode filter\n");
  return s;
}

bool CCITTFaxStream::isBinary(bool) {
  return str_->isBinary(true);
}
