// Build-time tool: writes the built-in data of the 14 standard fonts.
//
//   tavi-mkfonttables OUT.cc AFMDIR
//
// AFMDIR holds the Core 14 AFM files (Courier.afm, ...).  OUT.cc gets, for
// each standard font, its metrics (ascent, descent, bounding box) and its
// glyph widths in the order of the AFM's character metrics, and the three
// built-in encodings that the AFMs carry: StandardEncoding (the codes of
// Times-Roman), the Symbol font's and the ZapfDingbats font's.  Those two
// encodings leave out the codes whose glyphs PDF does not encode (0xA0 and
// 0xF0 of Symbol, 0x80 to 0x8D of ZapfDingbats); their widths stay.  The
// Helvetica-Bold widths get one more glyph, "dbldaggerumlaut", with the
// width of "daggerdbl".
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Glyph {
  int code;
  int width;
  std::string name;
};

struct Afm {
  Afm(const char *fileA, const char *identA, const char *encodingA)
      : file(fileA), ident(identA), encoding(encodingA) {}
  std::string file;   // without ".afm"
  std::string ident;  // C identifier part
  const char *encoding;
  int ascent = 0, descent = 0;
  int bbox[4] = {0, 0, 0, 0};
  bool haveAscent = false, haveDescent = false;
  std::vector<Glyph> glyphs;
};

[[noreturn]] void fail(const std::string &msg) {
  fprintf(stderr, "tavi-mkfonttables: %s\n", msg.c_str());
  exit(1);
}

void readAfm(const std::string &dir, Afm &afm) {
  std::string path = dir + "/" + afm.file + ".afm";
  std::ifstream in(path);
  if (!in) fail("cannot open " + path);
  std::string line;
  bool inMetrics = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream ls(line);
    std::string key;
    ls >> key;
    if (key == "FontBBox") {
      ls >> afm.bbox[0] >> afm.bbox[1] >> afm.bbox[2] >> afm.bbox[3];
    } else if (key == "Ascender") {
      ls >> afm.ascent;
      afm.haveAscent = true;
    } else if (key == "Descender") {
      ls >> afm.descent;
      afm.haveDescent = true;
    } else if (key == "StartCharMetrics") {
      inMetrics = true;
    } else if (key == "EndCharMetrics") {
      inMetrics = false;
    } else if (inMetrics && key == "C") {
      // C 32 ; WX 278 ; N space ; B 0 0 0 0 ;
      Glyph g{-1, -1, ""};
      ls >> g.code;
      std::string field;
      while (ls >> field) {
        if (field == "WX")
          ls >> g.width;
        else if (field == "N")
          ls >> g.name;
      }
      if (g.width < 0 || g.name.empty()) fail("bad metrics line in " + path + ": " + line);
      afm.glyphs.push_back(g);
    }
  }
  // Fonts without Ascender and Descender lines use their bounding box.
  if (!afm.haveAscent) afm.ascent = afm.bbox[3];
  if (!afm.haveDescent) afm.descent = afm.bbox[1];
}

void writeEncoding(FILE *out, const char *name, const std::vector<std::string> &enc) {
  fprintf(out, "const char *const %s[256] = {\n", name);
  for (int c = 0; c < 256; ++c) {
    if (enc[c].empty())
      fprintf(out, "    nullptr,  // 0x%02x\n", c);
    else
      fprintf(out, "    \"%s\",  // 0x%02x\n", enc[c].c_str(), c);
  }
  fprintf(out, "};\n\n");
}

std::vector<std::string> encodingOf(const Afm &afm, bool (*dropped)(int)) {
  std::vector<std::string> enc(256);
  for (const Glyph &g : afm.glyphs)
    if (g.code >= 0 && g.code < 256 && !dropped(g.code)) enc[g.code] = g.name;
  return enc;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) fail("usage: tavi-mkfonttables OUT.cc AFMDIR");
  // The order of the standard-font table.
  std::vector<Afm> fonts = {
      {"Courier", "courier", "builtinStandardEncoding"},
      {"Courier-Bold", "courierBold", "builtinStandardEncoding"},
      {"Courier-BoldOblique", "courierBoldOblique", "builtinStandardEncoding"},
      {"Courier-Oblique", "courierOblique", "builtinStandardEncoding"},
      {"Helvetica", "helvetica", "builtinStandardEncoding"},
      {"Helvetica-Bold", "helveticaBold", "builtinStandardEncoding"},
      {"Helvetica-BoldOblique", "helveticaBoldOblique", "builtinStandardEncoding"},
      {"Helvetica-Oblique", "helveticaOblique", "builtinStandardEncoding"},
      {"Symbol", "symbol", "builtinSymbolEncoding"},
      {"Times-Bold", "timesBold", "builtinStandardEncoding"},
      {"Times-BoldItalic", "timesBoldItalic", "builtinStandardEncoding"},
      {"Times-Italic", "timesItalic", "builtinStandardEncoding"},
      {"Times-Roman", "timesRoman", "builtinStandardEncoding"},
      {"ZapfDingbats", "zapfDingbats", "builtinZapfDingbatsEncoding"},
  };
  for (Afm &afm : fonts) readAfm(argv[2], afm);

  Afm &helvBold = fonts[5];
  int daggerdbl = -1;
  for (const Glyph &g : helvBold.glyphs)
    if (g.name == "daggerdbl") daggerdbl = g.width;
  if (daggerdbl < 0) fail("Helvetica-Bold has no daggerdbl");
  helvBold.glyphs.push_back({-1, daggerdbl, "dbldaggerumlaut"});

  FILE *out = fopen(argv[1], "w");
  if (!out) fail(std::string("cannot write ") + argv[1]);
  fprintf(out,
          "// Generated by tools/fonttables/mkfonttables.cc from resources/afm: do not edit.\n");
  fprintf(out, "#include \"font/BuiltinFontTables.h\"\n\n");

  writeEncoding(out, "builtinStandardEncoding", encodingOf(fonts[12], [](int) { return false; }));
  writeEncoding(out, "builtinSymbolEncoding",
                encodingOf(fonts[8], [](int c) { return c == 0xa0 || c == 0xf0; }));
  writeEncoding(out, "builtinZapfDingbatsEncoding",
                encodingOf(fonts[13], [](int c) { return c >= 0x80 && c <= 0x8d; }));

  for (const Afm &afm : fonts) {
    fprintf(out, "static BuiltinWidthData %sWidths[%zu] = {\n", afm.ident.c_str(),
            afm.glyphs.size());
    for (const Glyph &g : afm.glyphs)
      fprintf(out, "    {\"%s\", %d, nullptr},\n", g.name.c_str(), g.width);
    fprintf(out, "};\n\n");
  }

  fprintf(out, "BuiltinFont BuiltinFontTable[builtinFontCount] = {\n");
  for (const Afm &afm : fonts)
    fprintf(out, "    {\"%s\", %s, %d, %d, {%d, %d, %d, %d}, nullptr, %sWidths, %zu},\n",
            afm.file.c_str(), afm.encoding, afm.ascent, afm.descent, afm.bbox[0], afm.bbox[1],
            afm.bbox[2], afm.bbox[3], afm.ident.c_str(), afm.glyphs.size());
  fprintf(out, "};\n");
  if (fclose(out) != 0) fail(std::string("cannot write ") + argv[1]);
  return 0;
}
