// The default text-output encoding, chosen by the user's locale.
#pragma once

#include <cstdint>

// The encoding of the default code-page bits d0 and d1 of a locale's font
// signature; "Latin1" when no rule matches.
const char *textEncodingFromFontSignature(uint32_t d0, uint32_t d1);

// The encoding of the user's locale.
const char *defaultTextEncoding();
