// JPXStream: the JP2 boxes, the codestream's main and tile-part headers, and
// the output of the decoded samples.
#include "stream/jpx/JPXStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "util/Error.h"

namespace {

// Packs four characters with the first in the highest byte, as readU32 delivers a box type, so the
// two compare directly: "jp2h" is 0x6A703268.
constexpr uint32_t boxType(const char *s) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

constexpr uint32_t kBoxJP2H = boxType("jp2h");
constexpr uint32_t kBoxIHDR = boxType("ihdr");
constexpr uint32_t kBoxBPCC = boxType("bpcc");
constexpr uint32_t kBoxCOLR = boxType("colr");
constexpr uint32_t kBoxPCLR = boxType("pclr");
constexpr uint32_t kBoxCMAP = boxType("cmap");
constexpr uint32_t kBoxCDEF = boxType("cdef");
constexpr uint32_t kBoxJP2C = boxType("jp2c");

// Super-boxes nest at most this deep.
constexpr int kMaxBoxDepth = 8;

// Rounds up, so 5 by 2 is 3. The sum is made in 64 bits because a + b - 1 may pass 32; b must not
// be zero.
uint32_t ceilDiv(uint32_t a, uint32_t b) {
  return static_cast<uint32_t>((static_cast<uint64_t>(a) + b - 1) / b);
}

// The enumerated colour spaces that readColrBox accepts; another value makes its box, and with it
// the box walk, fail.
bool validEnumCS(uint32_t cs) {
  switch (cs) {
    case 0:
    case 1:
    case 3:
    case 4:
    case 9:
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
    case 17:
    case 18:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
      return true;
    default:
      return false;
  }
}

// The colour mode of an enumerated colour space: 1 gray, 2 RGB, 3 CMYK, 0
// none.
int colorModeOf(uint32_t cs) {
  // Being valid isn't enough to have a mode: 18 passes validEnumCS and still gives 0 here, which
  // getImageParameters treats as no answer.
  switch (cs) {
    case 0:
    case 17:
      return 1;
    case 12:
      return 3;
    case 16:
    case 20:
    case 21:
      return 2;
    default:
      return 0;
  }
}

}  // namespace

JPXStream::JPXStream(Stream *source) : BufferedStream(source) {}

// An opacity stream has no source of its own and reads the donor's decoded samples, so the donor
// must outlive it.
JPXStream::JPXStream(JPXStream *donor) : BufferedStream(nullptr), donor_(donor) {}

// The donor is only borrowed and isn't deleted here.
JPXStream::~JPXStream() {
  freeImage();
  delete str_;
}

// Drops everything a decode produced and returns the budget counters to zero. The channel
// selection (selOpacity_, selColour_) isn't touched, so it still holds when the image is decoded
// again.
void JPXStream::freeImage() {
  img_ = JPXImageInfo();
  mainParams_.clear();
  mainSigned_.clear();
  mainPrec_.clear();
  mainHSep_.clear();
  mainVSep_.clear();
  palette_ = JPXPalette();
  compMap_ = JPXComponentMap();
  channelDefn_ = JPXChannelDefinition();
  cs_ = JPXColorSpec();
  haveImgHdr_ = haveCS_ = havePalette_ = haveCompMap_ = haveChannelDefn_ = false;
  nComps_ = 0;
  bpc_.clear();
  width_ = height_ = 0;
  samplesUsed_ = recordsUsed_ = packetsUsed_ = packetOrderSteps_ = 0;
  decoded_ = false;
  keep_ = false;
  allChannels_.clear();
  channels_.clear();
  row_.clear();
  // clear() alone would keep the memory, and the row and input buffers can be large.
  row_.shrink_to_fit();
  in_.clear();
  in_.shrink_to_fit();
  // The window points into row_ after fillRow, so it must not survive the buffer.
  clearWindow();
}

void JPXStream::close() {
  if (donor_) {
    // The samples belong to the image's own stream.
    clearWindow();
    row_.clear();
    return;
  }
  freeImage();
  FilterStream::close();
}

void JPXStream::reset() {
  // An opacity stream has the donor decode if it hasn't yet, and marks the result as kept so that
  // the donor's own next reset doesn't decode the same image again.
  if (donor_) {
    // The image's own stream then finds its samples decoded.
    if (donor_->img_.nComps == 0 || !donor_->decoded_) {
      donor_->decodeImage();
      donor_->keep_ = true;
    }
    // The donor's channel list exists only after its decode, so the view's channel is looked up
    // now and not when the stream is made.
    applySelection();
    startOutput();
    return;
  }
  // Samples an opacity stream decoded serve this reset.
  if (!keep_) decodeImage();
  // Kept samples serve one reset; the next one decodes afresh.
  keep_ = false;
  startOutput();
}

// Reads the stored data whole, decodes it and sets up the output channels. A failure is recorded
// as img_.nComps == 0, which fillBuf takes as no data.
void JPXStream::decodeImage() {
  freeImage();
  str_->reset();
  // The stored bytes, up to the input budget.
  uint8_t chunk[16384];
  int n = 0;
  while ((n = str_->readBlock(chunk, sizeof chunk)) > 0) {
    // A chunk that would pass the budget is left out, and decoding goes on with the bytes gathered
    // before it.
    if (static_cast<int64_t>(in_.size()) + n > JPXBudgets::kMaxInputBytes) break;
    in_.insert(in_.end(), chunk, chunk + n);
  }
  // Marks the row count as open. readJP2Boxes lowers it for a codestream that breaks off; if it is
  // still open afterwards, the whole height is delivered.
  outRows_ = kAllRows;
  bool ok = readJP2Boxes() && img_.nComps != 0 && setupChannels();
  // The tiles no longer need the stored bytes once the boxes have been walked.
  in_.clear();
  in_.shrink_to_fit();
  if (outRows_ == kAllRows) outRows_ = height_;
  if (!ok) img_.nComps = 0;
}

// Puts output back to the first pixel and drops bits carried over from an earlier pass. The
// decoded samples stay.
void JPXStream::startOutput() {
  curY_ = 0;
  curX_ = 0;
  outBitBuf_ = 0;
  outBitLen_ = 0;
  row_.clear();
  clearWindow();
}

// Lists the output channels as component, palette column (-1 for none) and depth. Without a
// palette each component is a channel; with one, the component map or, failing that, the palette's
// columns decide.
bool JPXStream::setupChannels() {
  allChannels_.clear();
  if (!havePalette_) {
    for (uint32_t c = 0; c < img_.nComps; ++c) allChannels_.push_back({c, -1, mainPrec_[c]});
  } else {
    const JPXPalette &pal = palette_;
    // An empty palette would leave fillRow no entry to clamp its indexes to.
    if (pal.nEntries == 0 || pal.nComps == 0) return false;
    // Depth of a palette column: its stored byte's low 7 bits + 1.
    auto depth = [&](uint32_t col) {
      // pal.bpc holds the stored byte plus one, so that is undone before the sign bit is masked
      // off: a stored 0x87 is held as 0x88 and gives a depth of 8.
      return std::clamp<uint32_t>(((pal.bpc[col] - 1) & 0x7F) + 1, 1, 31);
    };
    if (haveCompMap_) {
      for (uint32_t i = 0; i < compMap_.nChannels; ++i) {
        uint32_t comp = compMap_.comp[i];
        if (comp >= img_.nComps) return false;
        // Type 1 sends the component through a palette column; type 0 passes its samples on
        // directly, at the component's own precision.
        if (compMap_.type[i] == 1) {
          uint32_t col = compMap_.pComp[i];
          if (col >= pal.nComps) return false;
          allChannels_.push_back({comp, static_cast<int>(col), depth(col)});
        } else if (compMap_.type[i] == 0) {
          allChannels_.push_back({comp, -1, mainPrec_[comp]});
        } else {
          return false;
        }
      }
    } else {
      // Without a map every column is looked up by the first component.
      for (uint32_t col = 0; col < pal.nComps; ++col)
        allChannels_.push_back({0, static_cast<int>(col), depth(col)});
    }
    if (allChannels_.empty()) return false;
  }
  // From here on nComps_ and bpc_ describe the output channels, which a palette can make more
  // numerous than the codestream's components.
  nComps_ = static_cast<uint32_t>(allChannels_.size());
  bpc_.clear();
  for (const JPXOutputChannel &ch : allChannels_) bpc_.push_back(ch.prec);
  // The list is new, so a selection made before the decode is applied to it now.
  applySelection();
  return true;
}

// Finds which channel holds opacity, or -1, and sets *nChannels to the number of channels. It
// reads the source from the start and closes it again, so reset() has to come before any further
// output.
int JPXStream::findOpacityChannel(int nColour, bool smaskInData, int *nChannels) {
  *nChannels = 0;
  // An opacity stream has no source to read and no opacity of its own.
  if (donor_) return -1;
  // The boxes alone answer: nothing is decoded.
  str_->reset();
  std::vector<uint8_t> data;
  uint8_t chunk[16384];
  int n = 0;
  while ((n = str_->readBlock(chunk, sizeof chunk)) > 0) {
    if (static_cast<int64_t>(data.size()) + n > JPXBudgets::kMaxInputBytes) break;
    data.insert(data.end(), chunk, chunk + n);
  }
  str_->close();
  // These helpers don't check the bounds; each use below tests the range first.
  auto u16At = [&](size_t p) { return (static_cast<uint32_t>(data[p]) << 8) | data[p + 1]; };
  auto u32At = [&](size_t p) { return (u16At(p) << 16) | u16At(p + 2); };
  // The component count of the SIZ segment from p on.
  auto sizComps = [&](size_t p, size_t end) -> int {
    while (p + 1 < end && !(data[p] == 0xFF && data[p + 1] == 0x51)) ++p;
    // From the marker, the count follows 2 bytes of marker, 2 of length, 2 of capabilities and
    // eight 32-bit sizes, so it sits at offset 38.
    if (p + 2 + 2 + 36 + 2 > end) return 0;
    return static_cast<int>(u16At(p + 2 + 2 + 2 + 32));
  };
  int opacity = -1, comps = 0, mapped = -1;
  // A codestream starts with a marker, whose first byte is 0xFF; a box file starts with a box
  // length.
  if (!data.empty() && data[0] == 0xFF) {
    comps = sizComps(0, data.size());
  } else {
    size_t p = 0, end = data.size();
    while (p + 8 <= end) {
      uint32_t len = u32At(p), type = u32At(p + 4);
      size_t dataStart = p + 8;
      // Lengths too short for a header would keep p from moving on. Boxes with a 64-bit length end
      // the walk here too.
      if (len == 1 || (len != 0 && len < 8)) break;
      size_t dataEnd = len == 0 ? end : std::min<size_t>(p + len, end);
      // Only the header is stepped over, so the boxes inside are visited by this same loop.
      if (type == kBoxJP2H) {
        p = dataStart;
        continue;
      }
      // The image header starts with height and width, 4 bytes each, and the component count comes
      // after them at offset 8.
      if (type == kBoxIHDR && dataStart + 10 <= dataEnd) {
        comps = static_cast<int>(u16At(dataStart + 8));
      } else if (type == kBoxCMAP) {
        // Each entry of the component map takes 4 bytes and makes one channel.
        mapped = static_cast<int>((dataEnd - dataStart) / 4);
      } else if (type == kBoxCDEF && dataStart + 2 <= dataEnd) {
        uint32_t count = u16At(dataStart);
        // Entries take 6 bytes: channel, type and association. The test keeps a count larger than
        // the box from reading past its end.
        for (uint32_t i = 0; i < count && dataStart + 2 + 6 * (i + 1) <= dataEnd; ++i) {
          size_t e = dataStart + 2 + 6 * i;
          uint32_t t = u16At(e + 2);
          // Types 1 and 2: opacity, and opacity premultiplied into the colour.
          if ((t == 1 || t == 2) && opacity < 0) opacity = static_cast<int>(u16At(e));
        }
      } else if (type == kBoxJP2C) {
        // The codestream is asked only when no image header gave a count. The walk ends here, so
        // boxes after the codestream aren't seen.
        if (comps == 0) comps = sizComps(dataStart, dataEnd);
        break;
      }
      p = dataEnd;
    }
  }
  *nChannels = mapped >= 0 ? mapped : comps;
  // A channel number that doesn't exist counts as no opacity.
  if (opacity >= *nChannels) opacity = -1;
  // Without a definition, the channel right after the colours is taken if the caller says that
  // opacity is in the data: with 3 colours and 4 channels that is channel 3.
  if (opacity < 0 && smaskInData && nColour >= 1 && nColour < *nChannels) opacity = nColour;
  return opacity;
}

// Limits output to nColour channels without the opacity one. The choice is stored as well as
// applied, so it also holds for a later decode.
void JPXStream::selectColourChannels(int opacityChannel, int nColour) {
  selOpacity_ = opacityChannel;
  selColour_ = nColour;
  applySelection();
}

// A negative colour count turns the filter in applySelection off.
void JPXStream::selectAllChannels() {
  selOpacity_ = -1;
  selColour_ = -1;
  applySelection();
}

// Rebuilds channels_, the list that fillRow walks, from the full list and the stored selection. It
// is called after a decode and after each change of selection.
void JPXStream::applySelection() {
  // The buffer's size depends on the channels chosen, and fillRow sizes it anew only when it is
  // empty.
  row_.clear();
  channels_.clear();
  if (donor_) {
    // A channel the image doesn't have leaves the list empty, and fillBuf then delivers nothing.
    if (viewChannel_ >= 0 && static_cast<size_t>(viewChannel_) < donor_->allChannels_.size())
      channels_.push_back(donor_->allChannels_[viewChannel_]);
    return;
  }
  for (size_t i = 0; i < allChannels_.size(); ++i) {
    // Leaves out the opacity channel and stops at the wanted count: of 4 channels with opacity 0
    // and 3 colours, channels 1, 2 and 3 remain.
    if (selColour_ >= 0 &&
        (static_cast<int>(i) == selOpacity_ || static_cast<int>(channels_.size()) >= selColour_))
      continue;
    channels_.push_back(allChannels_[i]);
  }
}

// Returns a new stream that delivers one channel of this image. It keeps a pointer to this stream,
// which must stay alive as long as it is used.
JPXStream *JPXStream::makeOpacityStream(int opacityChannel) {
  JPXStream *s = new JPXStream(this);
  s->viewChannel_ = opacityChannel;
  return s;
}

// Frees samples that an opacity stream had decoded and that no reset of this stream has used yet.
void JPXStream::dropKeptImage() {
  if (keep_) freeImage();
}

//------------------------------------------------------------------------
// byte readers

bool JPXStream::readU8(uint32_t *x) {
  // The readers stop at end_, which the box and segment loops narrow to the part being read. A
  // damaged length therefore can't make them run into the next box or segment.
  if (pos_ >= end_) return false;
  *x = in_[pos_++];
  return true;
}

bool JPXStream::readS8(int *x) {
  if (pos_ >= end_) return false;
  *x = static_cast<int8_t>(in_[pos_++]);
  return true;
}

bool JPXStream::readU16(uint32_t *x) {
  if (end_ - pos_ < 2 || pos_ > end_) return false;
  *x = (static_cast<uint32_t>(in_[pos_]) << 8) | in_[pos_ + 1];
  pos_ += 2;
  return true;
}

bool JPXStream::readU32(uint32_t *x) {
  // pos_ > end_ is tested first because the difference is unsigned and would wrap to a huge count.
  if (pos_ > end_ || end_ - pos_ < 4) return false;
  *x = (static_cast<uint32_t>(in_[pos_]) << 24) | (static_cast<uint32_t>(in_[pos_ + 1]) << 16) |
       (static_cast<uint32_t>(in_[pos_ + 2]) << 8) | in_[pos_ + 3];
  pos_ += 4;
  return true;
}

// Reads a big-endian number of 1 to 4 bytes, the width a palette entry has in its column.
bool JPXStream::readBytes(int n, bool sgned, int *x) {
  if (n < 1 || n > 4 || pos_ > end_ || end_ - pos_ < static_cast<size_t>(n)) return false;
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | in_[pos_++];
  // Extends the sign of shorter numbers: the two bytes FF FE become -2. Four bytes fill the int
  // already, and shifting by 32 would be undefined.
  if (sgned && n < 4 && (v & (1u << (8 * n - 1)))) v |= ~0u << (8 * n);
  *x = static_cast<int>(v);
  return true;
}

bool JPXStream::skipInput(uint64_t n) {
  if (pos_ > end_ || end_ - pos_ < n) {
    // A skip that doesn't fit uses up the rest, so later reads fail too.
    pos_ = end_;
    return false;
  }
  pos_ += n;
  return true;
}

//------------------------------------------------------------------------
// boxes

// A box header; the data length is what the box holds after its header, or
// everything up to the current limit for a box of length 0.
bool JPXStream::readBoxHeader(uint32_t *type, uint32_t *boxLen, uint32_t *dataLen) {
  uint32_t len = 0;
  if (!readU32(&len) || !readU32(type)) return false;
  uint64_t data;
  // Length 1 says that the real length follows as 64 bits. That makes the header 16 bytes, which
  // the length includes.
  if (len == 1) {
    uint32_t hi = 0, lo = 0;
    if (!readU32(&hi) || !readU32(&lo)) return false;
    // Lengths beyond 32 bits, and lengths shorter than the header, fail.
    if (hi != 0 || lo < 16) return false;
    data = lo - 16;
  } else if (len == 0) {
    // Length 0 means that the box runs to the end of its surroundings.
    data = end_ - pos_;
  } else {
    if (len < 8) return false;
    // The length counts the 8 header bytes: a box of length 22 holds 14 bytes of data.
    data = len - 8;
  }
  // A box running past the data is cut at its end.
  data = std::min<uint64_t>(data, end_ - pos_);
  *boxLen = len;
  *dataLen = static_cast<uint32_t>(data);
  return true;
}

// Decodes in_, either a bare codestream or a box file, and sets the image's size and depths. True
// means that there are samples to deliver, possibly fewer rows than the height.
bool JPXStream::readJP2Boxes() {
  pos_ = 0;
  end_ = in_.size();
  if (end_ > 0 && in_[0] == 0xFF) {
    // A bare codestream, delivered as far as it could be read.
    bool ok = readMainHeader();
    // readSIZ sets nComps as its last step, so zero means that the image size was never read and
    // nothing can be delivered.
    if (img_.nComps == 0) return false;
    // With no boxes around it, everything about the image comes from the codestream itself.
    nComps_ = img_.nComps;
    bpc_ = mainPrec_;
    width_ = img_.xSize - img_.xOffset;
    height_ = img_.ySize - img_.yOffset;
    if (!ok) {
      // Delivered as far as tiles were read: the rows down to the end of the
      // last tile row holding one, and no more, so that a codestream whose
      // tiles failed ends at once.
      uint64_t rows = 0;
      for (size_t i = 0; i < img_.tiles.size(); ++i) {
        if (!img_.tiles[i] || !img_.tiles[i]->init) continue;
        uint64_t tileRow = i / img_.nXTiles;
        // Tiles are stored row by row. With 4 tiles across, 256 rows each and no offsets, tile 5
        // lies in tile row 1, which ends at row 512.
        uint64_t end = static_cast<uint64_t>(img_.yTileOffset) + (tileRow + 1) * img_.yTileSize;
        // Rows are counted from the image's top edge and not from the grid's origin; a tile row
        // ending above that edge adds nothing.
        rows = std::max<uint64_t>(rows, end > img_.yOffset ? end - img_.yOffset : 0);
      }
      outRows_ = static_cast<uint32_t>(std::min<uint64_t>(rows, height_));
      return true;
    }
    decodeTiles();
    return true;
  }
  // Boxes whose header is malformed make the box walk fail; the codestream
  // must have been read for the stream to have data.
  bool ok = readBoxes(end_, 0);
  if (!ok || !decoded_) {
    // Clears what a failed walk had set, so the image counts as absent.
    img_ = JPXImageInfo();
    return false;
  }
  return true;
}

// Walks the boxes from pos_ to end and calls itself for the super-box. While a box is read, end_
// is that box's own end; the caller's limit is put back before returning. False fails the image as
// a whole.
bool JPXStream::readBoxes(uint64_t end, int depth) {
  size_t savedEnd = end_;
  end_ = static_cast<size_t>(end);
  bool ok = true;
  while (ok && pos_ < end_) {
    uint32_t type = 0, boxLen = 0, dataLen = 0;
    size_t headerStart = pos_;
    if (!readBoxHeader(&type, &boxLen, &dataLen)) {
      // A header that cannot be read ends the walk; a malformed length
      // fails it.
      size_t left = end_ - headerStart;
      // Fewer than 8 bytes left is taken as padding or a cut-off end, not as a bad box.
      ok = left < 8 || boxLenValid(headerStart);
      break;
    }
    size_t dataStart = pos_;
    size_t dataEnd = dataStart + dataLen;
    size_t outerEnd = end_;
    // From here the readers can't go beyond this box.
    end_ = dataEnd;
    switch (type) {
      case kBoxJP2H:
        // A box that nests too deep fails the walk before the call, which bounds the recursion.
        ok = depth < kMaxBoxDepth && readBoxes(dataEnd, depth + 1);
        break;
      case kBoxIHDR: {
        uint32_t h = 0, w = 0, nc = 0, bits = 0, compression = 0, unknownCS = 0, ipr = 0;
        // 7 is the one compression type of this format; the colour-unknown and rights flags are
        // read but not used.
        ok = readU32(&h) && readU32(&w) && readU16(&nc) && readU8(&bits) && readU8(&compression) &&
             readU8(&unknownCS) && readU8(&ipr) && compression == 7;
        if (ok) {
          height_ = h;
          width_ = w;
          nComps_ = nc;
          // Bits 0xFF means the components differ: "bpcc" or SIZ gives them.
          bpc_.clear();
          // The stored value is the depth less one, with the sign in its top bit: 0x07 means 8
          // bits for each component.
          if (bits != 0xFF) bpc_.assign(nc, (bits & 0x7F) + 1);
          haveImgHdr_ = true;
        }
        break;
      }
      case kBoxBPCC:
        // Holds one byte per component, so the count from the image header must be known and
        // match.
        ok = haveImgHdr_ && dataLen == nComps_;
        if (ok) {
          bpc_.clear();
          for (uint32_t i = 0; i < nComps_; ++i) bpc_.push_back((in_[dataStart + i] & 0x7F) + 1);
        }
        break;
      case kBoxCOLR:
        ok = readColrBox(dataLen);
        break;
      case kBoxPCLR: {
        uint32_t nEntries = 0, nc = 0;
        ok = readU16(&nEntries) && readU8(&nc);
        if (!ok) break;
        JPXPalette pal;
        pal.nEntries = nEntries;
        pal.nComps = nc;
        uint64_t bytesPerEntry = 0;
        for (uint32_t i = 0; ok && i < nc; ++i) {
          uint32_t b = 0;
          ok = readU8(&b);
          // Kept as the stored byte plus one, sign bit included; code that wants the depth takes
          // the one off and masks.
          pal.bpc.push_back(b + 1);
          // Entries are stored in whole bytes per column: a 12-bit column takes 2.
          bytesPerEntry += ((b & 0x7F) + 1 + 7) / 8;
        }
        // The whole table must fit in the box before memory is reserved for it, so the two counts
        // can't ask for more than the data backs.
        ok = ok && bytesPerEntry * nEntries <= end_ - pos_;
        if (!ok) break;
        pal.c.reserve(static_cast<size_t>(nEntries) * nc);
        for (uint32_t i = 0; ok && i < nEntries; ++i) {
          for (uint32_t j = 0; ok && j < nc; ++j) {
            // Values wider than 32 bits keep their low 32 bits.
            uint32_t b = pal.bpc[j] - 1;
            uint32_t bytes = ((b & 0x7F) + 1 + 7) / 8;
            int v = 0;
            // Of an entry wider than 4 bytes the leading ones are skipped, as numbers are stored
            // with the highest byte first.
            ok = (bytes <= 4 || skipInput(bytes - 4)) &&
                 readBytes(std::min<uint32_t>(4, bytes), (b & 0x80) != 0, &v);
            pal.c.push_back(v);
          }
        }
        if (ok) {
          // Stored only once it is complete; setupChannels and fillRow rely on nEntries * nComps
          // values being there.
          palette_ = std::move(pal);
          havePalette_ = true;
        }
        break;
      }
      case kBoxCMAP: {
        JPXComponentMap map;
        // Entries are 4 bytes: component (u16), type (u8) and palette column (u8). They are
        // checked against image and palette later, in setupChannels, since those may not be known
        // yet.
        map.nChannels = dataLen / 4;
        for (uint32_t i = 0; ok && i < map.nChannels; ++i) {
          uint32_t comp = 0, t = 0, col = 0;
          ok = readU16(&comp) && readU8(&t) && readU8(&col);
          map.comp.push_back(static_cast<uint16_t>(comp));
          map.type.push_back(static_cast<uint8_t>(t));
          map.pComp.push_back(static_cast<uint8_t>(col));
        }
        if (ok) {
          compMap_ = std::move(map);
          haveCompMap_ = true;
        }
        break;
      }
      case kBoxCDEF: {
        JPXChannelDefinition defn;
        uint32_t n = 0;
        // The announced entries, 6 bytes each, must fit in the box before the loop trusts the
        // count.
        ok = readU16(&n) && static_cast<uint64_t>(n) * 6 <= end_ - pos_;
        defn.nChannels = ok ? n : 0;
        for (uint32_t i = 0; ok && i < defn.nChannels; ++i) {
          uint32_t idx = 0, t = 0, assoc = 0;
          ok = readU16(&idx) && readU16(&t) && readU16(&assoc);
          defn.idx.push_back(static_cast<uint16_t>(idx));
          defn.type.push_back(static_cast<uint16_t>(t));
          defn.assoc.push_back(static_cast<uint16_t>(assoc));
        }
        if (ok) {
          channelDefn_ = std::move(defn);
          haveChannelDefn_ = true;
        }
        break;
      }
      case kBoxJP2C:
        // Once decoded_ is set, a further codestream box fails the walk. Headers come before
        // tiles, as decodeTiles works on what readMainHeader gathered.
        ok = !decoded_ && readMainHeader() && decodeTiles();
        if (ok) {
          nComps_ = img_.nComps;
          // Depths from the boxes stay if there is one per component; otherwise, as with 0xFF and
          // no "bpcc", the codestream's are used.
          if (bpc_.size() != nComps_) bpc_ = mainPrec_;
          width_ = img_.xSize - img_.xOffset;
          height_ = img_.ySize - img_.yOffset;
        }
        break;
      default:
        break;
    }
    end_ = outerEnd;
    // Goes to the box's end however much of it was read, which skips unknown boxes and the unread
    // rest of known ones.
    pos_ = dataEnd;
  }
  end_ = savedEnd;
  return ok;
}

// Whether the box header at pos has a length that the box walk may stop at
// (the data simply ends) rather than fail on.
bool JPXStream::boxLenValid(size_t pos) {
  // Reads the length without a bounds check: the caller asks only when at least 8 bytes are left
  // from pos.
  uint32_t len = (static_cast<uint32_t>(in_[pos]) << 24) |
                 (static_cast<uint32_t>(in_[pos + 1]) << 16) |
                 (static_cast<uint32_t>(in_[pos + 2]) << 8) | in_[pos + 3];
  if (len == 1) {
    // The 64-bit length is cut off, or too large or too small.
    if (end_ - pos < 16) return true;
    return false;
  }
  return len == 0 || len >= 8;
}

// Keeps a usable enumerated colour space in cs_. False, which fails the box walk, is for a
// truncated box or an enumerated value or parameter size that isn't known.
bool JPXStream::readColrBox(uint32_t dataLen) {
  uint32_t method = 0, approx = 0;
  int prec = 0;
  if (!readU8(&method) || !readS8(&prec) || !readU8(&approx)) return false;
  JPXColorSpec spec;
  spec.method = method;
  spec.precedence = prec;
  switch (method) {
    case 1: {
      if (!readU32(&spec.enumCS) || !validEnumCS(spec.enumCS)) return false;
      if (spec.enumCS == 14) {
        // 7 bytes are the 3 fields above and the colour space number alone, so the default ranges
        // apply. 35 bytes add seven 32-bit parameters: 7 + 7 * 4.
        if (dataLen == 7) {
          spec.rl = 100;
          spec.ol = 0;
          spec.ra = 255;
          spec.oa = 128;
          spec.rb = 255;
          spec.ob = 96;
          spec.il = 0x443530;
        } else if (dataLen == 35) {
          if (!readU32(&spec.rl) || !readU32(&spec.ol) || !readU32(&spec.ra) ||
              !readU32(&spec.oa) || !readU32(&spec.rb) || !readU32(&spec.ob) || !readU32(&spec.il))
            return false;
        } else {
          return false;
        }
      }
      break;
    }
    case 2:
    case 3:
    case 4:
      // An ICC profile or vendor colour: skipped with the rest of the box.
      return true;
    default:
      // Unknown methods are skipped too, without a specification.
      return true;
  }
  // With several colour boxes the highest precedence wins, and the first one wins a tie.
  if (!haveCS_ || spec.precedence > cs_.precedence) {
    cs_ = spec;
    haveCS_ = true;
  }
  return true;
}

//------------------------------------------------------------------------
// codestream headers

bool JPXStream::readMarker(uint32_t *marker) {
  // Scans for the next marker and returns its second byte. In 12 FF 00 FF FF 51 the FF 00 is no
  // marker, the repeated FF is fill, and the result is 0x51.
  for (;;) {
    uint32_t c = 0;
    do {
      if (!readU8(&c)) return false;
    } while (c != 0xFF);
    do {
      if (!readU8(&c)) return false;
    } while (c == 0xFF);
    if (c != 0x00) {
      *marker = c;
      return true;
    }
  }
}

// A marker that has no segment length.
static bool markerHasNoSegment(uint32_t m) {
  // Reading a length after one of these would take the bytes that follow for a segment and skip
  // them.
  return m == 0x4F || m == 0x93 || m == 0x92 || m == 0xD9 || (m >= 0x30 && m <= 0x3F);
}

// Reads the main header, then the tile-part headers, then the packets of the tiles. False means
// that something was missing or broken, but tiles read up to there stay in img_ and readJP2Boxes
// may still deliver them.
bool JPXStream::readMainHeader() {
  bool haveSIZ = false, haveCOD = false, haveQCD = false;
  for (;;) {
    uint32_t m = 0;
    if (!readMarker(&m)) return false;
    if (m == 0x90) break;  // SOT: the first tile-part
    // The codestream ends before its first tile-part.
    if (m == 0xD9) return false;
    if (markerHasNoSegment(m)) continue;
    uint32_t segLen = 0;
    // The length includes its own two bytes, hence the minimum of 2 and the subtraction.
    if (!readU16(&segLen) || segLen < 2 || segLen - 2 > end_ - pos_) return false;
    size_t segEnd = pos_ + segLen - 2;
    size_t outerEnd = end_;
    // Limits the readers to this segment; the outer limit comes back after the switch.
    end_ = segEnd;
    bool ok = true;
    switch (m) {
      case 0x51:  // SIZ
        // A second SIZ is refused, since it would drop the parameters already gathered for the
        // components.
        ok = !haveSIZ && readSIZ(segLen);
        haveSIZ = true;
        break;
      case 0x52: {  // COD
        ok = haveSIZ;
        if (!ok) break;
        JPXCodingParams params;
        if (!mainParams_.empty()) params = mainParams_[0];
        ok = readCOD(segLen, &params, &mainProgOrder_, &mainNLayers_, &mainMultiComp_);
        if (ok) {
          // COD applies to all components but says nothing of quantisation. Steps and style are
          // set aside around the assignment so that a QCD that came earlier isn't lost.
          for (auto &p : mainParams_) {
            std::vector<uint32_t> steps = std::move(p.quantSteps);
            uint32_t qs = p.quantStyle;
            p = params;
            p.quantSteps = std::move(steps);
            p.quantStyle = qs;
          }
        }
        haveCOD = true;
        break;
      }
      case 0x53:  // COC
        // Needs the component list of SIZ and an earlier COD; a COD that followed would overwrite
        // what this sets for one component.
        ok = haveSIZ && readCOC(segLen, &mainParams_, haveCOD);
        break;
      case 0x5C: {  // QCD
        ok = haveSIZ;
        if (!ok) break;
        JPXCodingParams params;
        ok = readQuant(segLen - 2, &params);
        if (ok) {
          // The counterpart of COD: only the quantisation fields are replaced, and the coding
          // style stays.
          for (auto &p : mainParams_) {
            p.quantStyle = params.quantStyle;
            p.quantSteps = params.quantSteps;
          }
        }
        haveQCD = true;
        break;
      }
      case 0x5D:  // QCC
        // Allowed only after QCD, which would otherwise replace this component's own steps.
        ok = haveSIZ && readQCC(segLen, &mainParams_, haveQCD);
        break;
      case 0x5F:  // POC
        ok = haveSIZ && readPOC(segLen, &mainProgChanges_);
        break;
      case 0x60:  // PPM: packet headers gathered in the main header
        reportError(-1, "JPEG 2000 image with packet headers in its main header: not decoded");
        ok = false;
        break;
      default:  // RGN (region of interest) and the rest: skipped
        break;
    }
    end_ = outerEnd;
    // Skips what the segment's reader left over, and whole segments that aren't handled.
    pos_ = segEnd;
    if (!ok) return false;
  }
  // The three segments without which no tile can be decoded.
  if (!haveSIZ || !haveCOD || !haveQCD) return false;

  // Tile-parts, then EOC.  The packets are read once every tile-part header
  // has been seen, as far as the tile-parts go when one fails, so that
  // progression changes in any tile-part header of a tile order all of its
  // packets.
  bool ok = true;
  size_t dataEnd = end_;
  for (;;) {
    uint32_t m = 0;
    // readTilePartHeader expects pos_ just behind an SOT marker, which holds for the first pass by
    // the break above and for later ones by the test at the loop's end.
    if (!readTilePartHeader() || !readMarker(&m)) {
      ok = false;
      break;
    }
    if (m == 0xD9) break;
    if (m != 0x90) {
      ok = false;
      break;
    }
  }
  // readTileData moves pos_ and end_ about, so both are saved and put back around it.
  size_t stop = pos_, stopEnd = end_;
  // Runs after a failure too, for the tile-parts that were recorded before it.
  readTileData(dataEnd);
  pos_ = stop;
  end_ = stopEnd;
  return ok;
}

// Reads the packets of each tile from the ranges that readTilePartHeader recorded, in the order
// its tile-parts came. in_ must still hold the data.
void JPXStream::readTileData(size_t dataEnd) {
  end_ = dataEnd;
  for (uint32_t i = 0; i < img_.tiles.size(); ++i) {
    JPXTile *tile = img_.tiles[i].get();
    if (!tile) continue;
    // Progression changes came in a later tile-part, after the tile was set up, so the packet
    // sequence is built with them now. If that fails, the tile is marked done and its packets are
    // left unread.
    if (tile->init && tile->progChangesAdded && !buildPacketSequence(tile)) tile->done = true;
    for (const JPXTilePartData &part : tile->partData) {
      // Tested for each part, since reading one may finish the tile.
      if (!tile->init || tile->done) break;
      pos_ = part.start;
      readTilePartData(tile, i, part.length, false);
    }
    tile->partData.clear();
    tile->partData.shrink_to_fit();
  }
}

// Reads the image and tile geometry and sets up the lists kept per component and per tile. nComps
// is stored last, so after a failure it isn't set and the image counts as unread.
bool JPXStream::readSIZ(uint32_t segLen) {
  uint32_t caps = 0, nc = 0;
  JPXImageInfo &im = img_;
  if (!readU16(&caps) || !readU32(&im.xSize) || !readU32(&im.ySize) || !readU32(&im.xOffset) ||
      !readU32(&im.yOffset) || !readU32(&im.xTileSize) || !readU32(&im.yTileSize) ||
      !readU32(&im.xTileOffset) || !readU32(&im.yTileOffset) || !readU16(&nc))
    return false;
  // Sizes that would divide by zero or wrap: an empty image, empty tiles,
  // tiles that start after the image or end before it.
  if (nc == 0 || (haveImgHdr_ && nc != nComps_) || segLen < 38 + 3 * nc) return false;
  // The first tile must contain the image's first sample: with an image offset of 100, a tile
  // offset of 0 and tiles of 100, the first tile would end before the image starts.
  if (im.xSize <= im.xOffset || im.ySize <= im.yOffset || im.xTileSize == 0 || im.yTileSize == 0 ||
      im.xTileOffset > im.xOffset || im.yTileOffset > im.yOffset ||
      static_cast<uint64_t>(im.xTileOffset) + im.xTileSize <= im.xOffset ||
      static_cast<uint64_t>(im.yTileOffset) + im.yTileSize <= im.yOffset)
    return false;
  // Counted from the tile offset and rounded up: a width of 1000 with tiles of 256 gives (1000 +
  // 255) / 256 = 4.
  uint64_t across =
      (static_cast<uint64_t>(im.xSize) - im.xTileOffset + im.xTileSize - 1) / im.xTileSize;
  uint64_t down =
      (static_cast<uint64_t>(im.ySize) - im.yTileOffset + im.yTileSize - 1) / im.yTileSize;
  // Limited before the tile list is allocated; both counts are 64-bit, so their product doesn't
  // wrap.
  if (across < 1 || down < 1 || across * down > JPXBudgets::kMaxTiles) return false;
  im.nXTiles = static_cast<uint32_t>(across);
  im.nYTiles = static_cast<uint32_t>(down);
  mainParams_.assign(nc, JPXCodingParams());
  mainSigned_.assign(nc, false);
  mainPrec_.assign(nc, 0);
  mainHSep_.assign(nc, 1);
  mainVSep_.assign(nc, 1);
  for (uint32_t i = 0; i < nc; ++i) {
    uint32_t p = 0, h = 0, v = 0;
    // The separations divide coordinates later, as in ceilDiv, so zero is refused.
    if (!readU8(&p) || !readU8(&h) || !readU8(&v) || h == 0 || v == 0) return false;
    // The top bit marks signed samples and the low seven hold the precision less one.
    mainSigned_[i] = (p & 0x80) != 0;
    // Precisions above 31 bits are decoded as 31.
    mainPrec_[i] = std::min<uint32_t>((p & 0x7F) + 1, 31);
    mainHSep_[i] = h;
    mainVSep_[i] = v;
  }
  im.nComps = nc;
  im.tiles.clear();
  // The slots start out null; a tile is made when its first tile-part header is read.
  im.tiles.resize(static_cast<size_t>(across * down));
  return true;
}

// Reads the default coding style for a header or a tile. The segment length isn't needed, because
// the readers stop at the segment's end. On failure params may be half filled, and both callers
// then drop it.
bool JPXStream::readCOD(uint32_t, JPXCodingParams *params, uint32_t *progOrder, uint32_t *nLayers,
                        uint32_t *multiComp) {
  uint32_t style = 0, order = 0, layers = 0, mct = 0, levels = 0, cbw = 0, cbh = 0, cbStyle = 0,
           xform = 0;
  if (!readU8(&style) || !readU8(&order) || !readU16(&layers) || !readU8(&mct) ||
      !readU8(&levels) || !readU8(&cbw) || !readU8(&cbh) || !readU8(&cbStyle) || !readU8(&xform))
    return false;
  // Levels and code-block sizes beyond the standard's ranges would make
  // huge shifts and arrays.
  cbw += 2;
  cbh += 2;
  // The two exponents may total 12 at most, which is 4096 samples per code-block.
  if (order > 4 || levels > 32 || cbw > 10 || cbh > 10 || cbw + cbh > 12 || xform > 1) return false;
  params->style = style & 1;
  params->nDecompLevels = levels;
  params->codeBlockW = cbw;
  params->codeBlockH = cbh;
  params->codeBlockStyle = cbStyle;
  params->transform = xform;
  for (uint32_t r = 0; r <= levels; ++r) {
    // 0xFF, an exponent of 15 both ways, stands for the largest precincts and applies when the
    // style doesn't list sizes.
    uint32_t ps = 0xFF;
    if ((style & 1) && !readU8(&ps)) return false;
    // Above resolution 0 a precinct holds at least one band sample.
    if (r > 0 && ((ps & 0x0F) == 0 || (ps >> 4) == 0)) return false;
    params->precinctSizes[r] = static_cast<uint8_t>(ps);
  }
  *progOrder = order;
  *nLayers = layers;
  *multiComp = mct;
  return true;
}

// Progression changes: entries of resolution start (u8), component start
// (u8, u16 with more than 256 components), layer end (u16), resolution end
// (u8), component end (as the start; 0 means 256) and order (u8).  They
// replace any given before in the same header.
bool JPXStream::readPOC(uint32_t segLen, std::vector<JPXProgressionChange> *changes) {
  uint32_t compBytes = img_.nComps > 256 ? 2 : 1;
  // 7 bytes with one-byte component numbers, 9 with two-byte ones.
  uint32_t entryLen = 5 + 2 * compBytes;
  // At least one entry, and only whole ones.
  if (segLen < 2 + entryLen || (segLen - 2) % entryLen != 0) return false;
  changes->clear();
  for (uint32_t i = 0; i < (segLen - 2) / entryLen; ++i) {
    JPXProgressionChange pc{};
    bool ok = readU8(&pc.resStart) &&
              (compBytes == 2 ? readU16(&pc.compStart) : readU8(&pc.compStart)) &&
              readU16(&pc.layerEnd) && readU8(&pc.resEnd) &&
              (compBytes == 2 ? readU16(&pc.compEnd) : readU8(&pc.compEnd)) && readU8(&pc.order);
    if (!ok || pc.order > 4) return false;
    // One byte can't hold 256, so zero stands for it.
    if (pc.compEnd == 0) pc.compEnd = 256;
    changes->push_back(pc);
  }
  return true;
}

// Reads a component number, whose width depends on how many components there are, and reports that
// width for callers that count the bytes left. False as well for a number past the last component.
bool JPXStream::readComponentIndex(uint32_t *comp, uint32_t *bytes) {
  bool ok = img_.nComps > 256 ? readU16(comp) : readU8(comp);
  *bytes = img_.nComps > 256 ? 2 : 1;
  return ok && *comp < img_.nComps;
}

// Reads one component's own coding style straight into its entry, leaving its quantisation alone.
// Progression order, layers and the component transform aren't part of this segment. A failure
// fails the header being read.
bool JPXStream::readCOC(uint32_t, std::vector<JPXCodingParams> *params, bool haveCOD) {
  uint32_t comp = 0, bytes = 0, style = 0, levels = 0, cbw = 0, cbh = 0, cbStyle = 0, xform = 0;
  if (!haveCOD || !readComponentIndex(&comp, &bytes) || !readU8(&style) || !readU8(&levels) ||
      !readU8(&cbw) || !readU8(&cbh) || !readU8(&cbStyle) || !readU8(&xform))
    return false;
  // The same offsets and limits as in readCOD.
  cbw += 2;
  cbh += 2;
  if (levels > 32 || cbw > 10 || cbh > 10 || cbw + cbh > 12 || xform > 1) return false;
  JPXCodingParams &p = (*params)[comp];
  p.style = style & 1;
  p.nDecompLevels = levels;
  p.codeBlockW = cbw;
  p.codeBlockH = cbh;
  p.codeBlockStyle = cbStyle;
  p.transform = xform;
  // One precinct byte for each resolution, so one more than there are decomposition levels.
  for (uint32_t r = 0; r <= levels; ++r) {
    uint32_t ps = 0xFF;
    if ((style & 1) && !readU8(&ps)) return false;
    if (r > 0 && ((ps & 0x0F) == 0 || (ps >> 4) == 0)) return false;
    p.precinctSizes[r] = static_cast<uint8_t>(ps);
  }
  return true;
}

// The quantisation style and steps of a QCD or QCC, from the current
// position to the segment's end (len bytes).
bool JPXStream::readQuant(uint32_t len, JPXCodingParams *params) {
  uint32_t style = 0;
  if (len < 1 || !readU8(&style)) return false;
  std::vector<uint32_t> steps;
  uint32_t left = len - 1;
  // The low five bits choose the layout; the whole byte is stored as quantStyle, so the upper bits
  // remain available.
  switch (style & 0x1F) {
    case 0:
      // No quantisation: one byte for each subband.
      for (uint32_t i = 0; i < left; ++i) {
        uint32_t s = 0;
        if (!readU8(&s)) return false;
        steps.push_back(s);
      }
      break;
    case 1: {
      // A single 16-bit step, from which those of the other subbands are derived.
      uint32_t s = 0;
      if (!readU16(&s)) return false;
      steps.push_back(s);
      break;
    }
    case 2:
      // One 16-bit step for each subband.
      for (uint32_t i = 0; i < left / 2; ++i) {
        uint32_t s = 0;
        if (!readU16(&s)) return false;
        steps.push_back(s);
      }
      break;
    default:
      return false;
  }
  // Set only after the steps were read, so a failed segment doesn't change params.
  params->quantStyle = style;
  params->quantSteps = std::move(steps);
  return true;
}

bool JPXStream::readQCC(uint32_t segLen, std::vector<JPXCodingParams> *params, bool haveQCD) {
  uint32_t comp = 0, bytes = 0;
  // The length test keeps the subtraction below from wrapping to a huge count.
  if (!haveQCD || !readComponentIndex(&comp, &bytes) || segLen < 2 + bytes) return false;
  return readQuant(segLen - 2 - bytes, &(*params)[comp]);
}

// Reads one tile-part header, with pos_ just behind its SOT marker, and records where its packet
// data lies without reading it. On success pos_ is at the tile-part's end, where the next marker
// is expected.
bool JPXStream::readTilePartHeader() {
  // The tile-part's length counts from the marker itself, two bytes back.
  size_t sotStart = pos_ - 2;
  uint32_t segLen = 0, tileIdx = 0, tilePartLen = 0, tilePartIdx = 0, nTileParts = 0;
  if (!readU16(&segLen) || segLen != 10 || !readU16(&tileIdx) || !readU32(&tilePartLen) ||
      !readU8(&tilePartIdx) || !readU8(&nTileParts))
    return false;
  // A tile-part shorter than its SOT segment would leave a negative count.
  if (tileIdx >= img_.tiles.size() || (tilePartLen != 0 && tilePartLen < 12)) return false;
  bool toEOC = tilePartLen == 0;
  // Length zero runs to the end of the data, and one that goes past the end is cut there.
  size_t tpEnd = toEOC ? end_ : std::min<size_t>(end_, sotStart + tilePartLen);

  std::unique_ptr<JPXTile> &slot = img_.tiles[tileIdx];
  // Coding markers count only in the first tile-part seen of a tile.
  bool first = !slot;
  if (first) {
    slot = std::make_unique<JPXTile>();
    JPXTile *t = slot.get();
    // A tile starts with what the main header gave; its own markers then override that.
    t->progOrder = mainProgOrder_;
    t->nLayers = mainNLayers_;
    t->multiComp = mainMultiComp_;
    t->progChanges = mainProgChanges_;
    t->tileComps.resize(img_.nComps);
    for (uint32_t c = 0; c < img_.nComps; ++c) {
      JPXTileComponent &tc = t->tileComps[c];
      tc.sgned = mainSigned_[c];
      tc.prec = mainPrec_[c];
      tc.hSep = mainHSep_[c];
      tc.vSep = mainVSep_[c];
      tc.cp = mainParams_[c];
    }
  }
  JPXTile *tile = slot.get();
  std::vector<JPXCodingParams> params;
  std::vector<JPXProgressionChange> changes;
  if (first) {
    // The markers below change this copy, which goes into the tile only when the header has been
    // read to its end.
    for (auto &tc : tile->tileComps) params.push_back(tc.cp);
  }

  for (;;) {
    uint32_t m = 0;
    if (!readMarker(&m)) return false;
    if (m == 0x93) break;  // SOD
    if (markerHasNoSegment(m)) continue;
    uint32_t len = 0;
    if (!readU16(&len) || len < 2 || len - 2 > end_ - pos_) return false;
    size_t segEnd = pos_ + len - 2;
    size_t outerEnd = end_;
    end_ = segEnd;
    bool ok = true;
    switch (m) {
      case 0x52:  // COD
        // A coding style for the whole tile, again keeping each component's quantisation. In later
        // tile-parts the segment is skipped.
        if (first) {
          JPXCodingParams p = params[0];
          ok = readCOD(len, &p, &tile->progOrder, &tile->nLayers, &tile->multiComp);
          if (ok) {
            for (auto &q : params) {
              std::vector<uint32_t> steps = std::move(q.quantSteps);
              uint32_t qs = q.quantStyle;
              q = p;
              q.quantSteps = std::move(steps);
              q.quantStyle = qs;
            }
          }
        }
        break;
      case 0x53:
        // True, because the main header isn't accepted without a COD; QCC below relies on QCD in
        // the same way.
        if (first) ok = readCOC(len, &params, true);
        break;
      case 0x5C:  // QCD
        if (first) {
          JPXCodingParams p;
          ok = readQuant(len - 2, &p);
          if (ok) {
            for (auto &q : params) {
              q.quantStyle = p.quantStyle;
              q.quantSteps = p.quantSteps;
            }
          }
        }
        break;
      case 0x5D:
        if (first) ok = readQCC(len, &params, true);
        break;
      case 0x5F:  // POC, in any tile-part header
        // Collected here and joined to the tile after the loop, since readPOC replaces what an
        // earlier POC of this header gave.
        ok = readPOC(len, &changes);
        break;
      case 0x61:  // PPT: packet headers gathered in the tile-part header
        reportError(-1, "JPEG 2000 image with packet headers in a tile-part header: not decoded");
        ok = false;
        break;
      default:
        break;
    }
    end_ = outerEnd;
    pos_ = segEnd;
    if (!ok) return false;
  }
  // The tile's first progression changes replace the main header's; later
  // ones follow those given before.
  if (!changes.empty()) {
    // Cleared only the first time, so that the second tile-part with changes adds to the first's.
    if (!tile->tilePartProgChanges) tile->progChanges.clear();
    tile->tilePartProgChanges = true;
    // Many tile-parts can each bring changes, so the total is limited and not only the single
    // segment.
    if (tile->progChanges.size() + changes.size() > JPXBudgets::kMaxProgressionChanges)
      return false;
    tile->progChanges.insert(tile->progChanges.end(), changes.begin(), changes.end());
    // The tile is already set up, so readTileData has to build its packet sequence again.
    if (!first) tile->progChangesAdded = true;
  }
  if (first) {
    // The parameters must be in place before setupTile is called on the tile.
    for (uint32_t c = 0; c < img_.nComps; ++c) tile->tileComps[c].cp = std::move(params[c]);
    if (!setupTile(tile, tileIdx)) return false;
  }
  // The header itself ran past the announced length, which would make the data length wrap.
  if (pos_ > tpEnd) return false;
  uint64_t dataLen = tpEnd - pos_;
  // A tile-part that runs to the end may include the closing EOC marker, which is not packet data.
  if (toEOC && dataLen >= 2 && in_[tpEnd - 2] == 0xFF && in_[tpEnd - 1] == 0xD9) dataLen -= 2;
  // Only the position and length are kept, so in_ must not change until readTileData has run.
  if (tile->init && !tile->done && dataLen > 0) tile->partData.push_back({pos_, dataLen});
  // A tile-part running to EOC leaves the EOC to the caller.
  pos_ = tpEnd;
  if (toEOC && tpEnd - dataLen >= 2 && in_[tpEnd - 2] == 0xFF && in_[tpEnd - 1] == 0xD9)
    pos_ = tpEnd - 2;
  return true;
}

//------------------------------------------------------------------------
// output

bool JPXStream::fillBuf() {
  // For an opacity stream the image, palette and row count are the donor's, while position,
  // channels and buffers are its own.
  const JPXStream &d = donor_ ? *donor_ : *this;
  // A row of few bits may not finish a byte.
  while (d.img_.nComps != 0 && !channels_.empty() && curY_ < d.outRows_ && d.width_ != 0) {
    // A failed decode (nComps 0), an empty selection or a width of zero delivers nothing; fillRow
    // divides by the number of channels and needs at least one.
    fillRow();
    // Three pixels of one bit, say, give no whole byte: the bits are carried and the next row is
    // tried.
    if (bufPtr_ < bufEnd_) return true;
  }
  return false;
}

// Fills the window with the next stretch of the current row: at most
// kChunk pixels' worth (fewer with many channels), so that the buffer
// stays small whatever width the header gives.
void JPXStream::fillRow() {
  const JPXStream &d = donor_ ? *donor_ : *this;
  const JPXImageInfo &im = d.img_;
  const JPXPalette &pal = d.palette_;
  const uint32_t nch = static_cast<uint32_t>(channels_.size());
  uint32_t y = im.yOffset + curY_;
  // Three channels give 21845 pixels to a stretch.
  uint32_t chunk = std::max<uint32_t>(1, 65536 / nch);
  bool all8 = true;
  for (const JPXOutputChannel &ch : channels_) all8 = all8 && ch.prec == 8;
  if (row_.empty()) {
    uint64_t bits = 0;
    for (const JPXOutputChannel &ch : channels_) bits += ch.prec;
    // Room for a full stretch and a little more, since bits carried from the one before can
    // complete an extra byte: three 8-bit channels need 65535 + 8.
    row_.resize(static_cast<size_t>((bits * chunk + 7) / 8) + 8);
  }
  uint32_t tileRow = (y - im.yTileOffset) / im.yTileSize;
  // Bits carry over from stretch to stretch and row to row: rows are not
  // padded.
  uint64_t bitBuf = outBitBuf_;
  int bitLen = outBitLen_;
  uint8_t *out = row_.data();
  // x and y are positions on the reference grid, so the image's offset is added to the output
  // position.
  uint32_t x = im.xOffset + curX_;
  uint32_t xStop =
      static_cast<uint32_t>(std::min<uint64_t>(im.xSize, static_cast<uint64_t>(x) + chunk));
  while (x < xStop) {
    uint32_t tileCol = (x - im.xTileOffset) / im.xTileSize;
    uint64_t tileEndX =
        static_cast<uint64_t>(im.xTileOffset) + (tileCol + 1) * static_cast<uint64_t>(im.xTileSize);
    // A stretch may cross tiles, and the samples lie apart for each tile, so it is cut at the
    // tile's edge.
    uint32_t xEnd = static_cast<uint32_t>(std::min<uint64_t>(tileEndX, xStop));
    const JPXTile *tile = nullptr;
    size_t ti = static_cast<size_t>(tileRow) * im.nXTiles + tileCol;
    // A tile that is missing or wasn't set up leaves tile null, and its area is filled with
    // samples of value 0.
    if (ti < im.tiles.size() && im.tiles[ti] && im.tiles[ti]->init) tile = im.tiles[ti].get();
    // Per component: the sample row, indexed by the component grid column
    // (all null when the tile has no samples).
    rowPtrs_.assign(im.nComps, SampleRow());
    SampleRow *rowPtr = rowPtrs_.data();
    for (uint32_t c = 0; c < im.nComps; ++c) {
      if (!tile) continue;
      const JPXTileComponent &tc = tile->tileComps[c];
      uint32_t w = tc.x1 - tc.x0, h = tc.y1 - tc.y0;
      size_t n = static_cast<size_t>(w) * h;
      if (w == 0 || h == 0) continue;
      // Rows of a subsampled component serve several image rows: with a separation of 2, rows 3
      // and 4 both use component row 2. The clamp keeps rounding at a tile's edge inside its
      // samples.
      int64_t r = static_cast<int64_t>(ceilDiv(y, tc.vSep)) - tc.y0;
      r = std::clamp<int64_t>(r, 0, h - 1);
      // Subtracting x0 lets the pixel loop index by the component's grid column without knowing
      // where the tile starts.
      ptrdiff_t off = static_cast<ptrdiff_t>(r * w) - static_cast<ptrdiff_t>(tc.x0);
      // Samples may be in one of three buffers, and the one whose size matches the tile component
      // is in use.
      if (tc.out8.size() == n) {
        rowPtr[c].p8 = tc.out8.data() + off;
      } else if (tc.out16.size() == n) {
        rowPtr[c].p16 = tc.out16.data() + off;
      } else if (tc.data.size() == n) {
        rowPtr[c].p32 = tc.data.data() + off;
      }
    }
    // Copying whole samples needs byte-aligned output, no palette and one 8-bit sample for each
    // pixel; if one channel falls short, the whole tile stretch takes the general loop.
    bool fast = all8 && bitLen == 0 && tile != nullptr;
    for (const JPXOutputChannel &ch : channels_)
      fast = fast && ch.palCol < 0 && rowPtr[ch.comp].p8 && d.mainHSep_[ch.comp] == 1;
    if (fast) {
      // 8-bit components at full width: each output column is a sample.
      for (uint32_t k = 0; k < nch; ++k) {
        const uint8_t *src = rowPtr[channels_[k].comp].p8 + x;
        uint8_t *dst = out + k;
        if (nch == 1) {
          memcpy(dst, src, xEnd - x);
        } else {
          // Channels are interleaved: channel k goes to bytes k, k + nch, k + 2 * nch and so on.
          for (uint32_t i = 0; i < xEnd - x; ++i) dst[static_cast<size_t>(i) * nch] = src[i];
        }
      }
      out += static_cast<size_t>(xEnd - x) * nch;
      x = xEnd;
    }
    // After the fast path x is already at xEnd and this loop doesn't run.
    for (; x < xEnd; ++x) {
      for (const JPXOutputChannel &ch : channels_) {
        int32_t v = 0;
        const SampleRow &sr = rowPtr[ch.comp];
        if (sr.p8 || sr.p16 || sr.p32) {
          const JPXTileComponent &tc = tile->tileComps[ch.comp];
          // With a separation of 2, pixel 5 uses column 3; the clamp keeps the column within the
          // tile.
          uint32_t col = std::clamp(ceilDiv(x, tc.hSep), tc.x0, tc.x1 - 1);
          v = sr.p8 ? sr.p8[col] : sr.p16 ? sr.p16[col] : sr.p32[col];
        }
        if (ch.palCol >= 0) {
          // Samples outside the palette take its first or last entry.
          int64_t idx = std::clamp<int64_t>(v, 0, static_cast<int64_t>(pal.nEntries) - 1);
          v = pal.c[static_cast<size_t>(idx) * pal.nComps + static_cast<uint32_t>(ch.palCol)];
        }
        if (all8) {
          *out++ = static_cast<uint8_t>(v);
        } else {
          uint32_t p = ch.prec;
          // The mask cuts the sign bits of negative values, which would otherwise spill into the
          // samples before.
          bitBuf = (bitBuf << p) | (static_cast<uint64_t>(static_cast<uint32_t>(v)) &
                                    ((static_cast<uint64_t>(1) << p) - 1));
          bitLen += p;
          // Whole bytes are written from the top and the rest waits: a 12-bit sample gives one
          // byte and leaves 4 bits, and the next one then completes two bytes.
          while (bitLen >= 8) {
            bitLen -= 8;
            *out++ = static_cast<uint8_t>(bitBuf >> bitLen);
          }
        }
      }
    }
  }
  // Remembers where the next stretch of this row starts, or moves on to the next row at the right
  // edge.
  curX_ = x - im.xOffset;
  if (x >= im.xSize) {
    curX_ = 0;
    ++curY_;
  }
  // Only the image's last byte is filled up, with zero bits on the right.
  if (curY_ == d.outRows_ && bitLen > 0) {
    *out++ = static_cast<uint8_t>(bitBuf << (8 - bitLen));
    bitLen = 0;
  }
  outBitBuf_ = bitBuf;
  outBitLen_ = bitLen;
  // The window refers to row_ itself, so the bytes hold until the next fillRow or a change of
  // selection.
  setWindow(row_.data(), static_cast<size_t>(out - row_.data()));
}

//------------------------------------------------------------------------
// image parameters

void JPXStream::getImageParameters(int *bitsPerComponent, int *colorMode) {
  // Works out depth and colour mode from the headers alone, without decoding. The source is read
  // from the start and closed afterwards. Where no answer is found, the caller's values stay as
  // they were.
  str_->reset();
  std::vector<uint8_t> data;
  uint8_t chunk[16384];
  int n = 0;
  while ((n = str_->readBlock(chunk, sizeof chunk)) > 0) {
    if (static_cast<int64_t>(data.size()) + n > JPXBudgets::kMaxInputBytes) break;
    data.insert(data.end(), chunk, chunk + n);
  }
  str_->close();

  auto u32At = [&](size_t p) {
    return (static_cast<uint32_t>(data[p]) << 24) | (static_cast<uint32_t>(data[p + 1]) << 16) |
           (static_cast<uint32_t>(data[p + 2]) << 8) | data[p + 3];
  };
  // The answer of a SIZ segment at p (just after its marker).
  auto fromSIZ = [&](size_t p, size_t end) {
    // Find SIZ: after SOC, the first marker.
    while (p + 1 < end && !(data[p] == 0xFF && data[p + 1] == 0x51)) ++p;
    // The bytes up to the first component's precision must be there, since that is the last one
    // read.
    if (p + 2 + 2 + 36 + 2 + 1 > end) return;
    // The component count, at the same offset as in findOpacityChannel; the first component's
    // precision byte follows it.
    size_t q = p + 2 + 2 + 2 + 32;
    uint32_t nc = (static_cast<uint32_t>(data[q]) << 8) | data[q + 1];
    *bitsPerComponent = (data[q + 2] & 0x7F) + 1;
    // A codestream names no colour space, so the component count decides; other counts leave the
    // mode alone.
    if (nc == 1)
      *colorMode = 1;
    else if (nc == 3)
      *colorMode = 2;
    else if (nc == 4)
      *colorMode = 3;
  };
  if (data.empty()) return;
  if (data[0] == 0xFF) {
    fromSIZ(0, data.size());
    return;
  }
  int bits = 0, paletteBits = 0, mode = 0, precedence = 0;
  bool haveMode = false;
  size_t p = 0, end = data.size();
  std::vector<size_t> ends;
  while (p + 8 <= end) {
    uint32_t len = u32At(p), type = u32At(p + 4);
    size_t dataStart = p + 8;
    uint64_t dataLen;
    if (len == 1) {
      // A 64-bit length is followed only if it fits in 32 bits and covers its own 16-byte header.
      if (p + 16 > end || u32At(p + 8) != 0 || u32At(p + 12) < 16) break;
      dataStart = p + 16;
      dataLen = u32At(p + 12) - 16;
    } else if (len == 0) {
      dataLen = end - dataStart;
    } else if (len < 8) {
      break;
    } else {
      dataLen = len - 8;
    }
    size_t dataEnd = static_cast<size_t>(std::min<uint64_t>(dataStart + dataLen, end));
    // Steps into the header box, so that its inner boxes are met by the same loop.
    if (type == kBoxJP2H) {
      p = dataStart;
      continue;
    }
    if (type == kBoxIHDR && dataStart + 11 <= dataEnd) {
      // Not masked, so that 0xFF becomes 256 and the range test at the codestream can tell it from
      // a real depth.
      bits = data[dataStart + 10] + 1;
    } else if (type == kBoxPCLR && dataStart + 4 <= dataEnd) {
      // Palette entries are the samples: their first column's depth.
      paletteBits = (data[dataStart + 3] & 0x7F) + 1;
    } else if (type == kBoxCOLR && dataStart + 7 <= dataEnd && data[dataStart] == 1) {
      // The precedence is a signed byte, and the colour space number follows method, precedence
      // and approximation.
      int prec = static_cast<int8_t>(data[dataStart + 1]);
      int m = colorModeOf(u32At(dataStart + 3));
      // A space without a mode is passed over even if its precedence is higher, so that a usable
      // one found earlier stays.
      if (!haveMode || prec > precedence) {
        if (m) {
          mode = m;
          haveMode = true;
          precedence = prec;
        }
      }
    } else if (type == kBoxJP2C) {
      // With a palette the image header's depth is that of the indexes, so the palette's takes its
      // place.
      if (paletteBits) bits = paletteBits;
      // Bits 0xFF (components differ) is no answer.
      if (bits > 0 && bits < 256 && haveMode) {
        *bitsPerComponent = bits;
        *colorMode = mode;
      } else {
        // The boxes left something open, so both answers come from the codestream.
        fromSIZ(dataStart, dataEnd);
      }
      // The search ends at the first codestream; without one, nothing is reported even if the
      // boxes gave values.
      return;
    }
    p = dataEnd;
  }
}
