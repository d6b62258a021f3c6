// FoFiType1C: a font program in the Compact Font Format.
//
// A CFF font ("FontFile3" of subtype Type1C or CIDFontType0C, or the "CFF "
// table of an OpenType font) is a header followed by four INDEX structures
// (Name, Top DICT, String, Global Subrs); the Top DICT points to the
// charset, the encoding, the CharStrings INDEX and the Private DICT, or, for
// a CID-keyed font (first Top DICT operator ROS), to the FDArray of font
// dictionaries with one Private DICT each and the FDSelect table that picks
// one per glyph.
//
// Everything is parsed once by the factory functions; a font that does not
// parse is not made. Every read goes through the bounds-checked readers of
// FoFiBase with the parsed-ok flag, so damaged data clears the flag instead
// of reading outside the buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "font/FoFiBase.h"

class GString;

// One INDEX structure. Offsets in the INDEX count from 1, so dataStart is
// the position before the first data byte.
struct CffIndex {
  int pos;
  int count;
  int offSize;  // 1 to 4; 0 for an empty INDEX
  int dataStart;
  int dataEnd;
};

// One INDEX entry: its bytes.
struct CffIndexEntry {
  int pos;
  int length;
};

// A DICT or charstring operand, or an operator (code 0-31, or 0x0C00 + x for
// the two-byte operators 12 x).
struct CffOperand {
  bool isNumber;
  bool isReal;
  double value;
};

// One run of the eexec encryption of a Type 1 font's private part.
struct EexecState {
  ByteOutputCallback outputFunc;
  void *outputStream;
  bool ascii;  // hex digits, 64 to a line, instead of bytes
  uint16_t r;  // the cipher state
  int line;    // hex digits written on the current line
};

constexpr int cffOpROS = 0x0C00 + 30;
constexpr int cffOpSyntheticBase = 0x0C00 + 20;

struct CffTopDict {
  int firstOperator;
  int versionSid;
  int noticeSid;
  int copyrightSid;
  int fullNameSid;
  int familyNameSid;
  int weightSid;
  int isFixedPitch;
  double italicAngle;
  double underlinePosition;
  double underlineThickness;
  int paintType;
  int charstringType;
  double fontMatrix[6];
  bool hasFontMatrix;
  int uniqueId;
  double fontBBox[4];
  double strokeWidth;
  int charsetOffset;
  int encodingOffset;
  int charStringsOffset;
  int privateSize;
  int privateOffset;
  int registrySid;
  int orderingSid;
  int supplement;
  int fdArrayOffset;
  int fdSelectOffset;
};

struct CffPrivateDict {
  double fontMatrix[6];
  bool hasFontMatrix;
  int blueValues[14];
  int nBlueValues;
  int otherBlues[10];
  int nOtherBlues;
  int familyBlues[14];
  int nFamilyBlues;
  int familyOtherBlues[10];
  int nFamilyOtherBlues;
  double blueScale;
  int blueShift;
  int blueFuzz;
  double stdHW;
  bool hasStdHW;
  double stdVW;
  bool hasStdVW;
  double stemSnapH[12];
  int nStemSnapH;
  double stemSnapV[12];
  int nStemSnapV;
  bool forceBold;
  bool hasForceBold;
  double forceBoldThreshold;
  int languageGroup;
  double expansionFactor;
  int initialRandomSeed;
  int subrsOffset;
  double defaultWidthX;
  bool defaultWidthXIsReal;
  double nominalWidthX;
  bool nominalWidthXIsReal;
};

class FoFiType1C : public FoFiBase {
 public:
  static constexpr int maxOperands = 49;
  // Charstring conversion follows subroutine calls at most this deep; deeper
  // calls are ignored, so a self-calling subroutine cannot recurse forever.
  static constexpr int maxSubrNesting = 10;
  // Operators one glyph's conversion handles at most, subroutines included,
  // so that subroutines calling each other many times cannot make the work
  // grow exponentially with the nesting.
  static constexpr int maxCharstringOps = 1 << 16;
  // Operators one font's conversion handles at most, over all its glyphs:
  // fontOpsPerByte for each byte of the font program, and at least
  // minFontOps.  Glyphs past it are written without an outline, so a small
  // font whose glyphs unroll shared subroutines cannot turn into hundreds of
  // megabytes of output.
  static constexpr int64_t minFontOps = 1 << 20;
  static constexpr int64_t fontOpsPerByte = 32;
  // True once a conversion of this font has passed its operator budget.
  bool conversionBudgetPassed() const { return budgetPassed_; }

  // A parser over the caller's buffer, which must outlive it; null when the
  // font does not parse.
  static FoFiType1C *createFromBuffer(const char *buffer, int length);
  // A parser over a copy of the file; null when it cannot be read or parsed.
  static FoFiType1C *createFromFile(const char *fileName);

  ~FoFiType1C() override;

  // The font name (Name INDEX entry 0), or null.
  const char *getName() const;
  // 256 glyph names (null where a code has none), owned by the parser; null
  // for CID-keyed and synthetic fonts.
  const char *const *getEncoding() const { return encoding_; }
  // For a CID-keyed font: a new gAlloc array of glyph indices by CID, which
  // the caller frees, and its length. Null and 0 for other fonts.
  unsigned short *cidToGlyphMap(int *count) const;

  bool isCIDKeyed() const { return topDict_.firstOperator == cffOpROS; }
  int getNumGlyphs() const { return nGlyphs_; }
  const CffTopDict &getTopDict() const { return topDict_; }
  int getNumPrivateDicts() const { return nPrivateDicts_; }
  const CffPrivateDict &getPrivateDict(int i) const { return privateDicts_[i]; }
  // The charset's SID (CID for CID-keyed fonts) of a glyph; 0 past its end.
  int charsetSid(int gid) const;
  // The font dictionary of a glyph; 0 without FDSelect or for an FD value
  // that names no private dictionary.
  int fdForGlyph(int gid) const;

  // Font programs in PostScript, written through the callback. psName null
  // means the font's own name, newEncoding (256 names) null the font's own
  // encoding; ascii writes the eexec part in hex.
  void writeType1Font(const char *psName, const char *const *newEncoding, bool ascii,
                      ByteOutputCallback outputFunc, void *outputStream);
  // A CIDFontType 0 resource with Type 1 charstrings, up to its StartData
  // data; the caller ends the resource.
  void writeCIDType0Font(const char *psName, ByteOutputCallback outputFunc, void *outputStream);
  // A Type 0 font whose descendants are Type 1 fonts of 256 glyphs each.
  void writeType0Font(const char *psName, ByteOutputCallback outputFunc, void *outputStream);

  // Charstring conversion, Type 2 to Type 1.
  // Appends a number in the Type 1 charstring encoding; reals become a
  // division of two integers.
  static void encodeNumber(double value, bool isReal, GString *out);
  // Appends 0, the glyph width and hsbw; with useOperand the width is
  // operand 0 (which leaves the stack) plus the nominal width.
  void writeGlyphWidth(bool useOperand, GString *out, const CffPrivateDict &pDict);
  // Converts the charstring at pos and appends it; with top set it starts a
  // glyph (prefix bytes, fresh state) and encrypts what it appended.
  void convertCharstring(int pos, int charstringLength, GString *out, const CffIndex &subrIdx,
                         const CffPrivateDict &pDict, bool top);
  // The eexec encryption of text or bytes, written through the state.
  static void eexecWrite(EexecState &state, const char *s);
  static void eexecWriteBytes(EexecState &state, const unsigned char *bytes, int n);
  // One CharStrings entry: "/name length RD <encrypted charstring> ND".
  void writeEexecGlyph(EexecState &state, const char *glyphName, int pos, int charstringLength,
                       const CffIndex &subrIdx, const CffPrivateDict &pDict);

  // INDEX and DICT primitives, with the caller's ok flag.
  void readIndexHeader(int64_t pos, CffIndex &index, bool &ok) const;
  void readIndexEntry(const CffIndex &index, int i, CffIndexEntry &entry, bool &ok) const;
  // Reads one operand or operator at pos, pushes it on the operand stack
  // while there is room, and returns the position after it. In charstrings
  // (charstring set) 29 and 30 are operators and 255 starts a 16.16 number.
  int64_t readDictOperand(int64_t pos, bool charstring, bool &ok);
  // The string of a SID copied into buf (256 bytes), cut to 255 bytes.
  const char *stringForSid(int sid, char *buf, bool &ok) const;
  // The operands on the stack delta-decoded into arr; returns the count.
  int getDeltaIntArray(int *arr, int capacity) const;
  int getDeltaFPArray(double *arr, int capacity) const;

 private:
  // The parser over the bytes, or null when the font does not parse.
  static FoFiType1C *make(const char *buffer, int length, bool ownsBuffer);
  FoFiType1C(const char *buffer, int length, bool ownsBuffer);

  // Operand i of the stack, 0 when it is missing or not a number: a DICT or
  // charstring operator short of operands reads zeros, never stale slots.
  double operandValue(int i) const;
  int operandInt(int i) const;

  bool parse();
  // Walks the DICT bytes, calling op(code) at each operator with the
  // operands on the stack; op returns false to stop the walk.
  template <typename F>
  void walkDict(int64_t pos, int64_t size, F op);
  void parseTopDict();
  void parsePrivateDict(int offset, int size, CffPrivateDict &dict);
  void parseFontDict(int offset, int size, CffPrivateDict &dict);
  bool readFdSelect();
  // The conversion of one charstring at a subroutine depth; false once the
  // glyph has ended (endchar), which ends the callers as well.
  bool convertCharstringAt(int64_t pos, int64_t charstringLength, GString *out,
                           const CffIndex &subrIdx, const CffPrivateDict &pDict, int depth);
  // The phases of one operator of convertCharstringAt, with the operands on
  // the stack. The width (hsbw) is written before the glyph's first hint,
  // move or endchar; a move or endchar first closes an open path.
  void writeWidthOnce(bool useOperand, GString *out, const CffPrivateDict &pDict);
  void closeOpenPath(GString *out);
  // The stem and mask operators; returns the position after a mask's bytes.
  int64_t convertHints(int op, int64_t pos, GString *out, const CffPrivateDict &pDict);
  // rmoveto, hmoveto and vmoveto.
  void convertMove(int op, GString *out, const CffPrivateDict &pDict);
  // endchar, as endchar or seac; it ends the glyph.
  void convertEndchar(GString *out, const CffPrivateDict &pDict);
  // callsubr or callgsubr: converts the subroutine the top operand names
  // (nothing for a bad number or past the nesting limit); false once the
  // glyph has ended in it.
  bool convertSubrCall(int op, GString *out, const CffIndex &subrIdx, const CffPrivateDict &pDict,
                       int depth);
  // The local Subrs INDEX of a private dictionary; an empty one when it has
  // none or it does not read.
  CffIndex localSubrs(const CffPrivateDict &pDict) const;
  // The private dictionary entries as PostScript text.
  GString *privateDictText(const CffPrivateDict &pDict) const;
  // The charstring of a glyph; false when its entry does not read.
  bool glyphCharstring(int gid, CffIndexEntry &entry) const;
  // The CID count and a CID-to-glyph table of that many entries (-1 where
  // a CID has no glyph).
  int cidGlyphTable(std::vector<int> &table) const;
  void startEexec(EexecState &state, const CffPrivateDict &pDict);
  static void endEexec(EexecState &state);
  static void writeType1Trailer(EexecState &state);
  bool readCharset();
  void makeEncoding();

  GString *name_;
  const char *const *encoding_;
  CffIndex nameIndex_;
  CffIndex topDictIndex_;
  CffIndex stringIndex_;
  CffIndex gsubrIndex_;
  CffIndex charStringsIndex_;
  CffTopDict topDict_;
  CffPrivateDict *privateDicts_;
  int nGlyphs_;
  int nPrivateDicts_;
  unsigned char *fdSelect_;
  const unsigned short *charset_;
  int charsetLength_;
  int gsubrBias_;
  bool parsedOk_;

  CffOperand ops_[maxOperands];
  int nOps_;
  CffOperand lastOp_;  // the last operand or operator read, pushed or not

  // Charstring conversion state, shared by a glyph and its subroutines.
  int nHints_;
  bool firstOp_;
  bool openPath_;
  int opsLeft_;  // of maxCharstringOps, for the glyph being converted
  // Of the font's budget, for the font being written; reset by each writer.
  int64_t fontOpsLeft_;
  bool budgetPassed_;
  void startConversionBudget();
};
