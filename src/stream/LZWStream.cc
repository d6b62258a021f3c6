/*
 * Expands LZW codes one at a time into a single sequence buffer, which serves as the reader's
 * window or, with a predictor, is drained through the raw reads. Each code also completes the
 * table entry left pending by the code before it, since that entry's last byte is the new
 * sequence's first. Nothing decodes until reset() clears eof_.
 */
#include "stream/LZWStream.h"

#include <cstring>

#include "stream/PredictorDecoder.h"
#include "util/GString.h"

LZWStream::LZWStream(Stream *source, int predictor, int columns, int colors, int bits,
                     int earlyChange)
    : BufferedStream(source),
      pred_(PredictorDecoder::make(this, predictor, columns, colors, bits)),
      early_(earlyChange) {
  clearTable();
}

LZWStream::~LZWStream() {
  delete pred_;
  delete str_;
}

void LZWStream::reset() {
  str_->reset();
  eof_ = false;
  inputBuf_ = 0;
  inputBits_ = 0;
  clearTable();
  if (pred_) pred_->reset();
  clearWindow();
}

void LZWStream::clearTable() {
  nextCode_ = 258;
  nextBits_ = 9;
  seqIndex_ = seqLength_ = 0;
  first_ = true;
}

bool LZWStream::fillBuf() {
  if (pred_) {
    if (!pred_->nextRow()) return false;
    setWindow(pred_->rowData(), pred_->rowLength());
    return true;
  }
  if (!processNextCode()) return false;
  // The window is the sequence buffer itself, so it must be used up before the next code
  // overwrites it.
  setWindow(seqBuf_, seqLength_);
  seqIndex_ = seqLength_;
  return true;
}

int LZWStream::readRawByte() {
  if (!pred_) return readByte();
  if (seqIndex_ >= seqLength_ && !processNextCode()) return -1;
  return seqBuf_[seqIndex_++];
}

int LZWStream::readRawBlock(uint8_t *buffer, int n) {
  if (!pred_) return readBlock(buffer, n);
  int done = 0;
  while (done < n) {
    if (seqIndex_ >= seqLength_ && !processNextCode()) break;
    int k = seqLength_ - seqIndex_;
    if (k > n - done) k = n - done;
    memcpy(buffer + done, seqBuf_ + seqIndex_, k);
    seqIndex_ += k;
    done += k;
  }
  return done;
}

int LZWStream::getCode() {
  while (inputBits_ < nextBits_) {
    int c = str_->getChar();
    if (c < 0) return -1;
    inputBuf_ = (inputBuf_ << 8) | static_cast<uint32_t>(c);
    inputBits_ += 8;
  }
  // Bits already used stay above the low inputBits_ and are masked off. With 16 bits held and a
  // width of 9, the shift is 7 and 7 bits remain.
  int code = static_cast<int>((inputBuf_ >> (inputBits_ - nextBits_)) & ((1u << nextBits_) - 1));
  inputBits_ -= nextBits_;
  return code;
}

// Expands the next code into the sequence buffer; false at the end of data.
bool LZWStream::processNextCode() {
  if (eof_) return false;
  int code;
  for (;;) {
    code = getCode();
    if (code < 0 || code == 257) {
      eof_ = true;
      return false;
    }
    if (code != 256) break;
    clearTable();
  }
  // Slot 4096 is the last, so a full table is dropped before an entry could land past it.
  if (nextCode_ >= 4097) clearTable();
  // Right after a clear there is no previous sequence for a table code to
  // build on.
  if (first_ && code >= 258) {
    eof_ = true;
    return false;
  }
  // Taken before seqLength_ changes: the pending entry is the previous sequence plus one byte.
  int nextLength = seqLength_ + 1;
  if (code < 256) {
    seqBuf_[0] = static_cast<uint8_t>(code);
    seqLength_ = 1;
  } else if (code < nextCode_) {
    seqLength_ = table_[code].length;
    int j = code;
    // Entries link backwards from their last byte, so the buffer fills from its end until j is a
    // plain byte value.
    for (int i = seqLength_ - 1; i > 0; --i) {
      seqBuf_[i] = table_[j].tail;
      j = table_[j].head;
    }
    seqBuf_[0] = static_cast<uint8_t>(j);
  } else if (code == nextCode_) {
    // The code names the entry still pending: after the sequence "A", code 258 gives "AA".
    seqBuf_[seqLength_] = newChar_;
    ++seqLength_;
  } else {
    eof_ = true;
    return false;
  }
  newChar_ = seqBuf_[0];
  if (first_) {
    first_ = false;
  } else {
    table_[nextCode_].length = nextLength;
    table_[nextCode_].head = prevCode_;
    table_[nextCode_].tail = newChar_;
    ++nextCode_;
    // With early_ at 1, storing entry 510 makes nextCode_ 511 and the next code is 10 bits wide;
    // with 0 that waits for entry 511.
    if (nextCode_ + early_ == 512) {
      nextBits_ = 10;
    } else if (nextCode_ + early_ == 1024) {
      nextBits_ = 11;
    } else if (nextCode_ + early_ == 2048) {
      nextBits_ = 12;
    }
  }
  prevCode_ = code;
  seqIndex_ = 0;
  return true;
}

GString *LZWStream::getPostScriptFilter(int psLevel, const char *indent) {
  if (psLevel < 2 || pred_) return nullptr;
  GString *s = str_->getPostScriptFilter(psLevel, indent);
  if (!s) return nullptr;
  s->appendCString(indent)->appendCString("<< ");
  if (!early_) s->appendCString("/EarlyChange 0 ");
  s->appendCString(">> /LZWDecode filter\n");
  return s;
}
