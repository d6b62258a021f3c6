// A scaled font on a FreeType face: its own FreeType size object, the glyph
// matrix as a FreeType transform (the size carries the pixel size, the
// transform the rest), quarter-pixel horizontal positioning, and outlines
// in the units of the text matrix.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include "raster/SplashFont.h"
#include "raster/SplashGlyphStore.h"

class SplashFTFontFile;

class SplashFTFont : public SplashFont {
 public:
  SplashFTFont(SplashFTFontFile *fontFile, const double *g, const double *t);
  ~SplashFTFont() override;

  // The y fraction is always 0: FreeType glyphs move in quarter pixels
  // horizontally only.
  bool lookupGlyph(int32_t code, int32_t xFrac, int32_t yFrac, RenderedGlyph *glyph) override;
  // From the glyph store, else rendered by FreeType and stored; the bitmap
  // belongs to the store (freeData clear) and stays valid until the next
  // lookup on this font.
  bool renderGlyph(int32_t code, int32_t xFrac, int32_t yFrac, RenderedGlyph *glyph) override;
  SplashVectorPath *glyphOutline(int32_t code) override;

  // False when FreeType could not set up the size: such a font draws nothing.
  bool isUsable() const { return usable_; }
  double getTextScale() const { return textScale_; }

 private:
  FT_Face face() const;
  bool renderWithFreeType(int32_t code, int32_t xFrac, RenderedGlyph *glyph);

  FT_Size sizeObj_;
  FT_Matrix glyphTransform_;
  FT_Matrix textTransform_;
  double textScale_;
  bool usable_;
  SplashGlyphStore store_;
};
