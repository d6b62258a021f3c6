// A composite (Type 0) font: a CMap turns a string's bytes into character
// identifiers (CIDs), and each CID has a width, or in vertical writing an
// advance and an origin, from the descendant font's arrays:
//
//   << /Subtype /Type0 /BaseFont /MSMincho /Encoding /90ms-RKSJ-H
//      /DescendantFonts [<< /Subtype /CIDFontType2
//          /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >>
//          /DW 1000 /W [1 [500 500] 231 632 500] >>] >>
//
// Text comes from the font's own ToUnicode CMap, keyed by the character code
// as the string spells it, or else from the collection's CID-to-Unicode file,
// keyed by CID.
#pragma once

#include "font/GfxFont.h"
#include "util/SharedRef.h"

class EngineSettings;

class CMap;

struct GfxFontCIDWidthExcep {
  uint32_t first;
  uint32_t last;
  double width;
};

struct GfxFontCIDWidthExcepV {
  uint32_t first;
  uint32_t last;
  double height;
  double vx, vy;
};

class GfxCIDFont : public GfxFont {
 public:
  GfxCIDFont(CrossRefTable *xref, const char *tag, PdfRef id, GString *name,
             PdfDictionary *fontDict);
  ~GfxCIDFont() override;

  bool isCIDFont() const override { return true; }
  int getWMode() const override;
  // *code is the CID.
  int getNextChar(const char *s, int len, uint32_t *code, uint32_t *u, int uSize, int *uLen,
                  double *dx, double *dy, double *ox, double *oy) override;

  // The Unicode map with one reference for the caller, or null.
  ToUnicodeMap *getToUnicode();
  // True when the map is the font's ToUnicode CMap (keyed by code), false
  // for a collection's CID-to-Unicode file (keyed by CID).
  bool getToUnicodeByCode() const { return ctuByCode_; }
  // Registry-Ordering of the CMap, or null without one.
  GString *getCollection() const;
  CMap *getCMap() const { return cMap_.get(); }
  uint16_t *getCIDToGID() const { return cidToGID_; }
  int getCIDToGIDLen() const { return cidToGIDLen_; }
  double getDefaultWidth() const { return widthDefault_; }

 private:
  // The constructor's work; releaseMembers() gives back what it made.
  void readFont(CrossRefTable *xref, PdfDictionary *fontDict, EngineSettings *settings);
  void releaseMembers();
  void readWidths(PdfDictionary *desc);
  void readVerticalMetrics(PdfDictionary *desc);

  SharedRef<CMap> cMap_;
  SharedRef<ToUnicodeMap> ctu_;
  bool ctuByCode_;
  double widthDefault_;
  double heightDefault_;
  double vyDefault_;
  GfxFontCIDWidthExcep *excepsH_;
  int nExcepsH_;
  GfxFontCIDWidthExcepV *excepsV_;
  int nExcepsV_;
  uint16_t *cidToGID_;
  int cidToGIDLen_;
};
