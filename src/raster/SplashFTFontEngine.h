// The FreeType half of the glyph layer: one FreeType library per font
// engine, and the loaders that open each kind of font file as a face.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

class SplashFontFile;
class SplashFontFileID;

class SplashFTFontEngine {
 public:
  // Null when FreeType does not start.
  static SplashFTFontEngine *create(bool aa);
  SplashFTFontEngine(bool aa, FT_Library lib);
  ~SplashFTFontEngine();
  SplashFTFontEngine(const SplashFTFontEngine &) = delete;
  SplashFTFontEngine &operator=(const SplashFTFontEngine &) = delete;

  // Releases after 2.1.7 take the CIDs of CID-keyed CFF fonts as glyph
  // indices themselves.
  static bool cidModeForVersion(int major, int minor, int patch);

  // Each returns a new font file, or null; the identity passes to the font
  // file on success and stays the caller's on failure.
  SplashFontFile *openType1File(SplashFontFileID *id, const char *fileName, bool deleteFile,
                                const char **enc);
  SplashFontFile *openCffCidFile(SplashFontFileID *id, const char *fileName, bool deleteFile);
  SplashFontFile *openOpenTypeCffFile(SplashFontFileID *id, const char *fileName, bool deleteFile);
  // The map passes to the font file on success; the caller frees it on
  // failure.
  SplashFontFile *openTrueTypeFile(SplashFontFileID *id, const char *fileName, bool deleteFile,
                                   uint16_t *codeToGID, int32_t codeToGIDLen);

  bool isAntialiased() const { return aa_ != 0; }
  bool getCIDMode() const { return useCIDs_ != 0; }
  void setCIDMode(bool on) { useCIDs_ = on ? 1 : 0; }
  FT_Library getLibrary() const { return lib_; }

 private:
  // Installed TrueType files (those the caller keeps) already copied for
  // FreeType: source path and copy, removed with the engine.  One installed
  // file often serves many fonts of a document.
  static constexpr size_t kMaxInstalledCopies = 16;
  std::vector<std::pair<std::string, std::string>> installedCopies_;

  int32_t aa_;
  FT_Library lib_;
  int32_t useCIDs_;
};
