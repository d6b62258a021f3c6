// Unicode data of the text extractor: the direction class of each BMP
// character, for ordering mixed-direction text, and the simple case folding
// of the scripts that have case, for case-insensitive search.  The tables are
// generated at build time from the Unicode Character Database.
#pragma once

#include <cstdint>

// One page of 256 code points: letter 'X' means the page has a class letter
// per code point in chars; any other letter ('L', 'R', 'N') is the class of
// the whole page.
struct UnicodeClassPage {
  char letter;
  const char *chars;
};

extern const UnicodeClassPage unicodeClassTable[256];
// Per page: null when every code point of the page folds to itself, else the
// 256 folded values.
extern const uint32_t *const unicodeFoldTable[256];

inline char unicodeClassOf(uint32_t c) {
  if (c > 0xFFFF) return 'N';
  const UnicodeClassPage &page = unicodeClassTable[c >> 8];
  return page.letter == 'X' ? page.chars[c & 0xFF] : page.letter;
}

// Strong left-to-right; false above U+FFFF.
inline bool isLeftToRightChar(uint32_t c) {
  return c <= 0xFFFF && unicodeClassOf(c) == 'L';
}
// Strong right-to-left (Hebrew, Arabic); false above U+FFFF.
inline bool isRightToLeftChar(uint32_t c) {
  return c <= 0xFFFF && unicodeClassOf(c) == 'R';
}

// The simple case folding of c (upper and title case to lower case); code
// points above U+FFFF map to themselves.
inline uint32_t mapUnicodeChar(uint32_t c) {
  if (c > 0xFFFF) return c;
  const uint32_t *page = unicodeFoldTable[c >> 8];
  return page ? page[c & 0xFF] : c;
}
