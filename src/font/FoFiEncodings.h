// Built-in encodings shared by the font-file parsers.
#pragma once

// StandardEncoding as 256 glyph names, null where a code has no glyph. Type 1
// programs that say "/Encoding StandardEncoding def" and CFF fonts with
// encoding offset 0 use it.
extern const char *const FoFiStandardEncoding[256];

// The predefined expert encoding of CFF fonts (encoding offset 1).
extern const char *const FoFiExpertEncoding[256];
