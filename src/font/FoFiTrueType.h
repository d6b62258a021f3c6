// FoFiTrueType: a TrueType or OpenType font file.
//
// An sfnt file is a directory of tagged tables. The parser reads the
// directory, the "cmap" subtable records, the glyph count, the font box and
// the "loca" format, checks "loca", and builds a glyph-name table from
// "post"; character codes are looked up in the cmap subtables straight from
// the file bytes (formats 0, 4 and 6). Of a collection ("ttcf") the first
// font is read. OpenType fonts with CFF outlines ("OTTO") hand their "CFF "
// table to FoFiType1C.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "font/FoFiBase.h"

class GStrHash;
class GString;
class FoFiType1C;

struct TrueTypeTableEntry {
  uint32_t tag;
  uint32_t checksum;
  int offset;       // from the start of the data
  int inputOffset;  // the offset as read, kept for rewriting
  int length;
};

struct TrueTypeCmapEntry {
  int platform;
  int encoding;
  int offset;  // of the subtable, from the start of the data
  int length;  // the subtable's own length field
  int format;
};

// One glyph of a "loca" table being rewritten: its index, its offset in the
// input "glyf" table, its offset in the output and its length.
struct TrueTypeLoca {
  int idx;
  int origOffset;
  int newOffset;
  int len;
};

// The 258 glyph names of the standard Macintosh order used by "post".
extern const char *const TrueTypeMacGlyphNames[258];

class FoFiTrueType : public FoFiBase {
 public:
  // A parser over the caller's buffer, which must outlive it; null when the
  // font does not parse.
  static FoFiTrueType *createFromBuffer(const char *buffer, int length);
  // A parser over a copy of the file; null when it cannot be read or parsed.
  static FoFiTrueType *createFromFile(const char *fileName);

  FoFiTrueType(const char *buffer, int length, bool ownsBuffer);
  ~FoFiTrueType() override;

  bool isParsed() const { return parsed_; }
  // The outlines are a "CFF " table.
  bool isOpenTypeCFF() const { return openTypeCFF_; }

  int getNumCmaps() const { return nCmaps_; }
  int getCmapPlatform(int i) const { return cmaps_[i].platform; }
  int getCmapEncoding(int i) const { return cmaps_[i].encoding; }
  // The glyph of a code in cmap subtable i; 0 when unmapped.
  int glyphForCode(int i, int code) const;
  // The glyph named in "post"; 0 when the name is absent or there are none.
  int glyphForName(const char *glyphName) const;

  int getNumGlyphs() const { return nGlyphs_; }
  int getLocaFormat() const { return locaFormat_; }
  const int *getBBox() const { return bbox_; }
  int getNumTables() const { return nTables_; }
  const TrueTypeTableEntry &getTable(int i) const { return tables_[i]; }
  // The first table with that four-character tag, or -1.
  int findTable(const char *tag) const;

  // The 32-bit wrapping sum of the big-endian words; a short last word is
  // padded with zero bytes.
  static uint32_t tableChecksum(const unsigned char *bytes, int n);

  // For an OpenType CFF font with a CID-keyed "CFF " table: a new gAlloc
  // array of glyph indices by CID, which the caller frees, and its length.
  // Null and 0 otherwise.
  unsigned short *cffCidToGlyphMap(int *count) const;
  // The "CFF " table of an OpenType CFF font written as a Type 1, CIDFontType
  // 0 or Type 0 font (see FoFiType1C); nothing for other fonts.
  void convertCffToType1(const char *psName, const char *const *newEncoding, bool ascii,
                         ByteOutputCallback outputFunc, void *outputStream) const;
  void convertCffToCIDType0(const char *psName, ByteOutputCallback outputFunc,
                            void *outputStream) const;
  void convertCffToType0(const char *psName, ByteOutputCallback outputFunc,
                         void *outputStream) const;

  // PostScript fonts carrying the glyph data as an "/sfnts" array: a Type 42
  // font with 256 codes (encoding: glyph names or null for "cXX" names;
  // codeToGID: 256 entries), a CIDFontType 2 font, and a Type 0 font of
  // Type 42 pieces (cidMap null: the identity over the glyphs). Nothing for
  // OpenType CFF fonts.
  void writeType42(const char *psName, const char *const *encoding, const uint16_t *codeToGID,
                   ByteOutputCallback outputFunc, void *outputStream) const;
  void writeCidType2(const char *psName, const uint16_t *cidMap, int nCIDs,
                     bool needVerticalMetrics, ByteOutputCallback outputFunc,
                     void *outputStream) const;
  void writeType0(const char *psName, const uint16_t *cidMap, int nCIDs, bool needVerticalMetrics,
                  ByteOutputCallback outputFunc, void *outputStream) const;

  // A complete TrueType file for the rasteriser: the tables it needs added,
  // damaged loca, directory, cmap and metrics repaired, the cmap replaced by
  // one from codeToGID (256 entries) and the name table by one naming name,
  // when given. A font that needs none of this is written unchanged. Nothing
  // for OpenType CFF fonts.
  void rewriteForRasterizer(ByteOutputCallback outputFunc, void *outputStream, const char *name,
                            const uint16_t *codeToGID) const;

  // Writes bytes as PostScript hex strings of at most 65504 bytes, padded to
  // a multiple of 4 and ended by one extra zero byte.
  static void writeHexString(const unsigned char *bytes, int n, ByteOutputCallback outputFunc,
                             void *outputStream);

 private:
  // The parser over the bytes, or null when the font does not parse.
  static FoFiTrueType *make(const char *buffer, int length, bool ownsBuffer);
  void parse();
  void parsePostTable();
  // The "CFF " table as a parser (deleted by the caller), or null.
  FoFiType1C *openCffTable() const;

  // The sfnts array ("/sfnts", or "/arrayName" when given) of a minimal
  // copy of the tables.
  void writeSfntsArray(ByteOutputCallback outputFunc, void *outputStream, GString *arrayName,
                       bool needVerticalMetrics) const;
  void writeEncodingArray(const char *const *encoding, ByteOutputCallback outputFunc,
                          void *outputStream) const;
  void writeCharStringsDict(const char *const *encoding, const uint16_t *codeToGID,
                            ByteOutputCallback outputFunc, void *outputStream) const;
  // The 256 names of an encoding as they are written (unsafe names
  // replaced); empty where a code has none.
  static std::vector<std::string> encodingNames(const char *const *encoding);
  // The input "loca" offsets of the glyphs 0 to the glyph count.
  std::vector<TrueTypeLoca> readLoca() const;
  // New "hhea" and "hmtx" tables with a long metric for every glyph.
  void fullHorizontalMetrics(int hheaIdx, int hmtxIdx, int nLongMetrics, std::string *hhea,
                             std::string *hmtx) const;
  // Glyph lengths from the offsets in input order, and new offsets in glyph
  // order with each length rounded up to a multiple of 4; returns the total.
  static int layoutGlyphs(std::vector<TrueTypeLoca> &loca);
  // A "loca" table of the new offsets, long when locaLong is set.
  static std::string locaBytes(const std::vector<TrueTypeLoca> &loca, bool locaLong);
  // The bytes of a region, zeros where the region leaves the data.
  std::string regionBytes(int64_t pos, int n) const;

  TrueTypeTableEntry *tables_;
  int nTables_;
  TrueTypeCmapEntry *cmaps_;
  int nCmaps_;
  int nGlyphs_;
  int locaFormat_;
  int bbox_[4];
  GStrHash *nameToGID_;
  bool openTypeCFF_;
  bool parsed_;
};
