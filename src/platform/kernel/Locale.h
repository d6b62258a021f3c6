// The user's locale as the library asks Windows for it: the default ANSI
// code-page bits of the locale's font signature (LOCALE_FONTSIGNATURE),
// derived here from the language of LC_ALL, LC_CTYPE or LANG.
#pragma once

#include <cstdint>

// The code-page bit of a locale name such as "ja_JP.UTF-8", "pl_PL" or
// "zh_TW": 0x2 Central European, 0x4 Cyrillic, 0x8 Greek, 0x10 Turkish,
// 0x20 Hebrew, 0x40 Arabic, 0x10000 Thai, 0x20000 Japanese, 0x40000
// Simplified Chinese, 0x80000 Korean, 0x100000 Traditional Chinese, else
// 0x1 (Latin 1).
uint32_t fontSignatureOfLocaleName(const char *locale);

// The two words of the user's default code-page bits: the first from the
// locale of the environment, the second 0.
void platformGetLocaleFontSignature(uint32_t *d0, uint32_t *d1);
