// Runs every page of every PDF of the sample corpus (TAVI_CORPUS_DIR, else
// the shared corpus beside the checkout; skipped when there is none) through the text devices in
// all their modes: raw order with a dump, reading order with its queries, and physical layout.  The
// point is that real documents go through coalescing, output and search without a sanitizer report;
// it prints the word and line counts per file.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "util/BuiltinArchive.h"
#include "config/EngineSettings.h"
#include "content/ContentInterpreter.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "support/Corpus.h"
#include "text/TextOutputDev.h"
#include "util/GString.h"

namespace {

void discard(void *, const char *, int) {}

void runPage(PdfDocument &doc, PdfPage *page, int num, TextOutputDev *dev) {
  const PdfRectangle *c = page->getCropBox();
  double box[4] = {c->x1, c->y1, c->x2, c->y2};
  double ctm[6];
  page->getDefaultMatrix(ctm, 72, 72, 0, false, true);
  dev->setDefaultMatrix(ctm);
  ContentInterpreter interp(doc.getXRef(), dev, num, page->getResourceDict(), 72, 72, box, box,
                            page->getRotate(), dev->getPurpose(), nullptr, nullptr);
  PdfObject contents;
  page->getContents()->fetch(doc.getXRef(), &contents);
  interp.drawContent(&contents, true, page->getContents());
  contents.free();
}

}  // namespace

TEST(TextCorpus, EveryPageInEveryMode) {
  std::string dir = corpusFilesDir();
  std::vector<std::string> names = corpusPdfNames(dir);
  if (names.empty()) GTEST_SKIP() << "no sample corpus";

  CorpusSettings corpus;

  const uint32_t query[] = {'t', 'h', 'e'};
  for (const std::string &n : names) {
    PdfDocument doc(new GString((dir + "/" + n).c_str()), nullptr, nullptr);
    if (!doc.isOk()) continue;
    TextOutputDev raw(nullptr, false, true, false);
    TextOutputDev reading(nullptr, false, false, false);
    TextOutputDev physical(nullptr, true, false, false);
    long words = 0, lines = 0, hits = 0;
    for (int i = 1; i <= doc.getPageCount(); ++i) {
      PdfPage *page = doc.getPage(i);
      if (!page) continue;
      runPage(doc, page, i, &raw);
      raw.getPage()->dump(nullptr, discard, false);
      delete raw.getText(0, 0, 1e6, 1e6);

      runPage(doc, page, i, &reading);
      std::unique_ptr<TextWordList> list(reading.makeWordList());
      words += list->getLength();
      lines += reading.reportSelectionRects(0, 0, 100000, 100000, nullptr, nullptr);
      double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      for (bool more = reading.findText(query, 3, true, true, false, false, false, false, false,
                                        &x0, &y0, &x1, &y1);
           more && hits < 100000; more = reading.findText(query, 3, false, true, true, false, false,
                                                          true, false, &x0, &y0, &x1, &y1))
        ++hits;
      reading.getPage()->dump(nullptr, discard, false);
      delete reading.getText(0, 0, 1e6, 1e6);

      runPage(doc, page, i, &physical);
      physical.getPage()->dump(nullptr, discard, true);
      delete physical.getText(0, 0, 1e6, 1e6);
      delete physical.getText(100, 100, 300, 300);
    }
    printf("text corpus: %s: %d pages, %ld words, %ld lines, %ld hits\n", n.c_str(),
           doc.getPageCount(), words, lines, hits);
  }
}
