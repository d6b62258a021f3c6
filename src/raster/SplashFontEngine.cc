#include "raster/SplashFontEngine.h"

#include <algorithm>
#include <cmath>

#include "raster/SplashFTFontEngine.h"
#include "raster/SplashFTFontFile.h"
#include "raster/SplashFont.h"
#include "raster/SplashFontFile.h"
#include "util/GMem.h"
#include "util/SharedRef.h"

SplashFontEngine::SplashFontEngine(bool enableFreeType, bool aa)
    : fontCache_{}, ftEngine_(nullptr) {
  if (enableFreeType) ftEngine_ = SplashFTFontEngine::create(aa);
}

SplashFontEngine::~SplashFontEngine() {
  // The scaled fonts release their font files and faces before the library
  // ends.
  for (int i = 0; i < fontCacheSize; ++i) delete fontCache_[i];
  for (SharedRef<SplashFontFile> &file : recentFiles_) file.reset();
  delete ftEngine_;
}

SplashFontFile *SplashFontEngine::findFontFile(const SplashFontFileID *id) {
  for (int i = 0; i < fontCacheSize; ++i) {
    if (fontCache_[i]) {
      SplashFontFile *ff = fontCache_[i]->getFontFile();
      if (ff && ff->getID()->matches(id)) return ff;
    }
  }
  for (int i = 0; i < fileCacheSize; ++i)
    if (recentFiles_[i] && recentFiles_[i]->getID()->matches(id)) return recentFiles_[i].get();
  return nullptr;
}

void SplashFontEngine::keepFontFile(SplashFontFile *fontFile) {
  if (recentFiles_[0].get() == fontFile) return;
  int i = 1;
  while (i < fileCacheSize && recentFiles_[i].get() != fontFile) ++i;
  if (i == fileCacheSize) {
    // A file not listed takes the oldest one's place.
    i = fileCacheSize - 1;
    recentFiles_[i] = SharedRef<SplashFontFile>::share(fontFile);
  }
  std::rotate(recentFiles_, recentFiles_ + i, recentFiles_ + i + 1);
}

SplashFontFile *SplashFontEngine::loadType1File(SplashFontFileID *id, const char *fileName,
                                                bool deleteFile, const char **enc) {
  if (!ftEngine_) return nullptr;
  return ftEngine_->openType1File(id, fileName, deleteFile, enc);
}

SplashFontFile *SplashFontEngine::loadCffCidFile(SplashFontFileID *id, const char *fileName,
                                                 bool deleteFile) {
  if (!ftEngine_) return nullptr;
  return ftEngine_->openCffCidFile(id, fileName, deleteFile);
}

SplashFontFile *SplashFontEngine::loadOpenTypeCffFile(SplashFontFileID *id, const char *fileName,
                                                      bool deleteFile) {
  if (!ftEngine_) return nullptr;
  return ftEngine_->openOpenTypeCffFile(id, fileName, deleteFile);
}

SplashFontFile *SplashFontEngine::loadUnicodeMappedFile(SplashFontFileID *id, const char *fileName,
                                                        const uint32_t *unicodes, int32_t len,
                                                        bool partial) {
  if (!ftEngine_) return nullptr;
  return SplashFTFontFile::createUnicodeMapped(ftEngine_, id, fileName, unicodes, len, partial);
}

SplashFontFile *SplashFontEngine::loadTrueTypeFile(SplashFontFileID *id, const char *fileName,
                                                   bool deleteFile, uint16_t *codeToGID,
                                                   int32_t codeToGIDLen) {
  SplashFontFile *ret = nullptr;
  if (ftEngine_)
    ret = ftEngine_->openTrueTypeFile(id, fileName, deleteFile, codeToGID, codeToGIDLen);
  if (!ret) gFree(codeToGID);
  return ret;
}

SplashFont *SplashFontEngine::getScaledFont(SplashFontFile *fontFile, const double *t,
                                            const double *m) {
  // Text space to device pixels with the y axis turned upwards, as FreeType
  // expects.
  double g[4];
  g[0] = t[0] * m[0] + t[1] * m[2];
  g[1] = -(t[0] * m[1] + t[1] * m[3]);
  g[2] = t[2] * m[0] + t[3] * m[2];
  g[3] = -(t[2] * m[1] + t[3] * m[3]);
  if (!(std::fabs(g[0] * g[3] - g[1] * g[2]) >= 0.01)) {
    g[0] = 0.01;
    g[1] = 0;
    g[2] = 0;
    g[3] = 0.01;
  }

  keepFontFile(fontFile);
  if (fontCache_[0] && fontCache_[0]->matches(fontFile, g, t)) return fontCache_[0];
  for (int i = 1; i < fontCacheSize; ++i) {
    if (fontCache_[i] && fontCache_[i]->matches(fontFile, g, t)) {
      SplashFont *font = fontCache_[i];
      for (int j = i; j > 0; --j) fontCache_[j] = fontCache_[j - 1];
      fontCache_[0] = font;
      return font;
    }
  }
  // The new font takes its reference on the file before the evicted one
  // drops its own, so a file whose only user is evicted stays alive.
  // A hold of this call's own: a new file that no scaled font uses yet is
  // deleted if making the font fails.
  SharedRef<SplashFontFile> hold = SharedRef<SplashFontFile>::share(fontFile);
  SplashFont *font = fontFile->makeFont(g, t);
  delete fontCache_[fontCacheSize - 1];
  for (int j = fontCacheSize - 1; j > 0; --j) fontCache_[j] = fontCache_[j - 1];
  fontCache_[0] = font;
  return font;
}
