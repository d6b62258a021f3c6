// The LZWDecode filter: variable-width codes (9 to 12 bits, high bit first)
// over a table of byte sequences, 256 clearing the table and 257 ending the
// data, optionally followed by a PNG or TIFF predictor.
#pragma once

#include "stream/BufferedStream.h"

class PredictorDecoder;

class LZWStream : public BufferedStream<LZWStream> {
 public:
  // earlyChange is the offset by which code widths grow early (1 by
  // default).  Takes over source.
  LZWStream(Stream *source, int predictor, int columns, int colors, int bits, int earlyChange);
  ~LZWStream() override;

  StreamKind getKind() override { return strLZW; }
  void reset() override;
  int readRawByte() override;
  int readRawBlock(uint8_t *buffer, int n) override;
  GString *getPostScriptFilter(int psLevel, const char *indent) override;
  bool isBinary(bool) override { return str_->isBinary(true); }

 private:
  friend class BufferedStream<LZWStream>;

  bool fillBuf();
  bool processNextCode();
  int getCode();
  void clearTable();

  PredictorDecoder *pred_ = nullptr;
  int early_;
  bool eof_ = true;
  uint32_t inputBuf_ = 0;
  int inputBits_ = 0;
  struct Entry {
    int length;
    int head;
    uint8_t tail;
  };
  Entry table_[4097];
  int nextCode_ = 258;
  int nextBits_ = 9;
  int prevCode_ = 0;
  uint8_t newChar_ = 0;
  // The current sequence, read from seqIndex_ on.
  uint8_t seqBuf_[4097];
  int seqLength_ = 0;
  int seqIndex_ = 0;
  bool first_ = true;
};
