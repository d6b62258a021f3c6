// The font engine of one page device: loads font files through FreeType and
// keeps the 16 most recently used scaled fonts, slot 0 the newest.  A font
// file stays findable while one of its scaled fonts is in the cache, and
// while it is one of the 32 font files most recently given a scaled font:
// a document that cycles through more fonts and sizes than the cache holds
// makes new scaled fonts from a loaded file instead of loading it again.
#pragma once

#include <cstdint>

#include "util/SharedRef.h"

class SplashFTFontEngine;
class SplashFont;
class SplashFontFile;
class SplashFontFileID;

class SplashFontEngine {
 public:
  static constexpr int fontCacheSize = 16;
  static constexpr int fileCacheSize = 32;

  SplashFontEngine(bool enableFreeType, bool aa);
  ~SplashFontEngine();
  SplashFontEngine(const SplashFontEngine &) = delete;
  SplashFontEngine &operator=(const SplashFontEngine &) = delete;

  // The font file of the first cached scaled font whose file's identity
  // matches, else of a recently used font file that matches, or null; the
  // cache order stays.
  SplashFontFile *findFontFile(const SplashFontFileID *id);

  // Each returns a new font file, or null (at once without FreeType).  The
  // identity passes to the font file on success and stays the caller's on
  // failure.
  SplashFontFile *loadType1File(SplashFontFileID *id, const char *fileName, bool deleteFile,
                                const char **enc);
  SplashFontFile *loadCffCidFile(SplashFontFileID *id, const char *fileName, bool deleteFile);
  SplashFontFile *loadOpenTypeCffFile(SplashFontFileID *id, const char *fileName, bool deleteFile);
  // The map (a gAlloc block) passes to the font file on success and is freed
  // here on failure.
  SplashFontFile *loadTrueTypeFile(SplashFontFileID *id, const char *fileName, bool deleteFile,
                                   uint16_t *codeToGID, int32_t codeToGIDLen);
  // An installed face whose codes reach glyphs through its Unicode charmap
  // (code c is unicodes[c]); null when the face cannot draw every value
  // (with partial: no value at all).
  SplashFontFile *loadUnicodeMappedFile(SplashFontFileID *id, const char *fileName,
                                        const uint32_t *unicodes, int32_t len,
                                        bool partial = false);

  // The scaled font of the font file for the text matrix t[0..3] (font
  // size, horizontal scaling and text matrix) under the device matrix
  // m[0..5].
  SplashFont *getScaledFont(SplashFontFile *fontFile, const double *t, const double *m);

  SplashFTFontEngine *getFTEngine() const { return ftEngine_; }
  SplashFont *getCachedFont(int i) const { return fontCache_[i]; }

 private:
  // Moves the font file to the front of recentFiles.
  void keepFontFile(SplashFontFile *fontFile);

  SplashFont *fontCache_[fontCacheSize];
  // Each holds a reference on its font file; slot 0 the newest.
  SharedRef<SplashFontFile> recentFiles_[fileCacheSize];
  SplashFTFontEngine *ftEngine_;
};
