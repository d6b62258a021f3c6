// The conversion checks over every embedded font of the sample corpus
// (TAVI_CORPUS_DIR, else the shared corpus beside the checkout). Each CFF font is written
// as Type 1 fonts (name-keyed fonts whole, CID-keyed fonts as the blocks of
// a Type 0 font) and compared with the original in FreeType; each TrueType
// font is written as Type 42 and CIDFontType 2 fonts and shown by
// Ghostscript, and rewritten for the rasteriser and drawn by FreeType.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "font/FoFiTrueType.h"
#include "font/FoFiType1C.h"
#include "pdf/CrossRefTable.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "stream/Stream.h"
#include "support/Corpus.h"
#include "support/FontRenderCheck.h"
#include "util/GMem.h"
#include "util/GString.h"

using fontcheck::appendOutput;

namespace {

// One tally is kept for CFF fonts and one for TrueType fonts. checked never exceeds converted, and
// converted never exceeds fonts. notes can hold more lines than differences counts, because a font
// without a usable original is noted but is no failure.
struct Tally {
  int fonts = 0;      // embedded CFF and TrueType fonts found
  int converted = 0;  // fonts a converter accepted
  int checked = 0;    // converted fonts compared with their original
  int differences = 0;
  std::vector<std::string> notes;
};

// Reads the stream from its start, block by block, until readBlock gives nothing more. The 64 MiB
// cap is tested before each append, so a longer stream is cut there and its first part is returned
// as if it were the whole.
std::string readStream(Stream *str) {
  std::string bytes;
  str->reset();
  uint8_t buf[4096];
  for (int n; (n = str->readBlock(buf, sizeof buf)) > 0 && bytes.size() < (64u << 20);) {
    bytes.append(reinterpret_cast<const char *>(buf), static_cast<size_t>(n));
  }
  str->close();
  return bytes;
}

// Differences fail the test only at its very end, so one bad font does not stop the walk over the
// others. Messages that must not fail it go straight into notes.
void note(Tally &t, const std::string &where, const std::string &what) {
  ++t.differences;
  t.notes.push_back(where + ": " + what);
}

// The Type 1 blocks of a written Type 0 font, each with the header line
// FreeType looks for.
std::vector<std::string> type0Blocks(const std::string &out) {
  // The order of the blocks matters: checkCff takes the index in this vector as the high byte of
  // the CIDs.
  std::vector<std::string> blocks;
  for (size_t pos = 0; (pos = out.find("16 dict begin\n/FontName /", pos)) != std::string::npos;) {
    size_t end = out.find("cleartomark\n", pos);
    if (end == std::string::npos) break;
    // 12 is the length of "cleartomark" with its newline, so the block keeps its trailer and the
    // next search starts behind it.
    end += 12;
    blocks.push_back("%!FontType1-1.0: B\n" + out.substr(pos, end - pos));
    pos = end;
  }
  return blocks;
}

void checkCff(const std::string &cff, const std::string &where, Tally &t) {
  std::unique_ptr<FoFiType1C> ff(
      FoFiType1C::createFromBuffer(cff.data(), static_cast<int>(cff.size())));
  if (!ff) return;
  ++t.converted;
  fontcheck::Face original(cff);
  if (!original) {
    t.notes.push_back(where + ": FreeType does not load the CFF original; not compared");
    return;
  }
  ++t.checked;
  if (!ff->isCIDKeyed()) {
    std::string t1;
    ff->writeType1Font(nullptr, nullptr, true, appendOutput, &t1);
    fontcheck::Face converted(t1);
    if (!converted) return note(t, where, "FreeType does not load the Type 1 font");
    int compared = 0;
    std::string first;
    int diff = fontcheck::compareByName(original.get(), converted.get(), compared, &first);
    if (diff > 0) note(t, where, std::to_string(diff) + " glyphs differ, first " + first);
    return;
  }
  std::string t0;
  ff->writeType0Font("F", appendOutput, &t0);
  int n = 0;
  // The map has n entries, indexed by CID, and must be released here with gFree once all blocks
  // are done.
  uint16_t *map = ff->cidToGlyphMap(&n);
  std::vector<std::string> blocks = type0Blocks(t0);
  int diff = 0;
  for (size_t b = 0; b < blocks.size(); ++b) {
    fontcheck::Face block(blocks[b]);
    if (!block) {
      note(t, where, "FreeType does not load block " + std::to_string(b));
      continue;
    }
    for (int j = 0; j < 256; ++j) {
      // Block b covers CIDs b * 256 to b * 256 + 255, and its glyphs are named after the low byte:
      // CID 321 (0x141) is looked for in block 1 as "c41".
      int cid = static_cast<int>(b) * 256 + j;
      // A map entry of 0 means there is no glyph for the CID, except for CID 0, whose glyph is
      // .notdef itself.
      if (cid >= n || (map[cid] == 0 && cid != 0)) continue;
      char name[8];
      snprintf(name, sizeof name, "c%02x", j);
      FT_UInt other = FT_Get_Name_Index(block.get(), name);
      if (other == 0) continue;
      for (int size : {17, 48}) {
        fontcheck::Image a{size * 3, size * 3, std::vector<unsigned char>(size * size * 9, 0)};
        fontcheck::Image c = a;
        // FreeType takes glyph numbers of a bare CID-keyed CFF font as CIDs.
        bool okA = fontcheck::drawGlyph(original.get(), cid, size, size, size * 2, a);
        bool okC =
            fontcheck::drawGlyph(block.get(), static_cast<int>(other), size, size, size * 2, c);
        // Both faces must also agree on whether the glyph can be drawn at all. Leaving the size
        // loop here counts a glyph that differs at both sizes only once.
        if (okA != okC || fontcheck::offEdgePixels(a, c) > 0) {
          ++diff;
          break;
        }
      }
    }
  }
  gFree(map);
  if (diff > 0) note(t, where, std::to_string(diff) + " CID glyphs differ");
}

void checkTrueType(const std::string &ttf, const std::string &where, Tally &t) {
  std::unique_ptr<FoFiTrueType> ff(
      FoFiTrueType::createFromBuffer(ttf.data(), static_cast<int>(ttf.size())));
  if (!ff || ff->isOpenTypeCFF()) return;
  ++t.converted;
  std::string rewritten;
  ff->rewriteForRasterizer(appendOutput, &rewritten, nullptr, nullptr);
  fontcheck::Face original(ttf), fixed(rewritten);
  // This counts as a difference but does not end the check: the glyph loop below tests fixed, and
  // the PostScript fonts are written from ff, not from the rewritten bytes.
  if (!fixed) note(t, where, "FreeType does not load the rewritten font");
  if (!original) {
    t.notes.push_back(where + ": FreeType does not load the original; rewritten " +
                      (fixed ? "loads" : "does not load"));
    return;
  }
  ++t.checked;
  // Up to 48 glyphs of the font, by code for Type 42 and by glyph index
  // for CIDFontType 2.
  uint16_t codeToGID[256] = {};
  std::vector<fontcheck::ShownGlyph> byCode, byGid;
  // The first cmap is the fallback, and a Microsoft symbol cmap (3, 0) takes its place. Symbol
  // cmaps keep their codes from 0xF000 up, so code 0x41 is looked up there as 0xF041.
  int cmap = ff->getNumCmaps() > 0 ? 0 : -1;
  for (int i = 0; i < ff->getNumCmaps(); ++i) {
    if (ff->getCmapPlatform(i) == 3 && ff->getCmapEncoding(i) == 0) cmap = i;
  }
  for (int code = 0; code < 256 && cmap >= 0; ++code) {
    int c = ff->getCmapPlatform(cmap) == 3 && ff->getCmapEncoding(cmap) == 0 ? 0xf000 + code : code;
    int gid = ff->glyphForCode(cmap, c);
    if (gid <= 0 || gid >= ff->getNumGlyphs()) continue;
    codeToGID[code] = static_cast<uint16_t>(gid);
    if (byCode.size() < 48) byCode.push_back({std::string(1, static_cast<char>(code)), gid});
  }
  // Spreads the sample over the font: 100 glyphs give a step of 2 and the glyphs 1, 3, 5 and so
  // on. That would be 50 glyphs, because the division rounds down, so byGid needs its own limit
  // and ends at glyph 95.
  int step = ff->getNumGlyphs() > 48 ? ff->getNumGlyphs() / 48 : 1;
  for (int gid = 1; gid < ff->getNumGlyphs() && byGid.size() < 48; gid += step) {
    byGid.push_back({std::string{static_cast<char>(gid >> 8), static_cast<char>(gid & 0xff)}, gid});
  }
  for (int gid = 1; gid < ff->getNumGlyphs() && fixed; gid += step) {
    fontcheck::Image a{96, 96, std::vector<unsigned char>(96 * 96, 0)}, b = a;
    bool okA = fontcheck::drawGlyph(original.get(), gid, 32, 32, 64, a);
    bool okB = fontcheck::drawGlyph(fixed.get(), gid, 32, 32, 64, b);
    // A glyph that the original itself cannot draw is not held against the rewritten font. The
    // first difference ends the loop, so a font adds at most one here.
    if ((okA && !okB) || (okA && fontcheck::offEdgePixels(a, b) > 0)) {
      note(t, where, "rewritten glyph " + std::to_string(gid) + " differs");
      break;
    }
  }
  if (!fontcheck::haveGhostscript()) return;
  auto gsCheck = [&](const std::string &program, const std::string &name,
                     const std::vector<fontcheck::ShownGlyph> &glyphs, const char *kind) {
    // A font whose cmap gives no glyphs leaves byCode empty; there is nothing to show, and that is
    // no difference.
    if (glyphs.empty()) return;
    fontcheck::GsComparison cmp =
        fontcheck::compareWithGhostscript(program, name, original.get(), glyphs, 40);
    if (!cmp.ran) {
      note(t, where, std::string(kind) + ": Ghostscript failed: " + cmp.log.substr(0, 200));
    } else if (cmp.psnr < 30 || cmp.offEdge > 0) {
      note(t, where,
           std::string(kind) + ": PSNR " + std::to_string(cmp.psnr) + ", " +
               std::to_string(cmp.offEdge) + " pixels off the edges");
    }
  };
  std::string type42;
  ff->writeType42("CorpusT42", nullptr, codeToGID, appendOutput, &type42);
  gsCheck(type42, "CorpusT42", byCode, "Type 42");
  std::string cid;
  ff->writeCidType2("CorpusCID", nullptr, 0, false, appendOutput, &cid);
  // A CIDFont cannot be shown by itself. composefont joins it with Identity-H, which reads the
  // two-byte codes of byGid as CIDs, under the name that gsCheck is given.
  cid += "/CorpusCIDT0 /Identity-H [/CorpusCID /CIDFont findresource] composefont pop\n";
  gsCheck(cid, "CorpusCIDT0", byGid, "CIDFontType 2");
}

}  // namespace

// Walks the objects of each file rather than its pages, so fonts that no page uses are checked
// too. Documents that do not open are passed over.
TEST(FontConversionCorpus, EveryEmbeddedFont) {
  std::string dir = corpusFilesDir();
  std::vector<std::string> names = corpusPdfNames(dir);
  if (names.empty()) GTEST_SKIP() << "no sample corpus";
  CorpusSettings corpus;
  Tally cffTally, ttTally;
  for (const std::string &n : names) {
    PdfDocument doc(new GString((dir + "/" + n).c_str()), nullptr, nullptr);
    if (!doc.isOk()) continue;
    CrossRefTable *xref = doc.getXRef();
    for (int i = 1; i < xref->getNumObjects(); ++i) {
      const CrossRefEntry *e = xref->getEntry(i);
      if (e->type == xrefEntryFree) continue;
      PdfObject obj;
      // Objects inside object streams have generation 0 by the PDF format, whatever the entry's
      // gen field holds.
      xref->fetch(i, e->type == xrefEntryCompressed ? 0 : e->gen, &obj);
      if (obj.isDict("FontDescriptor")) {
        for (const char *key : {"FontFile2", "FontFile3"}) {
          PdfObject file;
          obj.dictLookup(key, &file);
          if (file.isStream()) {
            std::string bytes = readStream(file.getStream());
            std::string where = n + " object " + std::to_string(i);
            // FontFile3 can also hold a whole sfnt file, so data that starts with OTTO or the
            // TrueType version goes to checkTrueType instead. The second tag contains zero bytes,
            // which rules out string comparison, and the size test comes first to keep both memcmp
            // calls inside the data.
            bool isCff = !strcmp(key, "FontFile3") && bytes.size() > 4 &&
                         memcmp(bytes.data(), "OTTO", 4) != 0 &&
                         memcmp(bytes.data(), "\0\1\0\0", 4) != 0;
            Tally &t = isCff ? cffTally : ttTally;
            ++t.fonts;
            if (isCff) {
              checkCff(bytes, where, t);
            } else {
              checkTrueType(bytes, where, t);
            }
          }
          file.free();
        }
      }
      obj.free();
    }
  }
  // The counts and notes are printed before the test on differences, so they appear for a passing
  // run too.
  for (const auto &[kind, t] : {std::pair<const char *, Tally &>{"CFF", cffTally},
                                std::pair<const char *, Tally &>{"TrueType", ttTally}}) {
    std::cout << kind << " fonts: " << t.fonts << " embedded, " << t.converted << " converted, "
              << t.checked << " checked, " << t.differences << " differences\n";
    for (const std::string &s : t.notes) std::cout << "  " << s << "\n";
    EXPECT_EQ(t.differences, 0) << kind;
  }
}
