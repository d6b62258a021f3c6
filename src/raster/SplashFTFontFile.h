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
  ~SplashFTFontFile() override;

  SplashFont *makeFont(const double *g, const double *t) override;

  SplashFTFontEngine *getEngine() const { return engine; }
  FT_Face getFace() const { return face; }
  const uint16_t *getCodeToGID() const { return codeToGID; }
  int32_t getCodeToGIDLen() const { return codeToGIDLen; }
  bool isTrueType() const { return trueType != 0; }
  // The glyph index of a code: through the map when it covers the code.
  uint32_t glyphIndex(int32_t code) const {
    if (codeToGID && code >= 0 && code < codeToGIDLen) return codeToGID[code];
    return static_cast<uint32_t>(code);
  }

 private:
  SplashFTFontFile(SplashFTFontEngine *engineA, SplashFontFileID *id, const char *fileName,
                   bool deleteFile, FT_Face faceA, uint16_t *codeToGIDA, int32_t codeToGIDLenA,
                   bool trueTypeA);

  SplashFTFontEngine *engine;
  FT_Face face;
  uint16_t *codeToGID;
  int32_t codeToGIDLen;
  int32_t trueType;
};
