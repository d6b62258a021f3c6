#include "raster/SplashFontFile.h"

#include <unistd.h>

#include "util/GString.h"

SplashFontFile::SplashFontFile(SplashFontFileID *idA, const char *fileNameA, bool deleteFileA)
    : id(idA), fileName(new GString(fileNameA)), deleteFile(deleteFileA ? 1 : 0), refCnt(0) {}

SplashFontFile::~SplashFontFile() {
  if (deleteFile) unlink(fileName->getCString());
  delete fileName;
  delete id;
}

void SplashFontFile::decRefCnt() {
  if (--refCnt == 0) delete this;
}
