/*
 * Turns the code-page bits of a font signature into an encoding name by trying the d0 rules, then
 * the d1 rules, then a fixed fallback.
 */
#include "config/LocaleEncoding.h"

#include "platform/kernel/Locale.h"

namespace {

struct SignatureRule {
  uint32_t value;
  const char *encoding;
};

// Tested on d0 & 0x3F01FF, in order; the first exact match wins.
const SignatureRule kAnsiRules[] = {
    {0x2, "Latin2"},          {0x4, "KOI8-R"},        {0x8, "ISO-8859-7"},
    {0x10, "ISO-8859-9"},     {0x20, "Windows-1255"}, {0x40, "ISO-8859-6"},
    {0x10000, "TIS-620"},     {0x20000, "Shift-JIS"}, {0x40000, "GBK"},
    {0x80000, "ISO-2022-KR"}, {0x100000, "Big5"},     {0x200000, "ISO-2022-KR"},
};

// Tested on d1 with its low 15 bits cleared.
const SignatureRule kOemRules[] = {
    {0x10000, "ISO-8859-7"},  {0x20000, "KOI8-R"},        {0x80000, "ISO-8859-6"},
    {0x200000, "ISO-8859-8"}, {0x1000000, "ISO-8859-9"},  {0x2000000, "KOI8-R"},
    {0x4000000, "Latin2"},    {0x10000000, "ISO-8859-7"}, {0x20000000, "ISO-8859-6"},
};

}  // namespace

const char *textEncodingFromFontSignature(uint32_t d0, uint32_t d1) {
  // The whole masked word must equal a rule, so two set bits match none: 0x20000 gives Shift-JIS,
  // while 0x20002 falls through to the d1 rules.
  uint32_t ansi = d0 & 0x3F01FF;
  for (const SignatureRule &r : kAnsiRules)
    if (ansi == r.value) return r.encoding;
  uint32_t oem = d1 & ~0x7FFFu;
  for (const SignatureRule &r : kOemRules)
    if (oem == r.value) return r.encoding;
  // Bit 0 of d0 passes the mask but has no rule, so d0 = 1 with d1 = 0 ends here.
  return "Latin1";
}

const char *defaultTextEncoding() {
  uint32_t d0, d1;
  platformGetLocaleFontSignature(&d0, &d1);
  return textEncodingFromFontSignature(d0, d1);
}
