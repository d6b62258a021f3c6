#include "raster/SplashFTFontFile.h"

#include "raster/SplashFTFont.h"
#include "raster/SplashFTFontEngine.h"
#include "util/GMem.h"

SplashFontFile *SplashFTFontFile::createType1(SplashFTFontEngine *engine, SplashFontFileID *id,
                                              const char *fileName, bool deleteFile,
                                              const char **enc) {
  FT_Face face;
  if (FT_New_Face(engine->getLibrary(), fileName, 0, &face)) return nullptr;
  // Codes reach glyphs by name; a name the face lacks gives the undefined
  // glyph 0.
  uint16_t *map = static_cast<uint16_t *>(gAllocArray(256, sizeof(uint16_t)));
  for (int i = 0; i < 256; ++i) {
    const char *name = enc ? enc[i] : nullptr;
    map[i] =
        name ? static_cast<uint16_t>(FT_Get_Name_Index(face, const_cast<FT_String *>(name))) : 0;
  }
  return new SplashFTFontFile(engine, id, fileName, deleteFile, face, map, 256, false);
}

SplashFontFile *SplashFTFontFile::createCid(SplashFTFontEngine *engine, SplashFontFileID *id,
                                            const char *fileName, bool deleteFile,
                                            uint16_t *codeToGID, int32_t codeToGIDLen) {
  FT_Face face;
  if (FT_New_Face(engine->getLibrary(), fileName, 0, &face)) return nullptr;
  return new SplashFTFontFile(engine, id, fileName, deleteFile, face, codeToGID, codeToGIDLen,
                              false);
}

SplashFontFile *SplashFTFontFile::createTrueType(SplashFTFontEngine *engine, SplashFontFileID *id,
                                                 const char *fileName, bool deleteFile,
                                                 uint16_t *codeToGID, int32_t codeToGIDLen) {
  FT_Face face;
  if (FT_New_Face(engine->getLibrary(), fileName, 0, &face)) return nullptr;
  return new SplashFTFontFile(engine, id, fileName, deleteFile, face, codeToGID, codeToGIDLen,
                              true);
}

SplashFTFontFile::SplashFTFontFile(SplashFTFontEngine *engineA, SplashFontFileID *id,
                                   const char *fileName, bool deleteFile, FT_Face faceA,
                                   uint16_t *codeToGIDA, int32_t codeToGIDLenA, bool trueTypeA)
    : SplashFontFile(id, fileName, deleteFile),
      engine(engineA),
      face(faceA),
      codeToGID(codeToGIDA),
      codeToGIDLen(codeToGIDA ? codeToGIDLenA : 0),
      trueType(trueTypeA ? 1 : 0) {}

SplashFTFontFile::~SplashFTFontFile() {
  if (face) FT_Done_Face(face);
  gFree(codeToGID);
}

SplashFont *SplashFTFontFile::makeFont(const double *g, const double *t) {
  SplashFTFont *font = new SplashFTFont(this, g, t);
  font->allocGlyphCache();
  return font;
}
