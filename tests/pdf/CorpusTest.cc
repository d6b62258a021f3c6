// Opens every PDF of a folder named by TAVI_CORPUS_DIR (skipped when unset)
// and writes, one line per page, its number, media box, crop box and rotation
// to the file named by TAVI_CORPUS_OUT, for tests/pdf/corpus_compare.py to
// check against another tool.  Files that fail give one line with the error.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "support/Corpus.h"
#include "util/GString.h"

TEST(Corpus, DumpPagesOfEveryFile) {
  const char *dir = getenv("TAVI_CORPUS_DIR");
  const char *outName = getenv("TAVI_CORPUS_OUT");
  if (!dir || !outName) GTEST_SKIP() << "TAVI_CORPUS_DIR and TAVI_CORPUS_OUT not set";
  std::vector<std::string> names = corpusPdfNames(dir);
  FILE *out = fopen(outName, "w");
  ASSERT_NE(out, nullptr);
  const char *password = getenv("TAVI_CORPUS_PASSWORD");
  for (const std::string &n : names) {
    GString *path = new GString((std::string(dir) + "/" + n).c_str());
    GString pw(password ? password : "");
    PdfDocument doc(path, password ? &pw : nullptr, password ? &pw : nullptr);
    if (!doc.isOk()) {
      fprintf(out, "%s error %d\n", n.c_str(), doc.getErrorCode());
      continue;
    }
    fprintf(out, "%s pages %d\n", n.c_str(), doc.getPageCount());
    for (int i = 1; i <= doc.getPageCount(); ++i) {
      PdfPage *p = doc.getPage(i);
      if (!p) {
        fprintf(out, "%s page %d missing\n", n.c_str(), i);
        continue;
      }
      const PdfRectangle *m = p->getMediaBox(), *c = p->getCropBox();
      fprintf(out, "%s page %d media %g %g %g %g crop %g %g %g %g rotate %d\n", n.c_str(), i, m->x1,
              m->y1, m->x2, m->y2, c->x1, c->y1, c->x2, c->y2, p->getRotate());
    }
  }
  fclose(out);
}
