// The FlateDecode filter: a zlib stream (two header bytes, then DEFLATE
// blocks) decoded by the engine's own inflater, optionally followed by a PNG
// or TIFF predictor.
#pragma once

#include <vector>

#include "stream/BufferedStream.h"

class PredictorDecoder;

class FlateStream : public BufferedStream<FlateStream> {
 public:
  // A predictor other than 1 with an accepted geometry undoes the predictor
  // after inflating.  Takes over source.
  FlateStream(Stream *source, int predictor, int columns, int colors, int bits);
  ~FlateStream() override;

  StreamKind getKind() override { return strFlate; }
  void reset() override;
  int readRawByte() override;
  int readRawBlock(uint8_t *buffer, int n) override;
  GString *getPostScriptFilter(int psLevel, const char *indent) override;
  bool isBinary(bool) override { return str_->isBinary(true); }

  // A Huffman decoding table: a root table indexed by the next rootBits bits
  // of input, whose entries either decode a symbol or point to a subtable
  // for the longer codes sharing that prefix.
  struct HuffTable {
    const uint32_t *entries = nullptr;
    int rootBits = 0;
    int maxLen = 0;
  };

 private:
  friend class BufferedStream<FlateStream>;

  bool fillBuf();
  bool fillRaw();
  void decode();
  bool startBlock();
  bool readDynamicTables();
  void inflateFast();
  bool inflateSlow();
  void copyStored();

  void giveBack();
  int nextByteSlow();
  bool needBitsSlow(int n);
  int getBitsSlow(int n);
  int getCodeSlow(const HuffTable &table);
  void endData() { eob_ = eod_ = true; }

  PredictorDecoder *pred_ = nullptr;

  // Output: the last 32 KiB of history followed by newly decoded bytes.
  // Raw (inflated) bytes from rawPos_ to outPos_ are waiting to be handed
  // out; without a predictor they are this stream's window.
  uint8_t *out_ = nullptr;
  int rawPos_ = 0;
  int outPos_ = 0;

  // Input bits, the next bit lowest.  held_ counts the whole bytes at the top
  // of the buffer that were taken ahead from the source's window; they are
  // given back at the end of each fill, so the source never ends up further
  // on than the decoder needed.
  uint64_t bitBuf_ = 0;
  int bitCnt_ = 0;
  int held_ = 0;

  HuffTable lit_;
  HuffTable dist_;
  std::vector<uint32_t> litBuf_;
  std::vector<uint32_t> distBuf_;
  std::vector<uint32_t> codeLenBuf_;

  bool compressed_ = false;
  int storedRemain_ = 0;
  bool eob_ = true;
  bool eod_ = true;
};
