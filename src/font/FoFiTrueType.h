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

#include "font/FoFiBase.h"

class GStrHash;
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

// The 258 glyph names of the standard Macintosh order used by "post".
extern const char *const TrueTypeMacGlyphNames[258];

class FoFiTrueType : public FoFiBase {
 public:
  // A parser over the caller's buffer, which must outlive it; null when the
  // font does not parse.
  static FoFiTrueType *createFromBuffer(const char *buffer, int length);
  // A parser over a copy of the file; null when it cannot be read or parsed.
  static FoFiTrueType *createFromFile(const char *fileName);

  FoFiTrueType(const char *buffer, int lengthA, bool ownsBufferA);
  ~FoFiTrueType() override;

  bool isParsed() const { return parsed; }
  // The outlines are a "CFF " table.
  bool isOpenTypeCFF() const { return openTypeCFF; }

  int getNumCmaps() const { return nCmaps; }
  int getCmapPlatform(int i) const { return cmaps[i].platform; }
  int getCmapEncoding(int i) const { return cmaps[i].encoding; }
  // The glyph of a code in cmap subtable i; 0 when unmapped.
  int glyphForCode(int i, int code) const;
  // The glyph named in "post"; 0 when the name is absent or there are none.
  int glyphForName(const char *glyphName) const;

  int getNumGlyphs() const { return nGlyphs; }
  int getLocaFormat() const { return locaFormat; }
  const int *getBBox() const { return bbox; }
  int getNumTables() const { return nTables; }
  const TrueTypeTableEntry &getTable(int i) const { return tables[i]; }
  // The first table with that four-character tag, or -1.
  int findTable(const char *tag) const;

  // The 32-bit wrapping sum of the big-endian words; a short last word is
  // padded with zero bytes.
  static uint32_t tableChecksum(const unsigned char *bytes, int n);

  // For an OpenType CFF font with a CID-keyed "CFF " table: a new gAlloc
  // array of glyph indices by CID, which the caller frees, and its length.
  // Null and 0 otherwise.
  unsigned short *cffCidToGlyphMap(int *count) const;

 private:
  // The parser over the bytes, or null when the font does not parse.
  static FoFiTrueType *make(const char *buffer, int length, bool ownsBufferA);
  void parse();
  void parsePostTable();
  // The "CFF " table as a parser (deleted by the caller), or null.
  FoFiType1C *openCffTable() const;

  TrueTypeTableEntry *tables;
  int nTables;
  TrueTypeCmapEntry *cmaps;
  int nCmaps;
  int nGlyphs;
  int locaFormat;
  int bbox[4];
  GStrHash *nameToGID;
  bool openTypeCFF;
  bool parsed;
};
