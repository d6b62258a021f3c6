// The font service: the installed fonts as the system's font configuration
// (fontconfig) lists them, asked by family, style or file name.  The layer
// keeps one configuration, made on first use and destroyed at exit; every
// call takes the service's lock (calls on one configuration are not all
// safe from several threads).
#pragma once

#include <string>
#include <vector>

// An installed font as the font list gives it.
struct SystemFontEntry {
  std::string family;
  std::string file;
  bool bold = false;    // weight demibold (600) or above
  bool italic = false;  // any slant but roman
};

// Every installed font whose format is TrueType, in the font list's order.
std::vector<SystemFontEntry> platformTrueTypeFonts();

// The system's fonts folder: the first font folder the configuration names,
// else /usr/share/fonts or /usr/local/share/fonts where present; empty when
// there is none.
std::string platformSystemFontsFolder();

// The files of the installed fonts of exactly that family and style, in the
// font list's order.
std::vector<std::string> platformFontFilesOf(const char *family, const char *style);

// The path of the first of the file names (plain names such as
// "wqy-zenhei.ttc", in order of preference) among the installed fonts;
// empty when none is installed.
std::string platformFontFileNamed(const char *const *fileNames, int count);

// The file and face index of the configuration's best match for the
// families (in order of preference) at regular weight and roman slant,
// after the configuration's substitutions; false when it has none.
bool platformMatchFontFace(const char *const *families, int count, std::string *file, int *index);
