// A simple font: one byte is one character code, and each of the 256 codes
// has a glyph name (the encoding), a width and a Unicode mapping, e.g.
//
//   << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman
//      /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [128 /Euro] >>
//      /FirstChar 32 /LastChar 255 /Widths [250 333 ...] >>
//
// The encoding is a base encoding (named, the font program's own, a standard
// font's, or the default of the font type) with the "Differences" laid over
// it; the widths come from "Widths", else from the standard font of that name
// or the substitute matching the descriptor flags.  Type 3 fonts keep their
// glyph procedures ("CharProcs") and resources.
#pragma once

#include "font/GfxFont.h"
#include "util/SharedRef.h"

class FoFiTrueType;
struct BuiltinFont;

class Gfx8BitFont : public GfxFont {
 public:
  Gfx8BitFont(CrossRefTable *xref, const char *tag, PdfRef id, GString *name, GfxFontType type,
              PdfDictionary *fontDict);
  ~Gfx8BitFont() override;

  int getNextChar(const char *s, int len, uint32_t *code, uint32_t *u, int uSize, int *uLen,
                  double *dx, double *dy, double *ox, double *oy) override;

  char **getEncoding() { return enc_; }
  bool getHasEncoding() const { return hasEncoding_; }
  bool getUsesMacRomanEnc() const { return usesMacRomanEnc_; }
  double getWidth(int code) const { return widths_[code & 0xff]; }
  // The Unicode map of the 256 codes (no reference added).
  ToUnicodeMap *getToUnicode() const { return ctu_.get(); }
  // The "CharProcs" and "Resources" dictionaries of a Type 3 font, or null.
  PdfDictionary *getCharProcs() const;
  PdfDictionary *getResources() const;
  // The glyph procedure of a code into out (resolved); a null object when the
  // code has no name or the font no procedures.
  PdfObject *getCharProc(int code, PdfObject *out) const;

  // Code to glyph index through the TrueType font's cmaps: 256 entries
  // (0 = none) in a gAlloc block for the caller.  Glyph names reach the
  // cmaps through the tables of settings (the document's; null for none).
  uint16_t *buildCodeToGidMap(FoFiTrueType *ff, EngineSettings *settings) const;

 private:
  // The constructor's work, in its phases; freeEncodingNames() gives back
  // the names it copied.
  void readFont(CrossRefTable *xref, PdfDictionary *fontDict, EngineSettings *settings);
  void useStandardFontName();
  void setBuiltinMetrics(const BuiltinFont *builtinFont);
  void readMetrics(CrossRefTable *xref, PdfDictionary *fontDict, EngineSettings *settings,
                   const BuiltinFont *builtinFont);
  const char *const *namedBaseEncoding(PdfObject *encObj);
  bool readProgramEncoding(CrossRefTable *xref, const BuiltinFont *builtinFont,
                           const char *const *baseEnc);
  const char *const *defaultBaseEncoding(const BuiltinFont *builtinFont);
  void setBaseEncoding(const char *const *baseEnc, bool copy);
  void readDifferences(PdfObject *encObj);
  void readToUnicodeMap(PdfDictionary *fontDict, EngineSettings *settings);
  void readWidths(PdfDictionary *fontDict, const BuiltinFont *builtinFont);
  void freeEncodingNames();

  char *enc_[256];
  bool encFree_[256];
  SharedRef<ToUnicodeMap> ctu_;
  bool hasEncoding_;
  bool usesMacRomanEnc_;
  double widths_[256];
  ScopedPdfObject charProcs_;
  ScopedPdfObject resources_;
};
