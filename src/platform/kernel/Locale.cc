/*
 * Turns the environment's locale into one code-page bit. The first variable that is set and not
 * empty decides alone, even when its language is unknown. Its name is split into language,
 * territory and modifier; Chinese and Serbian are settled from those parts first, since the table
 * knows only languages.
 */
#include "platform/kernel/Locale.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct LanguageBits {
  const char *language;
  uint32_t bits;
};

const LanguageBits kLanguages[] = {
    {"cs", 0x2},  {"hu", 0x2},  {"pl", 0x2},     {"ro", 0x2},     {"sk", 0x2},
    {"sl", 0x2},  {"hr", 0x2},  {"bs", 0x2},     {"sq", 0x2},     {"ru", 0x4},
    {"uk", 0x4},  {"be", 0x4},  {"bg", 0x4},     {"mk", 0x4},     {"sr", 0x4},
    {"el", 0x8},  {"tr", 0x10}, {"he", 0x20},    {"iw", 0x20},    {"ar", 0x40},
    {"fa", 0x40}, {"ur", 0x40}, {"th", 0x10000}, {"ja", 0x20000}, {"ko", 0x80000},
};

}  // namespace

uint32_t fontSignatureOfLocaleName(const char *locale) {
  if (!locale || !*locale) return 0x1;
  std::string name(locale);
  // language[_territory][.codeset][@modifier]
  size_t cut = name.find_first_of(".@");
  // Taken before the name is cut: "sr_RS.UTF-8@latin" gives "latin", then "sr_RS", and so 0x2
  // rather than the table's 0x4.
  std::string modifier = name.find('@') != std::string::npos ? name.substr(name.find('@') + 1) : "";
  if (cut != std::string::npos) name.resize(cut);
  std::string language = name.substr(0, name.find('_'));
  std::string territory =
      name.find('_') != std::string::npos ? name.substr(name.find('_') + 1) : "";
  if (language == "zh") {
    if (territory == "TW" || territory == "HK" || territory == "MO") return 0x100000;
    return 0x40000;
  }
  // Serbian in Latin letters uses the Central European code page.
  if (language == "sr" && modifier == "latin") return 0x2;
  for (const LanguageBits &l : kLanguages)
    if (language == l.language) return l.bits;
  return 0x1;
}

void platformGetLocaleFontSignature(uint32_t *d0, uint32_t *d1) {
  const char *locale = nullptr;
  for (const char *var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char *v = getenv(var);
    // An empty variable counts as unset, so the next one is tried.
    if (v && *v) {
      locale = v;
      break;
    }
  }
  *d0 = fontSignatureOfLocaleName(locale);
  *d1 = 0;
}
