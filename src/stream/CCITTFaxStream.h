// The "CCITTFaxDecode" filter: bilevel images coded by ITU-T T.4 (Group 3,
// one-dimensional Modified Huffman or two-dimensional Modified READ) or T.6
// (Group 4).  Each row is decoded into a list of colour changes, and bytes are
// built from that list as they are read: 8 pixels per byte, high bit first,
// white as 1 unless BlackIs1 is true.
//
//   << /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 1728 >> >>
#pragma once

#include <cstdint>
#include <vector>

#include "stream/Stream.h"

class GString;

class CCITTFaxStream : public FilterStream {
 public:
  // k < 0: pure two-dimensional (Group 4); 0: one-dimensional; > 0: mixed,
  // each row's tag bit choosing.  The source is owned.
  CCITTFaxStream(Stream *source, int k, bool endOfLine, bool byteAlign, int columns, int rows,
                 bool endOfBlock, bool blackIs1);
  ~CCITTFaxStream() override;

  StreamKind getKind() override { return strCCITTFax; }
  void reset() override;
  int readByte() override;
  int peekByte() override;
  GString *getPostScriptFilter(int level, const char *indent) override;
  bool isBinary(bool last) override;

  // Rows wider than this give an empty stream rather than huge line buffers.
  static constexpr int kMaxColumns = 1 << 20;

 private:
  bool readRow();
  int getTwoDimCode();
  int getWhiteCode();
  int getBlackCode();
  int readRun(bool black);
  int lookBits(int n);
  void eatBits(int n) { inputBits_ = inputBits_ < n ? 0 : inputBits_ - n; }
  void addPixels(int a1, int blackPixels);
  void addPixelsNeg(int a1, int blackPixels);
  int refEntry(int i) const { return i >= 0 && i < refLength_ ? refLine_[i] : columns_; }

  int encoding_;
  bool endOfLine_;
  bool byteAlign_;
  int columns_;
  int rows_;
  bool endOfBlock_;
  bool blackIs1_;
  bool tooWide_;  // columns past kMaxColumns: no data
  bool eof_ = false;
  bool nextLine2D_ = false;
  int row_ = 0;
  uint32_t inputBuf_ = 0;
  int inputBits_ = 0;
  std::vector<int> codingLine_;  // columns + 1 changes of the current row
  std::vector<int> refLine_;     // the previous row's changes, then columns twice
  int refLength_ = 0;            // entries of refLine_ that belong to the previous row
  int a0i_ = 0;
  bool err_ = false;
  int outputBits_ = 0;
  int buf_ = -1;
  bool reportedBad2D_ = false;
};
