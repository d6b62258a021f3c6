// A loaded font file of the glyph layer, shared by reference count between
// the scaled fonts made from it, and the identity by which a device finds it
// again for a later text state of the same PDF font.
#pragma once

#include <cstdint>

#include "util/RefCounted.h"

class GString;
class SplashFont;

// The identity of a loaded font file.
class SplashFontFileID {
 public:
  virtual ~SplashFontFileID() = default;
  virtual bool matches(const SplashFontFileID *other) const = 0;
};

// A new font file is held by no one: the scaled fonts made from it and the
// engine's list of recent files each take a reference, and dropping the last
// deletes it.
class SplashFontFile : public RefCounted<SplashFontFile> {
 public:
  virtual ~SplashFontFile();
  SplashFontFile(const SplashFontFile &) = delete;
  SplashFontFile &operator=(const SplashFontFile &) = delete;

  // A new scaled font at the glyph matrix g (text space scaled by the font
  // size to device pixels, y up) made for the text matrix t.
  virtual SplashFont *makeFont(const double *g, const double *t) = 0;

  SplashFontFileID *getID() const { return id_; }
  GString *getFileName() const { return fileName_; }

 protected:
  // Takes the identity; copies the name.  deleteFile: the file is removed
  // from disk when the font file is destroyed (temporary files).
  SplashFontFile(SplashFontFileID *id, const char *fileName, bool deleteFile);

  SplashFontFileID *id_;
  GString *fileName_;
  int32_t deleteFile_;
};
