/*
 * Keeps a font file's identity and name for its lifetime.
 */
#include "raster/SplashFontFile.h"

#include <unistd.h>

#include "util/GString.h"

SplashFontFile::SplashFontFile(SplashFontFileID *id, const char *fileName, bool deleteFile)
    : RefCounted(0), id_(id), fileName_(new GString(fileName)), deleteFile_(deleteFile ? 1 : 0) {}

SplashFontFile::~SplashFontFile() {
  // The name must outlive this call, so it is deleted afterwards.
  if (deleteFile_) unlink(fileName_->getCString());
  delete fileName_;
  delete id_;
}
