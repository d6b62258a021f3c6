// The segments of a JBIG2 stream that stay in its segment lists after they
// are read: intermediate region bitmaps, symbol dictionaries, pattern
// dictionaries and code tables.  Later segments refer to them by number.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class ArithmeticContextTable;
class JBIG2Bitmap;

enum JBIG2SegmentKind {
  jbig2SegBitmap = 0,
  jbig2SegSymbolDict = 1,
  jbig2SegPatternDict = 2,
  jbig2SegCodeTable = 3
};

class JBIG2Segment {
 public:
  explicit JBIG2Segment(uint32_t segNum) : segNum_(segNum) {}
  virtual ~JBIG2Segment() = default;
  JBIG2Segment(const JBIG2Segment &) = delete;
  JBIG2Segment &operator=(const JBIG2Segment &) = delete;

  virtual JBIG2SegmentKind getKind() const = 0;
  uint32_t getSegNum() const { return segNum_; }
  void setSegNum(uint32_t segNum) { segNum_ = segNum; }

 private:
  uint32_t segNum_;
};

// One row of a Huffman table.  A table ends with a row of range length
// jbig2HuffmanEOT; the prefixes are canonical codes from the table builder.
struct JBIG2HuffmanTableRow {
  int32_t val;
  uint32_t prefixLen;
  uint32_t rangeLen;
  uint32_t prefix;
};

constexpr uint32_t jbig2HuffmanLOW = 0xfffffffd;  // the lower-range row
constexpr uint32_t jbig2HuffmanOOB = 0xfffffffe;  // the out-of-band row
constexpr uint32_t jbig2HuffmanEOT = 0xffffffff;  // the end of the table

class JBIG2SymbolDict : public JBIG2Segment {
 public:
  JBIG2SymbolDict(uint32_t segNum, uint32_t size);
  ~JBIG2SymbolDict() override;
  JBIG2SegmentKind getKind() const override { return jbig2SegSymbolDict; }

  uint32_t getSize() const { return static_cast<uint32_t>(bitmaps_.size()); }
  // Takes over bitmap.
  void setBitmap(uint32_t i, JBIG2Bitmap *bitmap);
  JBIG2Bitmap *getBitmap(uint32_t i) const { return bitmaps_[i].get(); }
  void setGenericRegionStats(ArithmeticContextTable *t);
  void setRefinementRegionStats(ArithmeticContextTable *t);
  ArithmeticContextTable *getGenericRegionStats() const { return genericRegionStats_.get(); }
  ArithmeticContextTable *getRefinementRegionStats() const { return refinementRegionStats_.get(); }

 private:
  std::vector<std::unique_ptr<JBIG2Bitmap>> bitmaps_;
  std::unique_ptr<ArithmeticContextTable> genericRegionStats_;
  std::unique_ptr<ArithmeticContextTable> refinementRegionStats_;
};

class JBIG2PatternDict : public JBIG2Segment {
 public:
  JBIG2PatternDict(uint32_t segNum, uint32_t size);
  ~JBIG2PatternDict() override;
  JBIG2SegmentKind getKind() const override { return jbig2SegPatternDict; }

  uint32_t getSize() const { return static_cast<uint32_t>(bitmaps_.size()); }
  // Takes over bitmap.
  void setBitmap(uint32_t i, JBIG2Bitmap *bitmap);
  JBIG2Bitmap *getBitmap(uint32_t i) const { return bitmaps_[i].get(); }

 private:
  std::vector<std::unique_ptr<JBIG2Bitmap>> bitmaps_;
};

class JBIG2CodeTable : public JBIG2Segment {
 public:
  // Takes over rows, which end with the end row.
  JBIG2CodeTable(uint32_t segNum, std::vector<JBIG2HuffmanTableRow> rows)
      : JBIG2Segment(segNum), rows_(std::move(rows)) {}
  JBIG2SegmentKind getKind() const override { return jbig2SegCodeTable; }
  const JBIG2HuffmanTableRow *getHuffTable() const { return rows_.data(); }

 private:
  std::vector<JBIG2HuffmanTableRow> rows_;
};
