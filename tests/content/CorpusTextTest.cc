// Runs the text of every page of every PDF in the sample corpus (the folder
// named by TAVI_CORPUS_DIR, else the shared corpus beside the checkout;
// skipped when there is none) through the interpreter into a recording device, and counts the
// glyphs by how their font is served: an embedded program the font parsers
// accept, Type 3 procedures, a standard or installed font, or nothing.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "util/BuiltinArchive.h"
#include "config/EngineSettings.h"
#include "content/ContentInterpreter.h"
#include "content/GraphicsState.h"
#include "font/FoFiTrueType.h"
#include "font/FoFiType1.h"
#include "font/FoFiType1C.h"
#include "font/Gfx8BitFont.h"
#include "font/GfxCIDFont.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "support/Corpus.h"
#include "support/RecordingOutputDev.h"
#include "util/GMem.h"
#include "util/GString.h"

namespace {

// The values index kServedNames, CountingDev::glyphs and the totals of the test below. A new value
// needs a name at the same position, and the array sizes and loops that use 6 must grow with it.
enum Served {
  servedEmbedded,
  servedType3,
  servedStandard,
  servedInstalled,
  servedSubstitute,
  servedNone
};
const char *const kServedNames[] = {"embedded",  "type3",      "standard-14",
                                    "installed", "substitute", "unserved"};

// Chooses the parser by the type the font reports. Each parser object is deleted before the
// return, so nothing built on buf outlives the call and the caller can free buf straight away.
bool programParses(GfxFont *font, const char *buf, int len) {
  switch (font->getType()) {
    case fontType1: {
      FoFiType1 *ff = FoFiType1::createFromBuffer(buf, len);
      delete ff;
      return true;
    }
    case fontType1C:
    case fontCIDType0C: {
      FoFiType1C *ff = FoFiType1C::createFromBuffer(buf, len);
      delete ff;
      return ff != nullptr;
    }
    // OpenType fonts, those with CFF outlines included, share the table directory layout of
    // TrueType, so one parser takes them all.
    case fontType1COT:
    case fontTrueType:
    case fontTrueTypeOT:
    case fontCIDType0COT:
    case fontCIDType2:
    case fontCIDType2OT: {
      FoFiTrueType *ff = FoFiTrueType::createFromBuffer(buf, len);
      delete ff;
      return ff != nullptr;
    }
    // Type 3 and unknown types have no program to parse here, so classify goes on to look for a
    // display font.
    default:
      return false;
  }
}

// Counts glyphs instead of recording them: drawChar and beginType3Char both pass the current font
// to count. One device serves a whole document, so glyphs and unserved add up over its pages while
// the cache lasts for one page. The cross-reference table and the settings are borrowed and must
// outlive the device.
class CountingDev : public RecordingOutputDev {
 public:
  CountingDev(CrossRefTable *xrefA, EngineSettings *settingsA) : xref(xrefA), settings(settingsA) {}

  void drawChar(GraphicsState *state, double, double, double, double, double, double, uint32_t, int,
                const uint32_t *, int) override {
    count(state->font);
  }
  bool beginType3Char(GraphicsState *state, double, double, double, double, uint32_t,
                      const uint32_t *, int) override {
    count(state->font);
    return true;  // only the count matters
  }

  // Tries the sources in order of preference, and the first that works decides. An embedded
  // program that can't be read or parsed isn't final: the font then falls through to the display
  // font lookup, as if nothing were embedded.
  Served classify(GfxFont *font) {
    if (font->getType() == fontType3 && font->as8BitFont()) return servedType3;
    if (font->isEmbedded() && font->typeMatchesClass()) {
      int len = 0;
      char *buf = font->readEmbeddedFontFile(xref, &len);
      bool ok = buf && programParses(font, buf, len);
      gFree(buf);
      if (ok) return servedEmbedded;
    }
    // A composite font is looked up by name and character collection, and either may be missing.
    // There is no substitute for it as there is for simple fonts, so a failed lookup means
    // unserved.
    if (GfxCIDFont *cid = font->asCIDFont()) {
      GString *coll = cid->getCollection();
      if (settings->getCIDDisplayFont(font->getName() ? font->getName()->getCString() : nullptr,
                                      coll ? coll->getCString() : nullptr))
        return servedInstalled;
      return servedNone;
    }
    // The name test also guards findStandard, which uses the name without a check of its own.
    if (font->getName() && settings->getDisplayFont(font->getName()->getCString()))
      return findStandard(font) ? servedStandard : servedInstalled;
    // Simple fonts are drawn with the standard font their flags choose.
    return servedSubstitute;
  }

  // Only an exact match counts. A font named Arial for which the settings find a display font is
  // therefore counted as installed, not as standard.
  static bool findStandard(GfxFont *font) {
    static const char *const names[] = {
        "Courier",     "Courier-Bold",   "Courier-BoldOblique",   "Courier-Oblique",
        "Helvetica",   "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique",
        "Symbol",      "Times-Bold",     "Times-BoldItalic",      "Times-Italic",
        "Times-Roman", "ZapfDingbats"};
    for (const char *n : names)
      if (!font->getName()->cmpCString(n)) return true;
    return false;
  }

  void count(GfxFont *font) {
    if (!font) return;
    auto it = cache.find(font);
    // Classifying reads and parses the whole font program, so it runs once per font and page, not
    // once per glyph.
    if (it == cache.end()) it = cache.emplace(font, classify(font)).first;
    ++glyphs[it->second];
    if (it->second == servedNone) {
      GString *n = font->getName();
      unserved[n ? n->getCString() : "(no name)"]++;
    }
  }

  // Fonts are cached per page: font objects live as long as their scope.
  void endPage() override {
    // A font of the next page may be allocated at an address already in the map, and would then
    // take over the class of the old font.
    cache.clear();
    log.clear();
  }

  CrossRefTable *xref;
  EngineSettings *settings;
  std::map<GfxFont *, Served> cache;
  long glyphs[6] = {0, 0, 0, 0, 0, 0};
  std::map<std::string, long> unserved;
};

}  // namespace

TEST(CorpusText, EveryPageWithItsFonts) {
  std::string dir = corpusFilesDir();
  std::vector<std::string> names = corpusPdfNames(dir);
  if (names.empty()) GTEST_SKIP() << "no sample corpus";
  std::map<std::string, std::string> pw = corpusPasswords(std::filesystem::path(dir).parent_path());

  CorpusSettings corpus;
  EngineSettings &settings = corpus.settings;

  long total[6] = {0, 0, 0, 0, 0, 0};
  int files = 0, pages = 0;
  std::map<std::string, long> unserved;
  for (const std::string &n : names) {
    GString *path = new GString((dir + "/" + n).c_str());
    // Declared before doc, so it outlives the document that is given its address. It is passed as
    // both passwords, and only when the corpus lists one for this file.
    GString password(pw.count(n) ? pw[n].c_str() : "");
    PdfDocument doc(path, pw.count(n) ? &password : nullptr, pw.count(n) ? &password : nullptr);
    // A file that doesn't open is printed and skipped; it doesn't fail the test.
    if (!doc.isOk()) {
      printf("corpus: %s does not open (error %d)\n", n.c_str(), doc.getErrorCode());
      continue;
    }
    ++files;
    CountingDev dev(doc.getXRef(), &settings);
    for (int i = 1; i <= doc.getPageCount(); ++i) {
      PdfPage *page = doc.getPage(i);
      if (!page) continue;
      ++pages;
      const PdfRectangle *m = page->getMediaBox();
      double box[4] = {m->x1, m->y1, m->x2, m->y2};
      // The page's content is run directly, not through the page's display call, at 72 dpi so that
      // one unit is one pixel.
      ContentInterpreter *interp =
          new ContentInterpreter(doc.getXRef(), &dev, i, page->getResourceDict(), 72, 72, box,
                                 nullptr, page->getRotate(), 7, nullptr, nullptr);
      PdfObject contents;
      page->getContents()->fetch(doc.getXRef(), &contents);
      interp->drawContent(&contents, true);
      contents.free();
      delete interp;
      // Called by hand because this loop drives the interpreter itself. It must come before the
      // next page creates its fonts.
      dev.endPage();
    }
    for (int k = 0; k < 6; ++k) total[k] += dev.glyphs[k];
    // The file name in the key keeps fonts of the same name in different documents apart.
    for (auto &u : dev.unserved) unserved[n + ": " + u.first] += u.second;
  }

  printf("corpus: %d files, %d pages\n", files, pages);
  for (int k = 0; k < 6; ++k) printf("corpus: %ld glyphs %s\n", total[k], kServedNames[k]);
  for (auto &u : unserved) printf("corpus: unserved %s: %ld glyphs\n", u.first.c_str(), u.second);
  // Simple fonts are always served (by a standard font at worst); only
  // composite fonts without a program and without a CID display font for
  // their collection go unserved.
  EXPECT_GT(total[servedEmbedded] + total[servedStandard], 0);
}
