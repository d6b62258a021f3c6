/*
 * Checks how the two words of a font signature select an encoding name, how a locale name maps to
 * the first word, and how the environment sets the default, where both mappings chain: ja_JP.UTF-8
 * gives 0x20000, hence Shift-JIS.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "config/LocaleEncoding.h"
#include "platform/kernel/Locale.h"

TEST(LocaleEncoding, FontSignatureTable) {
  // A matching d1 overrides d0: 0x1 alone gives Latin1, but with d1 0x200000 it gives ISO-8859-8.
  struct Case {
    uint32_t d0, d1;
    const char *encoding;
  } cases[] = {
      {0x1, 0, "Latin1"},
      {0x2, 0, "Latin2"},
      {0x4, 0, "KOI8-R"},
      {0x8, 0, "ISO-8859-7"},
      {0x10, 0, "ISO-8859-9"},
      {0x20, 0, "Windows-1255"},
      {0x40, 0, "ISO-8859-6"},
      {0x10000, 0, "TIS-620"},
      {0x20000, 0, "Shift-JIS"},
      {0x40000, 0, "GBK"},
      {0x80000, 0, "ISO-2022-KR"},
      {0x100000, 0, "Big5"},
      {0x200000, 0, "ISO-2022-KR"},
      {0x20000 | 0x80000000, 0, "Shift-JIS"},  // masked bits
      {0x3, 0, "Latin1"},                      // two bits: no exact match
      {0x1, 0x10000 | 0x7FFF, "ISO-8859-7"},
      {0x1, 0x200000, "ISO-8859-8"},
      {0x1, 0x4000000, "Latin2"},
      {0x1, 0x30000000, "Latin1"},
  };
  for (const Case &c : cases)
    EXPECT_STREQ(textEncodingFromFontSignature(c.d0, c.d1), c.encoding) << std::hex << c.d0;
}

TEST(LocaleEncoding, LocaleNames) {
  // Territory and modifier count, not just language: zh_CN and zh_TW differ, and @latin turns
  // sr_RS from 0x4 to 0x2.
  struct Case {
    const char *locale;
    uint32_t bits;
  } cases[] = {
      {"ja_JP.UTF-8", 0x20000},
      {"pl_PL", 0x2},
      {"ru_RU.KOI8-R", 0x4},
      {"el_GR", 0x8},
      {"tr_TR.UTF-8", 0x10},
      {"he_IL", 0x20},
      {"ar_EG", 0x40},
      {"th_TH", 0x10000},
      {"zh_CN.GB18030", 0x40000},
      {"zh_TW.UTF-8", 0x100000},
      {"zh_HK", 0x100000},
      {"ko_KR.EUC-KR", 0x80000},
      {"sr_RS@latin", 0x2},
      {"sr_RS", 0x4},
      {"de_DE", 0x1},
      {"C", 0x1},
      {"POSIX", 0x1},
      {"", 0x1},
  };
  for (const Case &c : cases) EXPECT_EQ(fontSignatureOfLocaleName(c.locale), c.bits) << c.locale;
}

TEST(LocaleEncoding, FromTheEnvironment) {
  const char *saved[3];
  const char *vars[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
  // Copies are needed because setenv may invalidate getenv's pointers; afterwards saved only tells
  // whether a variable was set.
  std::string keep[3];
  for (int i = 0; i < 3; ++i) {
    saved[i] = getenv(vars[i]);
    if (saved[i]) keep[i] = saved[i];
  }
  // An empty LC_ALL is passed over, so LC_CTYPE decides ahead of LANG.
  setenv("LC_ALL", "", 1);
  setenv("LC_CTYPE", "ja_JP.UTF-8", 1);
  setenv("LANG", "ko_KR", 1);
  EXPECT_STREQ(defaultTextEncoding(), "Shift-JIS");
  setenv("LC_ALL", "ru_RU", 1);
  EXPECT_STREQ(defaultTextEncoding(), "KOI8-R");
  // EXPECT failures don't return early, so this restore still runs.
  for (int i = 0; i < 3; ++i) {
    if (saved[i])
      setenv(vars[i], keep[i].c_str(), 1);
    else
      unsetenv(vars[i]);
  }
}
