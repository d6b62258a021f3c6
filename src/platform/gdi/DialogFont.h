// The dialog font: the one face the window layer draws control texts with,
// an installed sans-serif face that the font service finds, at 8 points on the
// 96 dpi screen.  Glyphs are rendered once with FreeType and kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/WinGdi.h"

struct DialogFontMetrics {
  int ascent = 11;  // baseline below the line's top
  int height = 13;  // one line
};

// The font's line metrics (fixed fallbacks when no face could be loaded).
DialogFontMetrics dialogFontMetrics();

// A control text as code points: UTF-8 where the bytes form it, otherwise
// each byte as the first 256 code points.
std::u32string dialogTextFromBytes(const char *bytes, size_t length);
std::u32string dialogTextFromUnits(const std::u16string &units);

// The advance of each character in pixels.
std::vector<int> dialogTextAdvances(const std::u32string &text);
int dialogTextWidth(const std::u32string &text);

// Draws the text with its baseline at y, starting at x (logical
// coordinates), in the colour, through the DC's clip.
void dialogDrawText(HDC dc, int x, int baseline, const std::u32string &text, COLORREF colour);
