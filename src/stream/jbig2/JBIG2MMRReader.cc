/*
 * Decodes fax codes by table lookup. Each code reader peeks at the buffered bits, accepts an entry
 * only when its whole code is really held, and otherwise lets fill append one byte and tries
 * again. Bits after an accepted code stay buffered for the next call, so skipToLength measures
 * from the bytes fetched, not from the bits used.
 */
#include "stream/jbig2/JBIG2MMRReader.h"

#include "stream/FaxCodes.h"
#include "stream/Stream.h"

using namespace faxcodes;

void JBIG2MMRReader::fill() {
  int c = str_ ? str_->getChar() : -1;
  // Callers fill only below 24 buffered bits, so at most 31 are held and none is shifted out.
  buf_ = (buf_ << 8) | (c < 0 ? 0xff : static_cast<uint32_t>(c));
  bufLen_ += 8;
  ++nBytesRead_;
  ++byteCounter_;
}

int JBIG2MMRReader::readModeCode() {
  while (true) {
    const CCITTCode &p = kModeTable[look(7)];
    // look pads with 0 bits, so a longer entry may match padding alone and must wait.
    if (p.bits > 0 && static_cast<uint32_t>(p.bits) <= bufLen_) {
      bufLen_ -= p.bits;
      return p.n;
    }
    if (bufLen_ >= 7) return -1;
    fill();
  }
}

int JBIG2MMRReader::readWhiteRun() {
  while (true) {
    const CCITTCode &p =
        bufLen_ >= 11 && look(7) == 0 ? kWhiteLong[look(12)] : kWhiteShort[look(9)];
    if (p.bits > 0 && static_cast<uint32_t>(p.bits) <= bufLen_) {
      bufLen_ -= p.bits;
      return p.n;
    }
    if (bufLen_ >= 12) {
      // Not a code: one bit is dropped and counts as a run of 1.
      --bufLen_;
      return 1;
    }
    fill();
  }
}

int JBIG2MMRReader::readBlackRun() {
  while (true) {
    const CCITTCode *p;
    if (bufLen_ >= 10 && look(6) == 0) {
      p = &kBlackLong[look(13)];
    } else if (bufLen_ > 6 && look(4) == 0 && (look(6) & 3) != 0) {
      p = &kBlackMiddle[look(12)];
    } else {
      p = &kBlackShort[look(6)];
    }
    if (p->bits > 0 && static_cast<uint32_t>(p->bits) <= bufLen_) {
      bufLen_ -= p->bits;
      return p->n;
    }
    if (bufLen_ >= 13) {
      --bufLen_;
      // As for white runs, the dropped bit keeps the reader advancing on bad data.
      return 1;
    }
    fill();
  }
}

uint32_t JBIG2MMRReader::peek24() {
  while (bufLen_ < 24) fill();
  return look(24);
}

uint32_t JBIG2MMRReader::skipToLength(uint32_t length) {
  if (length <= nBytesRead_ || !str_) return 0;
  uint32_t n = str_->skipBytes(length - nBytesRead_);
  nBytesRead_ += n;
  byteCounter_ += n;
  return n;
}
