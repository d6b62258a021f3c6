#include "raster/SplashFTFontFile.h"

#include <memory>

#include "raster/SplashFTFont.h"
#include "raster/SplashFTFontEngine.h"
#include "util/DestroyWith.h"
#include "util/GMem.h"

namespace {

// A face and a code map held until the font file that takes them over is
// made: a failed allocation on the way frees them.
using FaceHolder = std::unique_ptr<FT_FaceRec, DestroyWith<FT_Done_Face>>;
using MapHolder = std::unique_ptr<uint16_t, DestroyWith<gFree>>;

}  // namespace

SplashFontFile *SplashFTFontFile::createType1(SplashFTFontEngine *engine, SplashFontFileID *id,
                                              const char *fileName, bool deleteFile,
                                              const char **enc) {
  FT_Face face;
  if (FT_New_Face(engine->getLibrary(), fileName, 0, &face)) return nullptr;
  FaceHolder heldFace(face);
  // Codes reach glyphs by name; a name the face lacks gives the undefined
  // glyph 0.
  MapHolder map(static_cast<uint16_t *>(gAllocArray(256, sizeof(uint16_t))));
  for (int i = 0; i < 256; ++i) {
    const char *name = enc ? enc[i] : nullptr;
    map.get()[i] =
        name ? static_cast<uint16_t>(FT_Get_Name_Index(face, const_cast<FT_String *>(name))) : 0;
  }
  SplashFontFile *file =
      new SplashFTFontFile(engine, id, fileName, deleteFile, face, map.get(), 256, false);
  heldFace.release();
  map.release();
  return file;
}

SplashFontFile *SplashFTFontFile::createCid(SplashFTFontEngine *engine, SplashFontFileID *id,
                                            const char *fileName, bool deleteFile,
                                            uint16_t *codeToGID, int32_t codeToGIDLen) {
  FT_Face face;
  if (FT_New_Face(engine->getLibrary(), fileName, 0, &face)) return nullptr;
  FaceHolder heldFace(face);
  MapHolder map(codeToGID);
  SplashFontFile *file =
      new SplashFTFontFile(engine, id, fileName, deleteFile, face, codeToGID, codeToGIDLen, false);
  heldFace.release();
  map.release();
  return file;
}

SplashFontFile *SplashFTFontFile::createTrueType(SplashFTFontEngine *engine, SplashFontFileID *id,
                                                 const char *fileName, bool deleteFile,
                                                 uint16_t *codeToGID, int32_t codeToGIDLen) {
  FT_Face face;
  if (FT_New_Face(engine->getLibrary(), fileName, 0, &face)) return nullptr;
  FaceHolder heldFace(face);
  MapHolder map(codeToGID);
  SplashFontFile *file =
      new SplashFTFontFile(engine, id, fileName, deleteFile, face, codeToGID, codeToGIDLen, true);
  heldFace.release();
  map.release();
  return file;
}

SplashFTFontFile::SplashFTFontFile(SplashFTFontEngine *engine, SplashFontFileID *id,
                                   const char *fileName, bool deleteFile, FT_Face face,
                                   uint16_t *codeToGID, int32_t codeToGIDLen, bool trueType)
    : SplashFontFile(id, fileName, deleteFile),
      engine_(engine),
      face_(face),
      codeToGID_(codeToGID),
      codeToGIDLen_(codeToGID ? codeToGIDLen : 0),
      trueType_(trueType ? 1 : 0) {}

SplashFTFontFile::~SplashFTFontFile() {
  if (face_) FT_Done_Face(face_);
  gFree(codeToGID_);
}

SplashFont *SplashFTFontFile::makeFont(const double *g, const double *t) {
  auto font = std::make_unique<SplashFTFont>(this, g, t);
  font->allocGlyphCache();
  return font.release();
}
