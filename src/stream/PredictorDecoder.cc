#include "stream/PredictorDecoder.h"

#include <cstdlib>
#include <cstring>

#include "stream/Stream.h"
#include "util/GMem.h"

PredictorDecoder::PredictorDecoder(Stream *str, int predictor, int columns, int colors, int bits)
    : str_(str), predictor_(predictor), columns_(columns), colors_(colors), bits_(bits) {
  if (columns < 1 || colors < 1 || bits < 1 || colors > 32 || bits > 16 ||
      columns >= 0x7fffffff / colors) {
    return;
  }
  values_ = columns * colors;
  if (values_ >= 0x7ffffff8 / bits) return;
  pixBytes_ = (colors * bits + 7) >> 3;
  rowBytes_ = ((values_ * bits + 7) >> 3) + pixBytes_;
  ok_ = true;
}

PredictorDecoder *PredictorDecoder::make(Stream *str, int predictor, int columns, int colors,
                                         int bits) {
  if (predictor == 1) return nullptr;
  PredictorDecoder *pred = new PredictorDecoder(str, predictor, columns, colors, bits);
  if (!pred->ok()) {
    delete pred;
    return nullptr;
  }
  return pred;
}

PredictorDecoder::~PredictorDecoder() {
  gFree(cur_);
  gFree(prev_);
}

void PredictorDecoder::reset() {
  if (!ok_) return;
  // The rows are made when the stream is first read, not when its object
  // is parsed.
  if (!cur_) {
    cur_ = static_cast<uint8_t *>(gAlloc(rowBytes_));
    prev_ = static_cast<uint8_t *>(gAlloc(rowBytes_));
  }
  memset(cur_, 0, rowBytes_);
  memset(prev_, 0, rowBytes_);
  end_ = false;
}

bool PredictorDecoder::nextRow() {
  if (end_ || !cur_) return false;
  int type = predictor_;
  if (predictor_ >= 10) {
    uint8_t t;
    if (str_->readRawBlock(&t, 1) != 1) {
      end_ = true;
      return false;
    }
    type = t + 10;
  }
  // The row just delivered becomes the row above.
  uint8_t *tmp = prev_;
  prev_ = cur_;
  cur_ = tmp;
  uint8_t *row = cur_ + pixBytes_;
  int n = rowBytes_ - pixBytes_;
  int got = str_->readRawBlock(row, n);
  if (got == 0) {
    // Nothing of this row: the data ends and the last row stays current.
    cur_ = prev_;
    prev_ = tmp;
    end_ = true;
    return false;
  }
  if (got < n) {
    // A row cut short is delivered whole; its missing bytes keep the values
    // of the row before, and the data ends after it.
    memcpy(row + got, prev_ + pixBytes_ + got, n - got);
    end_ = true;
  }
  const uint8_t *up = prev_ + pixBytes_;
  const int bpp = pixBytes_;
  switch (type) {
    case 11:  // Sub
      for (int i = 0; i < got; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
      break;
    case 12:  // Up
      for (int i = 0; i < got; ++i) row[i] = static_cast<uint8_t>(row[i] + up[i]);
      break;
    case 13:  // Average
      for (int i = 0; i < got; ++i)
        row[i] = static_cast<uint8_t>(row[i] + ((row[i - bpp] + up[i]) >> 1));
      break;
    case 14:  // Paeth
      for (int i = 0; i < got; ++i) {
        int left = row[i - bpp], above = up[i], aboveLeft = up[i - bpp];
        int p = left + above - aboveLeft;
        int pa = abs(p - left), pb = abs(p - above), pc = abs(p - aboveLeft);
        int pred = (pa <= pb && pa <= pc) ? left : (pb <= pc ? above : aboveLeft);
        row[i] = static_cast<uint8_t>(row[i] + pred);
      }
      break;
    default:  // PNG None, unknown PNG types, and non-PNG predictors: unchanged
      break;
  }
  if (predictor_ == 2) undoTiff();
  return true;
}

// The TIFF predictor: each sample adds the decoded sample of the same
// component one pixel to its left, modulo 2^bits.  Samples are packed high
// bit first; unused low bits at the end of the row keep their value.
void PredictorDecoder::undoTiff() {
  uint8_t *row = cur_ + pixBytes_;
  if (bits_ == 8) {
    int n = rowBytes_ - pixBytes_;
    for (int i = colors_; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - colors_]);
    return;
  }
  if (bits_ == 16) {
    int n = values_ * 2;
    for (int i = colors_ * 2; i + 1 < n; i += 2) {
      int v =
          ((row[i] << 8) | row[i + 1]) + ((row[i - colors_ * 2] << 8) | row[i - colors_ * 2 + 1]);
      row[i] = static_cast<uint8_t>(v >> 8);
      row[i + 1] = static_cast<uint8_t>(v);
    }
    return;
  }
  // Any other depth: walk the samples through a bit position.
  const uint32_t mask = (1u << bits_) - 1;
  uint32_t left[32] = {};
  int64_t bitPos = 0;
  for (int x = 0; x < columns_; ++x) {
    for (int c = 0; c < colors_; ++c, bitPos += bits_) {
      // Read the sample.
      uint32_t v = 0;
      for (int b = 0; b < bits_; ++b) {
        int64_t p = bitPos + b;
        v = (v << 1) | ((row[p >> 3] >> (7 - (p & 7))) & 1);
      }
      v = (v + left[c]) & mask;
      left[c] = v;
      // Write it back.
      for (int b = 0; b < bits_; ++b) {
        int64_t p = bitPos + b;
        uint8_t bit = static_cast<uint8_t>(1 << (7 - (p & 7)));
        if ((v >> (bits_ - 1 - b)) & 1) {
          row[p >> 3] |= bit;
        } else {
          row[p >> 3] &= static_cast<uint8_t>(~bit);
        }
      }
    }
  }
}
