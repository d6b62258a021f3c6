#include "raster/SplashFTFontEngine.h"

#include <unistd.h>

#include "util/ByteSource.h"
#include "font/FoFiTrueType.h"
#include "font/FoFiType1C.h"
#include "raster/SplashFTFontFile.h"
#include "util/GMem.h"
#include "util/GString.h"

SplashFTFontEngine *SplashFTFontEngine::create(bool aa) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return nullptr;
  return new SplashFTFontEngine(aa, lib);
}

SplashFTFontEngine::SplashFTFontEngine(bool aa, FT_Library lib)
    : aa_(aa ? 1 : 0), lib_(lib), useCIDs_(0) {
  FT_Int major = 0, minor = 0, patch = 0;
  FT_Library_Version(lib_, &major, &minor, &patch);
  useCIDs_ = cidModeForVersion(major, minor, patch) ? 1 : 0;
}

SplashFTFontEngine::~SplashFTFontEngine() {
  FT_Done_FreeType(lib_);
  for (const auto &copy : installedCopies_) unlink(copy.second.c_str());
}

bool SplashFTFontEngine::cidModeForVersion(int major, int minor, int patch) {
  return major > 2 || (major == 2 && (minor > 1 || (minor == 1 && patch > 7)));
}

SplashFontFile *SplashFTFontEngine::openType1File(SplashFontFileID *id, const char *fileName,
                                                  bool deleteFile, const char **enc) {
  return SplashFTFontFile::createType1(this, id, fileName, deleteFile, enc);
}

SplashFontFile *SplashFTFontEngine::openCffCidFile(SplashFontFileID *id, const char *fileName,
                                                   bool deleteFile) {
  uint16_t *map = nullptr;
  int len = 0;
  if (!useCIDs_) {
    if (FoFiType1C *ff = FoFiType1C::createFromFile(fileName)) {
      map = ff->cidToGlyphMap(&len);
      delete ff;
    }
  }
  SplashFontFile *ret = SplashFTFontFile::createCid(this, id, fileName, deleteFile, map, len);
  if (!ret) gFree(map);
  return ret;
}

SplashFontFile *SplashFTFontEngine::openOpenTypeCffFile(SplashFontFileID *id, const char *fileName,
                                                        bool deleteFile) {
  // FreeType takes the CIDs of a bare CID-keyed CFF font as glyph indices,
  // but not those of one inside an OpenType wrapper: that one always gets
  // its map, whatever the release.
  uint16_t *map = nullptr;
  int len = 0;
  if (FoFiTrueType *ff = FoFiTrueType::createFromFile(fileName)) {
    if (ff->isOpenTypeCFF()) map = ff->cffCidToGlyphMap(&len);
    delete ff;
  }
  SplashFontFile *ret = SplashFTFontFile::createCid(this, id, fileName, deleteFile, map, len);
  if (!ret) gFree(map);
  return ret;
}

// The output callback of the TrueType copy.
static void writeFontBytes(void *stream, const char *data, int len) {
  static_cast<ByteSource *>(stream)->write(data, static_cast<size_t>(len));
}

SplashFontFile *SplashFTFontEngine::openTrueTypeFile(SplashFontFileID *id, const char *fileName,
                                                     bool deleteFile, uint16_t *codeToGID,
                                                     int32_t codeToGIDLen) {
  // FreeType is never handed the caller's file: it opens a private copy of
  // the font that the parser has accepted, which the font file owns (or,
  // for an installed file, the engine, which hands it to every font file
  // made from that file).
  if (!deleteFile) {
    for (const auto &copy : installedCopies_) {
      if (copy.first == fileName)
        return SplashFTFontFile::createTrueType(this, id, copy.second.c_str(), false, codeToGID,
                                                codeToGIDLen);
    }
  }
  FoFiTrueType *ff = FoFiTrueType::createFromFile(fileName);
  if (!ff) return nullptr;
  GString *tmpName = nullptr;
  ByteSource tmp;
  if (!ByteSource::openTempFile(&tmpName, &tmp, "wb", nullptr)) {
    delete ff;
    return nullptr;
  }
  // The copy gets the tables FreeType needs and has common damage repaired.
  // The rewriter writes no CFF outlines: such a font, met where TrueType
  // was announced, is copied as it is.
  if (ff->isOpenTypeCFF()) {
    writeFontBytes(&tmp, reinterpret_cast<const char *>(ff->getData()), ff->getLength());
  } else {
    ff->rewriteForRasterizer(writeFontBytes, &tmp, nullptr, nullptr);
  }
  delete ff;
  tmp.close();
  bool keep = !deleteFile && installedCopies_.size() < kMaxInstalledCopies;
  std::pair<std::string, std::string> copy;
  if (keep) {
    copy = {fileName, tmpName->getCString()};
    installedCopies_.reserve(installedCopies_.size() + 1);
  }
  SplashFontFile *ret = SplashFTFontFile::createTrueType(this, id, tmpName->getCString(), !keep,
                                                         codeToGID, codeToGIDLen);
  if (ret && keep) installedCopies_.push_back(std::move(copy));
  if (ret) {
    if (deleteFile) unlink(fileName);
  } else {
    unlink(tmpName->getCString());
  }
  delete tmpName;
  return ret;
}
