// The few font queries of the text extractor, kept in one place: the name,
// flags and metrics of a GfxFont as the word builder uses them.
#pragma once

#include "text/TextPage.h"

// A new string: the font's name, or "T-num-gen" from its reference when it
// has none.
GString *textFontName(GfxFont *font);
int textFontFlags(GfxFont *font);
TextFontMetrics textFontMetrics(GfxFont *font);
