/*
 * Opens font files as FreeType faces and pairs each face with a table that turns character codes
 * or CIDs into glyph indices. The factories either build that table from glyph names or Unicode
 * values, or take over the caller's. Face and table sit in holders until the font file exists, so
 * an early return or a throw frees what is held. The finished object owns both, and the scaled
 * fonts it makes share its one face.
 */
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
  // Released only once the constructor has returned: earlier, a throw would leak both; without it,
  // both would be freed twice.
  heldFace.release();
  map.release();
  return file;
}

SplashFontFile *SplashFTFontFile::createMapped(SplashFTFontEngine *engine, SplashFontFileID *id,
                                               const char *fileName, bool deleteFile,
                                               uint16_t *codeToGID, int32_t codeToGIDLen,
                                               bool trueType) {
  FT_Face face;
  if (FT_New_Face(engine->getLibrary(), fileName, 0, &face)) return nullptr;
  FaceHolder heldFace(face);
  // Held only after the face has opened, so on null the map is still the caller's, while a throw
  // from here on frees it.
  MapHolder map(codeToGID);
  SplashFontFile *file = new SplashFTFontFile(engine, id, fileName, deleteFile, face, codeToGID,
                                              codeToGIDLen, trueType);
  heldFace.release();
  map.release();
  return file;
}

SplashFontFile *SplashFTFontFile::createCid(SplashFTFontEngine *engine, SplashFontFileID *id,
                                            const char *fileName, bool deleteFile,
                                            uint16_t *codeToGID, int32_t codeToGIDLen) {
  return createMapped(engine, id, fileName, deleteFile, codeToGID, codeToGIDLen, false);
}

// The true flag makes SplashFTFont refuse a code that lands on glyph 0 instead of drawing that
// glyph.
SplashFontFile *SplashFTFontFile::createTrueType(SplashFTFontEngine *engine, SplashFontFileID *id,
                                                 const char *fileName, bool deleteFile,
                                                 uint16_t *codeToGID, int32_t codeToGIDLen) {
  return createMapped(engine, id, fileName, deleteFile, codeToGID, codeToGIDLen, true);
}

// For A, space and alpha on a face without alpha, drawn and lacking both end at 1: with partial
// the map is A's glyph, the space glyph and 0; otherwise the result is null.
SplashFontFile *SplashFTFontFile::createUnicodeMapped(SplashFTFontEngine *engine,
                                                      SplashFontFileID *id, const char *fileName,
                                                      const uint32_t *unicodes, int32_t len,
                                                      bool partial) {
  if (!unicodes || len < 1) return nullptr;
  FT_Face face;
  if (FT_New_Face(engine->getLibrary(), fileName, 0, &face)) return nullptr;
  FaceHolder heldFace(face);
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE)) return nullptr;
  MapHolder map(static_cast<uint16_t *>(gAllocArray(len, sizeof(uint16_t))));
  int32_t drawn = 0, lacking = 0;
  for (int32_t c = 0; c < len; ++c) {
    uint32_t u = unicodes[c];
    FT_UInt gid = 0;
    // Spaces and controls draw nothing, so a face lacking them lacks nothing.
    if (u > 0x20 && u != 0xA0 && u != 0xFEFF && !(u >= 0x7F && u < 0xA0)) {
      gid = FT_Get_Char_Index(face, u);
      // Map entries are 16 bits wide, so a larger index counts as a missing glyph rather than
      // being cut to a wrong one.
      if (gid == 0 || gid > 0xffff) {
        if (!partial) return nullptr;
        gid = 0;
        ++lacking;
      } else {
        ++drawn;
      }
    } else if (u == 0x20 || u == 0xA0) {
      // A no-break space takes the glyph of the plain space; neither touches the two counters.
      gid = FT_Get_Char_Index(face, 0x20);
    }
    map.get()[c] = static_cast<uint16_t>(gid);
  }
  // A list of nothing but spaces and controls leaves both counters at 0 and is accepted.
  if (partial && drawn == 0 && lacking > 0) return nullptr;
  SplashFTFontFile *file =
      new SplashFTFontFile(engine, id, fileName, false, face, map.get(), len, false);
  file->lacksGlyphs_ = lacking > 0;
  heldFace.release();
  map.release();
  return file;
}

// Without a map the length is forced to 0, and glyphIndex then returns the code itself: CID 57
// draws glyph 57.
SplashFTFontFile::SplashFTFontFile(SplashFTFontEngine *engine, SplashFontFileID *id,
                                   const char *fileName, bool deleteFile, FT_Face face,
                                   uint16_t *codeToGID, int32_t codeToGIDLen, bool trueType)
    : SplashFontFile(id, fileName, deleteFile),
      engine_(engine),
      face_(face),
      codeToGID_(codeToGID),
      codeToGIDLen_(codeToGID ? codeToGIDLen : 0),
      trueType_(trueType ? 1 : 0) {}

// Must run before the engine is destroyed, since FT_Done_FreeType closes the faces still open in
// its library.
SplashFTFontFile::~SplashFTFontFile() {
  if (face_) FT_Done_Face(face_);
  gFree(codeToGID_);
}

// The holder frees the font if allocating its cache throws. A font whose size setup failed is
// still returned, with isUsable() false.
SplashFont *SplashFTFontFile::makeFont(const double *g, const double *t) {
  auto font = std::make_unique<SplashFTFont>(this, g, t);
  font->allocGlyphCache();
  return font.release();
}
