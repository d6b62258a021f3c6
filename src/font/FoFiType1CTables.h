// Predefined data of the Compact Font Format: the standard strings (SIDs 0
// to 390) and the three predefined charsets, given as SIDs by glyph index.
#pragma once

constexpr int fofiCffNumStandardStrings = 391;
extern const char *const FoFiCffStandardStrings[391];

constexpr int fofiCffISOAdobeCharsetSize = 229;
constexpr int fofiCffExpertCharsetSize = 166;
constexpr int fofiCffExpertSubsetCharsetSize = 87;
extern const unsigned short FoFiCffISOAdobeCharset[229];
extern const unsigned short FoFiCffExpertCharset[166];
extern const unsigned short FoFiCffExpertSubsetCharset[87];
