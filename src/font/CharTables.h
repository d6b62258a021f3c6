// Built-in character tables of the settings object: the glyph names of the
// MacRoman encoding and the glyph-name-to-Unicode list.
#pragma once

#include <cstdint>

struct GlyphNameToUnicodeEntry {
  uint32_t u;
  const char *name;  // null ends the list
};

// Adobe's glyph list, then the ZapfDingbats names ("a1" ...), then the TeX
// fonts' names that neither has ("arrowbothv" ...).
extern const GlyphNameToUnicodeEntry GlyphNameToUnicodeData[];

// The glyph name of each MacRoman code, null where the code has none.
extern const char *const MacRomanGlyphNames[256];
