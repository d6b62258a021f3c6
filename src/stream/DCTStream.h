// The "DCTDecode" filter: JPEG data in baseline, extended sequential or
// progressive Huffman coding, 8-bit samples, 1 to 4 components.  The output
// is the image's samples interleaved by component, row by row, after the
// colour transform the data or the "ColorTransform" parameter asks for
// (YCbCr to RGB for three components, YCCK to CMYK for four).
//
// A baseline image whose single scan holds every component is decoded as it
// is read, one row of MCUs at a time.  Any other image (progressive, or with
// the components in separate scans) has all its scans read into stored
// coefficients at reset; its MCU rows are then transformed as they are read.
#pragma once

#include <cstdint>
#include <vector>

#include "stream/BufferedStream.h"

class GString;

// One Huffman table as defined by a DHT segment.  Codes are canonical: the
// codes of each length are consecutive numbers starting at firstCode.
struct DCTHuffTable {
  static constexpr int kLookupBits = 9;
  uint8_t firstSym[17];
  uint16_t firstCode[17];
  uint16_t numCodes[17];
  uint8_t sym[256];
  // For each value of the next kLookupBits bits: (code length << 8) | symbol
  // when a code of at most kLookupBits bits begins there, else 0.
  uint16_t lookup[1 << kLookupBits];
  // For AC tables: the same look-up for codes whose value bits follow within
  // the kLookupBits bits: (value << 8) | (run << 4) | bits used, else 0.
  int32_t fastAC[1 << kLookupBits];
  bool defined;
};

class DCTStream : public BufferedStream<DCTStream> {
 public:
  // colorXform is the "ColorTransform" parameter, -1 when absent.  The
  // source is owned.
  DCTStream(Stream *source, int colorXform);
  ~DCTStream() override;

  StreamKind getKind() override { return strDCT; }
  void reset() override;
  void close() override;
  GString *getPostScriptFilter(int level, const char *indent) override;
  bool isBinary(bool last) override;

  // The frame buffers of an image that is not decoded row by row may hold
  // at most this many bytes (4 per sample of each component).
  static constexpr int64_t kMaxFrameBytes = static_cast<int64_t>(1) << 30;

 private:
  struct Component {
    int id;
    int hSample, vSample;  // sampling factors
    int quantTable;
    int prevDC;
    int hUp, vUp;  // how often each sample is repeated across and down
    // Stored coefficients (second path): blocksPerLine x blockLines blocks
    // of 64 values in natural order.
    int blocksPerLine, blockLines;
    std::vector<int32_t> coefs;
  };
  struct Scan {
    bool comp[4];
    int numComps;
    int dcTable[4], acTable[4];
    int firstCoeff, lastCoeff;
    int ah, al;
  };

  friend class BufferedStream<DCTStream>;

  // Decodes the next MCU row into the window.
  bool fillBuf();
  bool decodeMCURow();
  void transformMCURow();
  void convertAndInterleave();
  bool readScan();
  bool checkRestart();
  void restart();
  bool readDataUnit(const DCTHuffTable *dc, const DCTHuffTable *ac, int *prevDC, int32_t *data,
                    int *lastIndex);
  bool readProgressiveDataUnit(const DCTHuffTable *dc, const DCTHuffTable *ac, int *prevDC,
                               int32_t *data);
  void transformBlock(int comp, const int32_t *data, int lastIndex, int x, int y);

  int decodeHuffSym(const DCTHuffTable *table);
  int readBits(int n);
  int readBit() { return readBits(1); }
  void fillBits();
  void bitsFailed();

  bool readHeader();
  bool readFrameInfo(bool progressive);
  bool readScanInfo();
  bool readHuffmanTables();
  bool readQuantTables();
  bool readRestartInterval();
  bool readJFIFMarker();
  bool readAdobeMarker();
  bool skipSegment();
  int readMarker();
  int read16();

  int colorXformParam_;
  bool progressive_ = false;
  bool interleaved_ = false;
  int width_ = 0, height_ = 0;
  int mcuWidth_ = 0, mcuHeight_ = 0;
  int bufWidth_ = 0, bufHeight_ = 0;
  Component comps_[4];
  Scan scan_;
  int numComps_ = 0;
  int colorXform_ = -1;
  bool gotJFIFMarker_ = false;
  bool gotAdobeMarker_ = false;
  bool frameInUse_ = false;  // a scan has been read: the frame may not change
  int restartInterval_ = 0;
  uint16_t quantTables_[4][64];
  int32_t quant32_[4][64];  // the same as 32-bit values
  bool quantDefined_[4];
  DCTHuffTable dcHuffTables_[4];
  DCTHuffTable acHuffTables_[4];

  bool rowByRow_ = false;  // the baseline interleaved path
  bool ok_ = false;        // the header was read and the image has data
  // One MCU row of upsampled samples per component: mcuHeight_ rows of
  // bufWidth_ bytes.
  std::vector<uint8_t> rowBuf_[4];
  // The same rows interleaved by component and cut to the image width.
  std::vector<uint8_t> outBuf_;
  int32_t block_[64];  // the data unit being decoded (first path)
  int mcuRow_ = 0;     // the next MCU row to decode or transform

  int restartCtr_ = 0;
  int restartMarker_ = 0xd0;
  int eobRun_ = 0;

  // Entropy-coded bits, high bit first, held at the top of bitBuf_.  Filling
  // stops at a marker or at the end of the source; bits past bitCount_ are 0.
  uint64_t bitBuf_ = 0;
  int bitCount_ = 0;
  bool bitsStopped_ = false;
  // The bit reader took the 0xFF of a marker; its code is still unread.
  bool markerPending_ = false;
};
