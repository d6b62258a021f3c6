// A font file opened as a FreeType face, with the map from character codes
// (simple fonts) or CIDs (CID fonts) to glyph indices.
#pragma once

#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "raster/SplashFontFile.h"

class SplashFTFontEngine;

class SplashFTFontFile : public SplashFontFile {
 public:
  // Each opens the face (index 0) and returns a new font file, or null when
  // FreeType cannot open the file; on null the identity and the map stay the
  // caller's.
  static SplashFontFile *createType1(SplashFTFontEngine *engine, SplashFontFileID *id,
                                     const char *fileName, bool deleteFile, const char **enc);
  static SplashFontFile *createCid(SplashFTFontEngine *engine, SplashFontFileID *id,
                                   const char *fileName, bool deleteFile, uint16_t *codeToGID,
                                   int32_t codeToGIDLen);
  static SplashFontFile *createTrueType(SplashFTFontEngine *engine, SplashFontFileID *id,
                                        const char *fileName, bool deleteFile, uint16_t *codeToGID,
                                        int32_t codeToGIDLen);
  // Codes reach glyphs through the face's Unicode charmap (a Type 1 face's
  // one is made from its glyph names): code c draws the glyph of
  // unicodes[c], 0 meaning none.  Null also when the face has no Unicode
  // charmap or lacks a glyph for one of the values, so that another face
  // can draw them; with partial, only when it lacks every one, and a code
  // whose glyph is missing maps to glyph 0 (lacksGlyphs() then says so).
  static SplashFontFile *createUnicodeMapped(SplashFTFontEngine *engine, SplashFontFileID *id,
                                             const char *fileName, const uint32_t *unicodes,
                                             int32_t len, bool partial = false);
  ~SplashFTFontFile() override;

  SplashFont *makeFont(const double *g, const double *t) override;

  SplashFTFontEngine *getEngine() const { return engine_; }
  FT_Face getFace() const { return face_; }
  const uint16_t *getCodeToGID() const { return codeToGID_; }
  int32_t getCodeToGIDLen() const { return codeToGIDLen_; }
  bool isTrueType() const { return trueType_ != 0; }
  // Some codes of a partial Unicode-mapped face have no glyph in it.
  bool lacksGlyphs() const { return lacksGlyphs_; }
  // A code the face has no glyph for (glyph 0 through the map).
  bool lacksGlyphFor(int32_t code) const {
    return lacksGlyphs_ && codeToGID_ && code >= 0 && code < codeToGIDLen_ && codeToGID_[code] == 0;
  }
  // The glyph index of a code: through the map when it covers the code.
  uint32_t glyphIndex(int32_t code) const {
    if (codeToGID_ && code >= 0 && code < codeToGIDLen_) return codeToGID_[code];
    return static_cast<uint32_t>(code);
  }

 private:
  SplashFTFontFile(SplashFTFontEngine *engine, SplashFontFileID *id, const char *fileName,
                   bool deleteFile, FT_Face face, uint16_t *codeToGID, int32_t codeToGIDLen,
                   bool trueType);
  // A face of the file with the caller's code-to-glyph map (taken over), as
  // a CID font or, with trueType, a TrueType font; null when FreeType cannot
  // open the file.
  static SplashFontFile *createMapped(SplashFTFontEngine *engine, SplashFontFileID *id,
                                      const char *fileName, bool deleteFile, uint16_t *codeToGID,
                                      int32_t codeToGIDLen, bool trueType);

  SplashFTFontEngine *engine_;
  FT_Face face_;
  uint16_t *codeToGID_;
  int32_t codeToGIDLen_;
  int32_t trueType_;
  bool lacksGlyphs_ = false;
};
