// Opens every PDF of the sample corpus (TAVI_CORPUS_DIR, else the shared
// corpus beside the checkout; skipped when there is none) and writes, one line
// per page, its number, media box, crop box and rotation to the file named by
// TAVI_CORPUS_OUT (else a scratch file), for tests/pdf/corpus_compare.py to
// check against another tool.  Files that fail give one line with the error;
// every file the manifest gives a password for must open.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "support/Corpus.h"
#include "util/GString.h"

TEST(Corpus, DumpPagesOfEveryFile) {
  const std::string dir = corpusFilesDir();
  std::vector<std::string> names = corpusPdfNames(dir);
  if (names.empty()) GTEST_SKIP() << "no sample corpus";
  const char *outEnv = getenv("TAVI_CORPUS_OUT");
  const std::string outName = outEnv ? outEnv : ::testing::TempDir() + "corpus-pages.txt";
  FILE *out = fopen(outName.c_str(), "w");
  ASSERT_NE(out, nullptr);
  const char *password = getenv("TAVI_CORPUS_PASSWORD");
  const std::map<std::string, std::string> manifest =
      corpusPasswords(std::filesystem::path(dir).parent_path());
  for (const std::string &n : names) {
    GString *path = new GString((dir + "/" + n).c_str());
    auto listed = manifest.find(n);
    const char *given = password                   ? password
                        : listed != manifest.end() ? listed->second.c_str()
                                                   : nullptr;
    GString pw(given ? given : "");
    PdfDocument doc(path, given ? &pw : nullptr, given ? &pw : nullptr);
    if (!doc.isOk()) {
      fprintf(out, "%s error %d\n", n.c_str(), doc.getErrorCode());
      EXPECT_EQ(listed, manifest.end()) << n << " did not open with its password";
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
