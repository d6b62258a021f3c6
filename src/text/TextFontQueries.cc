/*
 * Answers the text extractor's questions about a font: a printable name, its flags and the metrics
 * that scale its size. Each query accepts a null font and returns a default for it.
 * TextPage::updateFont multiplies the Type 3 factor into the font size, so it also shifts the
 * word-break limits, which are fractions of that size.
 */
#include "text/TextFontQueries.h"

#include <cmath>
#include <cstring>

#include "util/GString.h"

#include "font/Gfx8BitFont.h"
#include "font/GfxFont.h"

GString *textFontName(GfxFont *font) {
  if (!font) return new GString("T-0-0");
  if (font->getName()) return font->getName()->copy();
  PdfRef id = font->getID();
  return GString::format("T-{0:d}-{1:d}", id.num, id.gen);
}

int textFontFlags(GfxFont *font) {
  return font ? font->getFlags() : 0;
}

// A Type 3 font's glyph space has no fixed scale: the apparent size follows
// from a typical glyph's width, "m" being 0.6 em wide and a letter or any
// other glyph 0.5 em.
static double type3SizeFactor(Gfx8BitFont *font) {
  char **names = font->getEncoding();
  int mCode = -1, letterCode = -1, anyCode = -1;
  for (int code = 0; code < 256; ++code) {
    // Without any names all three codes stay at -1 and the factor stays 1.
    const char *name = names ? names[code] : nullptr;
    if (!name) continue;
    if (!std::strcmp(name, "m")) mCode = code;
    if (letterCode < 0 && name[0] && !name[1] &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
      letterCode = code;
    if (anyCode < 0 && font->getWidth(code) > 0) anyCode = code;
  }
  double factor = 1;
  double w;
  // A zero-width "m" falls through to the letter, then to any glyph with a width. An "m" of width
  // 0.3 gives 0.3 / 0.6 = 0.5.
  if (mCode >= 0 && (w = font->getWidth(mCode)) > 0) {
    factor = w / 0.6;
  } else if (letterCode >= 0 && (w = font->getWidth(letterCode)) > 0) {
    factor = w / 0.5;
  } else if (anyCode >= 0 && (w = font->getWidth(anyCode)) > 0) {
    factor = w / 0.5;
  }
  const double *m = font->getFontMatrix();
  // Corrects for unequal axis scales: 0.01 across and -0.02 up double the factor.
  if (m[0] != 0) factor *= std::fabs(m[3] / m[0]);
  return factor;
}

TextFontMetrics textFontMetrics(GfxFont *font) {
  TextFontMetrics metrics;
  if (!font) return metrics;
  metrics.ascent = font->getAscent();
  metrics.descent = font->getDescent();
  const double *m = font->getFontMatrix();
  for (int i = 0; i < 6; ++i) metrics.fontMatrix[i] = m[i];
  metrics.vertical = font->getWMode() == 1;
  if (font->getType() == fontType3) {
    metrics.type3 = true;
    if (Gfx8BitFont *font8 = font->as8BitFont()) metrics.type3SizeFactor = type3SizeFactor(font8);
  }
  return metrics;
}
