/*
 * Re-encodes bytes pulled from str_: a length limit, hexadecimal, base 85 and run-length coding.
 * Apart from the length limit, which passes single bytes through, each fillBuf encodes one small
 * group into buf_ and points the window at it. reset has to rewind the source and clear the
 * window, line count, look-ahead and eof_ together, or a second pass would begin with leftovers of
 * the first.
 */
#include "stream/Encoders.h"

//------------------------------------------------------------------------
// FixedLengthEncoder
//------------------------------------------------------------------------

void FixedLengthEncoder::reset() {
  str_->reset();
  count_ = 0;
}

int FixedLengthEncoder::readByte() {
  // A negative length turns the limit off; a length of 0 gives the end at once, without touching
  // the source.
  if (length_ >= 0 && count_ >= length_) return -1;
  ++count_;
  return str_->getChar();
}

int FixedLengthEncoder::peekByte() {
  if (length_ >= 0 && count_ >= length_) return -1;
  return str_->lookChar();
}

//------------------------------------------------------------------------
// ASCIIHexEncoder
//------------------------------------------------------------------------

void ASCIIHexEncoder::reset() {
  str_->reset();
  clearWindow();
  lineLen_ = 0;
  eof_ = false;
}

bool ASCIIHexEncoder::fillBuf() {
  static const char hex[] = "0123456789abcdef";
  if (eof_) return false;
  int n = 0;
  int c = str_->getChar();
  if (c < 0) {
    buf_[n++] = '>';
    eof_ = true;
  } else {
    // The break is written only when another byte follows, so 32 input bytes give one line of 64
    // digits with ">" directly after it.
    if (lineLen_ >= 64) {
      buf_[n++] = '\n';
      lineLen_ = 0;
    }
    buf_[n++] = hex[(c >> 4) & 0x0f];
    buf_[n++] = hex[c & 0x0f];
    lineLen_ += 2;
  }
  setWindow(buf_, n);
  return true;
}

//------------------------------------------------------------------------
// ASCII85Encoder
//------------------------------------------------------------------------

void ASCII85Encoder::reset() {
  str_->reset();
  clearWindow();
  lineLen_ = 0;
  eof_ = false;
}

void ASCII85Encoder::putDigit(uint8_t c) {
  put(c);
  if (++lineLen_ == 65) {
    put('\n');
    lineLen_ = 0;
  }
}

bool ASCII85Encoder::fillBuf() {
  if (eof_) return false;
  n_ = 0;
  // Four reads, even past the end.
  int c0 = str_->getChar();
  int c1 = str_->getChar();
  int c2 = str_->getChar();
  int c3 = str_->getChar();
  // A missing fourth byte marks the last group. Its n bytes, zero-filled on the right, give n + 1
  // digits: the single byte 01 makes t = 16777216, whose first two digits 0 and 27 are written as
  // "!<". Zero bytes are spelt out here, not shortened to "z".
  if (c3 < 0) {
    if (c0 >= 0) {
      int n = c1 < 0 ? 1 : c2 < 0 ? 2 : 3;
      uint32_t t = static_cast<uint32_t>(c0) << 24;
      if (n > 1) t |= static_cast<uint32_t>(c1) << 16;
      if (n > 2) t |= static_cast<uint32_t>(c2) << 8;
      uint8_t digits[5];
      for (int i = 4; i >= 0; --i) {
        digits[i] = static_cast<uint8_t>(t % 85 + 0x21);
        t /= 85;
      }
      for (int i = 0; i <= n; ++i) putDigit(digits[i]);
    }
    put('~');
    put('>');
    eof_ = true;
  } else {
    uint32_t t = (static_cast<uint32_t>(c0) << 24) | (static_cast<uint32_t>(c1) << 16) |
                 (static_cast<uint32_t>(c2) << 8) | static_cast<uint32_t>(c3);
    if (t == 0) {
      putDigit('z');
    } else {
      uint8_t digits[5];
      for (int i = 4; i >= 0; --i) {
        digits[i] = static_cast<uint8_t>(t % 85 + 0x21);
        t /= 85;
      }
      for (int i = 0; i < 5; ++i) putDigit(digits[i]);
    }
  }
  setWindow(buf_, n_);
  return true;
}

//------------------------------------------------------------------------
// RunLengthEncoder
//------------------------------------------------------------------------

void RunLengthEncoder::reset() {
  str_->reset();
  clearWindow();
  lookLen_ = 0;
  eof_ = false;
}

// The next input byte: the look-ahead first, then the source.
int RunLengthEncoder::next() {
  if (lookLen_ > 0) {
    int c = look_[0];
    look_[0] = look_[1];
    --lookLen_;
    return c;
  }
  return str_->getChar();
}

bool RunLengthEncoder::fillBuf() {
  if (eof_) return false;
  int c1 = next();
  if (c1 < 0) {
    eof_ = true;
    return false;
  }
  // This second call empties the look-ahead, which holds two bytes at most, so the loops below can
  // read the source directly.
  int c2 = next();
  if (c2 < 0) {
    eof_ = true;
    buf_[0] = 0;
    buf_[1] = static_cast<uint8_t>(c1);
    setWindow(buf_, 2);
    return true;
  }
  int n, length;
  if (c1 == c2) {
    // A repeat run of up to 128 copies.
    n = 2;
    int c = 0;
    while (n < 128 && (c = str_->getChar()) == c1) ++n;
    // The length byte of a repeat run is above 128: 3 copies give 254, 128 copies give 129.
    buf_[0] = static_cast<uint8_t>(257 - n);
    buf_[1] = static_cast<uint8_t>(c1);
    length = 2;
    if (n < 128) {
      if (c < 0) {
        eof_ = true;
      } else {
        look_[0] = c;
        lookLen_ = 1;
      }
    }
  } else {
    // A literal run; two equal bytes at its end start the next repeat run.
    buf_[1] = static_cast<uint8_t>(c1);
    buf_[2] = static_cast<uint8_t>(c2);
    n = 2;
    bool pair = false;
    while (n < 128) {
      int c = str_->getChar();
      if (c < 0) {
        eof_ = true;
        break;
      }
      buf_[++n] = static_cast<uint8_t>(c);
      if (buf_[n] == buf_[n - 1]) {
        pair = true;
        break;
      }
    }
    // For input a b c c the pair is found at n = 4: both c go to the look-ahead, n drops to 2 and
    // the length byte is 1. A pair needs n of 3 or more, so at least one literal remains.
    if (pair) {
      look_[0] = buf_[n - 1];
      look_[1] = buf_[n];
      lookLen_ = 2;
      n -= 2;
    }
    buf_[0] = static_cast<uint8_t>(n - 1);
    length = 1 + n;
  }
  setWindow(buf_, length);
  return true;
}
