// The "JPXDecode" filter: JPEG 2000 image data, either a JP2 file (boxes
// holding the image header, colour information and the codestream) or a
// bare codestream.  Reset reads everything: the boxes, the main header,
// every tile-part with its packets; then each tile component's code-blocks
// are decoded, dequantised and inverse-transformed, and the component
// transform and level shift are applied.  The output is the whole image,
// components interleaved, each sample packed at its component's precision,
// rows not padded.
//
// The output channels are the codestream's components, or, with a palette,
// the channels its component map names (palette columns looked up by a
// component's value, or components as they are).  An image with an opacity
// channel can deliver its colour channels and its opacity apart, the
// opacity through a second stream that shares the decoded samples.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "stream/BufferedStream.h"

// Limits on what a header may make the decoder allocate, beside the
// samples budget of DecoderBudgets (jpxSamples, the bytes of the decoded
// samples of all tile components together).  Requests beyond them fail the codestream instead of
// being filled.
struct JPXBudgets {
  // Stored bytes read into memory at reset.
  static constexpr int64_t kMaxInputBytes = int64_t(1) << 30;
  // Precincts, sub-band parts, code-blocks and tag-tree nodes together
  // (at most some 64 bytes each).
  static constexpr int64_t kMaxRecords = int64_t(1) << 22;
  // Entries of the packet sequences of all tiles (12 bytes each).
  static constexpr int64_t kMaxPackets = int64_t(1) << 22;
  // Steps spent ordering the packets of all tiles: every progression change
  // walks the packets of its range.
  static constexpr int64_t kMaxPacketOrderSteps = int64_t(1) << 27;
  // Progression changes of one tile.
  static constexpr size_t kMaxProgressionChanges = 4096;
  // Tiles: the tile index of a tile-part is 16 bits.
  static constexpr int64_t kMaxTiles = 65535;
  // The 32-bit working samples of one tile, all components together.
  static constexpr uint64_t kMaxTileSamples = uint64_t(1) << 27;
};

struct JPXColorSpec {
  uint32_t method = 0;
  int precedence = 0;
  uint32_t enumCS = 0;
  // CIELab (14) parameters.
  uint32_t rl = 0, ol = 0, ra = 0, oa = 0, rb = 0, ob = 0, il = 0;
};

struct JPXPalette {
  uint32_t nEntries = 0;
  uint32_t nComps = 0;
  std::vector<uint32_t> bpc;  // stored byte + 1: bits 0-6 depth, bit 7 sign
  std::vector<int> c;         // entry-major
};

struct JPXComponentMap {
  uint32_t nChannels = 0;
  std::vector<uint16_t> comp;
  std::vector<uint8_t> type;
  std::vector<uint8_t> pComp;
};

struct JPXChannelDefinition {
  uint32_t nChannels = 0;
  std::vector<uint16_t> idx;
  std::vector<uint16_t> type;
  std::vector<uint16_t> assoc;
};

// One output channel: a component, looked up in palette column palCol when
// that is not -1, delivered at prec bits.
struct JPXOutputChannel {
  uint32_t comp = 0;
  int palCol = -1;
  uint32_t prec = 0;
};

struct JPXTagTreeNode {
  bool finished = false;
  uint32_t value = 0;
};

// Code-block style bits.
constexpr uint32_t kJPXBypass = 0x01;         // raw sig. and refinement passes after 4 planes
constexpr uint32_t kJPXResetContexts = 0x02;  // contexts reset after each pass
constexpr uint32_t kJPXTermAll = 0x04;        // each pass ends its codeword segment
constexpr uint32_t kJPXVerticallyCausal = 0x08;
constexpr uint32_t kJPXSegmentationSymbols = 0x20;

// Whether coding pass p of a code-block (0 the first cleanup pass, then
// significance, refinement and cleanup passes in turn) ends its codeword
// segment.  With bypass the first ten passes are one arithmetic segment,
// then each pair of raw passes and each cleanup pass is a segment of its
// own.
inline bool codeBlockPassEndsSegment(uint32_t style, uint32_t p) {
  if (style & kJPXTermAll) return true;
  if (style & kJPXBypass) return p >= 9 && p % 3 != 1;
  return false;
}

// Whether pass p is coded raw (bypass: the significance and refinement
// passes after the first ten).
inline bool codeBlockPassIsRaw(uint32_t style, uint32_t p) {
  return (style & kJPXBypass) && p >= 10 && p % 3 != 0;
}

struct JPXCodeBlock {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool seen = false;
  uint32_t lBlock = 3;
  uint32_t zeroBitPlanes = 0;
  // The current packet.
  bool included = false;
  uint32_t nPasses = 0;
  uint32_t dataLen = 0;
  // Every pass and byte of every layer so far: the block's code stream
  // continues across layers, so it is decoded once all are read.
  uint32_t totalPasses = 0;
  std::vector<uint8_t> data;
  // The byte counts of the codeword segments in data, in order; the last
  // one grows while it is not ended.
  std::vector<uint32_t> segLens;
  bool segOpen = false;  // the last segment continues in the next layer
};

// One codeword segment's part in a packet: its block, its byte count, and
// whether its last pass ends the segment.
struct JPXPacketPiece {
  JPXCodeBlock *cb;
  uint32_t len;
  bool ends;
};

// One sub-band's part inside one precinct.
struct JPXSubband {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  uint32_t nXCBs = 0, nYCBs = 0;
  uint32_t maxTTLevel = 0;
  std::vector<JPXTagTreeNode> inclusion;
  std::vector<JPXTagTreeNode> zeroBitPlane;
  std::vector<JPXCodeBlock> cbs;
};

struct JPXPrecinct {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // on the resolution's grid
  std::vector<JPXSubband> subbands;         // LL, or HL, LH, HH
};

struct JPXResolution {
  uint32_t precinctWidth = 15, precinctHeight = 15;  // exponents
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Bounds of HL, LH, HH (or the LL band at resolution 0 in [0]).
  uint32_t bx0[3] = {}, by0[3] = {}, bx1[3] = {}, by1[3] = {};
  uint32_t nPrecinctsX = 0, nPrecinctsY = 0;
  std::vector<JPXPrecinct> precincts;
};

// Coding and quantisation parameters of one component (main header or
// tile), before a tile is built from them.
struct JPXCodingParams {
  uint32_t style = 0;  // bit 0: precinct sizes given
  uint32_t nDecompLevels = 0;
  uint32_t codeBlockW = 0, codeBlockH = 0;  // exponents, already + 2
  uint32_t codeBlockStyle = 0;
  uint32_t transform = 0;  // 0 = 9/7 irreversible, 1 = 5/3 reversible
  uint8_t precinctSizes[33] = {};
  uint32_t quantStyle = 0;  // low 5 bits style, bits 5-7 guard bits
  std::vector<uint32_t> quantSteps;
};

struct JPXTileComponent {
  bool sgned = false;
  uint32_t prec = 0;
  uint32_t hSep = 1, vSep = 1;
  JPXCodingParams cp;
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  uint32_t cbW = 0, cbH = 0;
  // (x1 - x0) x (y1 - y0) samples: 32-bit while the tile is decoded, then
  // kept at 8 or 16 bits for precisions up to 8 or 16 (out8, out16).
  std::vector<int32_t> data;
  std::vector<uint8_t> out8;
  std::vector<uint16_t> out16;
  std::vector<int32_t> buf;  // work buffer of the inverse wavelets
  std::vector<JPXResolution> resLevels;
};

struct JPXPacketPos {
  uint16_t layer;
  uint8_t res;
  uint16_t comp;
  uint32_t precinct;
};

// One progression change: an order over resolutions resStart .. resEnd - 1,
// components compStart .. compEnd - 1 and layers 0 .. layerEnd - 1.
struct JPXProgressionChange {
  uint32_t resStart, compStart, layerEnd, resEnd, compEnd, order;
};

// Where a tile-part's packet data lie in the codestream.
struct JPXTilePartData {
  size_t start;
  uint64_t length;
};

struct JPXTile {
  bool init = false;  // built from its first tile-part
  bool done = false;  // a packet failed: no more data is read for it
  uint32_t progOrder = 0;
  uint32_t nLayers = 0;
  uint32_t multiComp = 0;
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  uint32_t maxNDecompLevels = 0;
  // The progression changes of the main header until a tile-part header of
  // the tile gives its own; those of later tile-part headers are added to
  // the tile's.  None: the one order.
  std::vector<JPXProgressionChange> progChanges;
  bool tilePartProgChanges = false;  // progChanges came from a tile-part header
  bool progChangesAdded = false;     // a later tile-part added changes
  bool packetsCounted = false;       // the packet budget holds this tile's packets
  // The tile-parts' packet data, read once every tile-part header is known.
  std::vector<JPXTilePartData> partData;
  std::vector<JPXPacketPos> packets;
  size_t nextPacket = 0;
  std::vector<JPXTileComponent> tileComps;
};

struct JPXImageInfo {
  uint32_t xSize = 0, ySize = 0, xOffset = 0, yOffset = 0;
  uint32_t xTileSize = 0, yTileSize = 0, xTileOffset = 0, yTileOffset = 0;
  uint32_t nComps = 0;
  uint32_t nXTiles = 0, nYTiles = 0;
  std::vector<std::unique_ptr<JPXTile>> tiles;
};

class JPXStream : public BufferedStream<JPXStream> {
 public:
  // The source is owned.
  explicit JPXStream(Stream *source);
  ~JPXStream() override;

  // The opacity channel of an image whose colour takes nColour channels:
  // the channel the channel definitions call opacity, or, when the image
  // dictionary says the data carries a soft mask, the channel after the
  // colour; -1 when there is none.  *nChannels: the image's channel count.
  // Reads the boxes only.
  int findOpacityChannel(int nColour, bool smaskInData, int *nChannels);
  // Delivers only the colour channels (every channel but the opacity
  // channel, at most nColour of them), or everything again.
  void selectColourChannels(int opacityChannel, int nColour);
  void selectAllChannels();
  // A stream of this image's opacity channel alone; it borrows this stream,
  // which must outlive it.  The caller owns it.  Whichever of the two is
  // reset first decodes the image for both.
  JPXStream *makeOpacityStream(int opacityChannel);
  // Frees samples the opacity stream decoded that no reset used.
  void dropKeptImage();

  StreamKind getKind() override { return strJPX; }
  void reset() override;
  void close() override;
  bool isBinary(bool) override { return str_ ? str_->isBinary(true) : true; }
  uint32_t getPosition() override { return str_ ? str_->getPosition() : 0; }
  BaseStream *getBaseStream() override { return source()->getBaseStream(); }
  Stream *getUndecodedStream() override { return source()->getUndecodedStream(); }
  PdfDictionary *getDictionary() override { return source()->getDictionary(); }
  GString *getPostScriptFilter(int, const char *) override { return nullptr; }
  void getImageParameters(int *bitsPerComponent, int *colorMode) override;

  // One row or column of the inverse wavelet: samples i0 .. i1 - 1 of data,
  // stride apart, with the component's work buffer.
  static void inverseWavelet1D(JPXTileComponent *tileComp, int32_t *data, int stride, int i0,
                               int i1);

  // Facts read at reset, for the image code and tests.
  // The output channels (components, or palette-mapped channels).
  uint32_t getNumComps() const { return nComps_; }
  uint32_t getWidth() const { return width_; }
  uint32_t getHeight() const { return height_; }
  const std::vector<uint32_t> &getBitsPerComponent() const { return bpc_; }
  bool hasColorSpec() const { return haveCS_; }
  const JPXColorSpec &getColorSpec() const { return cs_; }
  bool hasPalette() const { return havePalette_; }
  const JPXPalette &getPalette() const { return palette_; }
  bool hasComponentMap() const { return haveCompMap_; }
  const JPXComponentMap &getComponentMap() const { return compMap_; }
  bool hasChannelDefinition() const { return haveChannelDefn_; }
  const JPXChannelDefinition &getChannelDefinition() const { return channelDefn_; }
  // The most 32-bit working samples the last decoding held at once.
  uint64_t getPeakWorkSamples() const { return peakWorkSamples_; }

 private:
  friend class BufferedStream<JPXStream>;
  friend class JPXStreamTestPeer;

  // Bounded big-endian reads over the stored bytes.
  bool readU8(uint32_t *x);
  bool readS8(int *x);
  bool readU16(uint32_t *x);
  bool readU32(uint32_t *x);
  bool readBytes(int n, bool sgned, int *x);
  bool readBoxHeader(uint32_t *boxType, uint32_t *boxLen, uint32_t *dataLen);

  bool readJP2Boxes();
  bool readBoxes(uint64_t end, int depth);
  bool boxLenValid(size_t pos);
  bool readColrBox(uint32_t dataLen);
  bool readMainHeader();
  bool readSIZ(uint32_t segLen);
  bool readCOD(uint32_t segLen, JPXCodingParams *params, uint32_t *progOrder, uint32_t *nLayers,
               uint32_t *multiComp);
  bool readCOC(uint32_t segLen, std::vector<JPXCodingParams> *params, bool haveCOD);
  bool readQuant(uint32_t segLen, JPXCodingParams *params);
  bool readQCC(uint32_t segLen, std::vector<JPXCodingParams> *params, bool haveQCD);
  bool readComponentIndex(uint32_t *comp, uint32_t *bytes);
  bool readPOC(uint32_t segLen, std::vector<JPXProgressionChange> *changes);
  bool readTilePartHeader();
  bool readMarker(uint32_t *marker);
  bool skipInput(uint64_t n);

  // Tiles, packets and tag trees.
  bool setupTile(JPXTile *tile, uint32_t tileIdx);
  bool buildPacketSequence(JPXTile *tile);
  bool readTilePartData(JPXTile *tile, uint32_t tileIdx, uint64_t tilePartLen, bool tilePartToEOC);
  void readTileData(size_t dataEnd);
  bool readPacket(JPXTile *tile, const JPXPacketPos &pos, uint64_t *bytesLeft, bool toEOC);
  bool readTagTree(std::vector<JPXTagTreeNode> &tree, uint32_t nXCBs, uint32_t nYCBs,
                   uint32_t maxLevel, uint32_t cbX, uint32_t cbY, uint32_t limit, bool limited,
                   uint32_t *value, bool *passed);
  bool readPassCount(uint32_t *passes);
  void startBitBuf(uint64_t byteCount);
  bool readBits(int n, uint32_t *x);
  uint64_t finishBitBuf();

  // Code-blocks, dequantisation, wavelets and colour.
  bool decodeTiles();
  void inverseTransform(JPXTileComponent *tileComp);
  void decodeSubband(JPXTileComponent *tileComp, uint32_t r, uint32_t sb, int32_t *dest,
                     uint32_t destX0, uint32_t destY0, int step);
  // Decodes the passes of one code-block into cbFlags_ and cbMag_.
  void decodeCodeBlock(JPXTileComponent *tileComp, uint32_t r, uint32_t sb, JPXCodeBlock *cb);
  bool inverseComponentTransform(JPXTile *tile);

  // The opacity stream's form: no source of its own.
  explicit JPXStream(JPXStream *donor);
  Stream *source() { return donor_ ? donor_->source() : str_; }
  // Decodes the image unless samples are kept from findOpacityChannel.
  void decodeImage();
  void startOutput();
  // The output channels of the decoded image; false when the component
  // map names what is not there.
  bool setupChannels();
  // channels_ from allChannels_ and the selection.
  void applySelection();

  // Points the window at the next output row.
  bool fillBuf();
  void fillRow();
  void freeImage();

  std::vector<uint8_t> in_;  // the stored bytes
  size_t pos_ = 0;
  size_t end_ = 0;  // the current limit inside in_

  uint32_t nComps_ = 0;
  std::vector<uint32_t> bpc_;
  uint32_t width_ = 0, height_ = 0;
  bool haveImgHdr_ = false;
  JPXColorSpec cs_;
  bool haveCS_ = false;
  JPXPalette palette_;
  bool havePalette_ = false;
  JPXComponentMap compMap_;
  bool haveCompMap_ = false;
  JPXChannelDefinition channelDefn_;
  bool haveChannelDefn_ = false;

  JPXImageInfo img_;
  std::vector<JPXOutputChannel> allChannels_;  // of the image
  std::vector<JPXOutputChannel> channels_;     // delivered
  bool identityChannels_ = true;               // channels_ are the components
  JPXStream *donor_ = nullptr;                 // the opacity stream's image
  bool keep_ = false;                          // decoded samples kept for the next reset
  int selOpacity_ = -1, selColour_ = -1;       // selectColourChannels, -1: all
  int viewChannel_ = -1;                       // the opacity stream's channel
  std::vector<JPXCodingParams> mainParams_;    // per component
  std::vector<bool> mainSigned_;
  std::vector<uint32_t> mainPrec_, mainHSep_, mainVSep_;
  uint32_t mainProgOrder_ = 0, mainNLayers_ = 0, mainMultiComp_ = 0;
  std::vector<JPXProgressionChange> mainProgChanges_;
  int64_t samplesUsed_ = 0;
  int64_t recordsUsed_ = 0;
  int64_t packetsUsed_ = 0;
  int64_t packetOrderSteps_ = 0;
  bool decoded_ = false;          // the tile buffers hold samples
  uint64_t peakWorkSamples_ = 0;  // the most 32-bit samples held at once

  // The code-block being decoded: sample flags and magnitudes, reused from
  // block to block.
  std::vector<uint32_t> cbFlags_;
  std::vector<uint32_t> cbMag_;

  std::vector<JPXPacketPiece> pieces_;  // of the packet being read

  // Packet-header bit reader.
  uint32_t bitBuf_ = 0;
  int bitBufLen_ = 0;
  bool bitBufSkip_ = false;  // the last byte read was 0xFF
  uint64_t byteCount_ = 0;

  // Output.
  static constexpr uint32_t kAllRows = 0xFFFFFFFF;
  uint32_t outRows_ = 0;  // rows delivered: fewer than the height when reading failed
  uint32_t curY_ = 0;
  uint32_t curX_ = 0;  // pixels of the current row already delivered
  uint64_t outBitBuf_ = 0;
  int outBitLen_ = 0;
  std::vector<uint8_t> row_;
  // One component's samples of the output row, at whichever size they are
  // kept.
  struct SampleRow {
    const uint8_t *p8 = nullptr;
    const uint16_t *p16 = nullptr;
    const int32_t *p32 = nullptr;
  };
  std::vector<SampleRow> rowPtrs_;
};
