// Every page of every PDF of the sample corpus through the interpreter into
// the recording device: no crash, hang or sanitizer report.  The corpus is
// not part of the project; the test is skipped when it is not found.  The
// folder is TAVI_CORPUS, else ../shared/corpus next to the checkout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "pdf/DocumentCatalog.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "support/Corpus.h"
#include "support/RecordingOutputDev.h"
#include "util/GString.h"

namespace {

namespace fs = std::filesystem;

TEST(CorpusRunTest, EveryPageRunsThroughTheInterpreter) {
  fs::path folder = corpusFolder();
  if (folder.empty()) GTEST_SKIP() << "no sample corpus";
  std::map<std::string, std::string> pw = corpusPasswords(folder);
  int files = 0, pages = 0;
  long calls = 0;
  std::string notOpened;
  for (const fs::directory_entry &entry : fs::directory_iterator(folder / "files")) {
    if (entry.path().extension() != ".pdf") continue;
    std::string name = entry.path().filename().string();
    std::ifstream in(entry.path(), std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GString *userPassword = pw.count(name) ? new GString(pw[name].c_str()) : nullptr;
    PdfDocument *doc =
        new PdfDocument(data.data(), static_cast<uint32_t>(data.size()), nullptr, userPassword);
    delete userPassword;
    ++files;
    if (!doc->isOk()) {
      notOpened += " " + name;
    } else {
      for (int i = 1; i <= doc->getPageCount(); ++i) {
        PdfPage *page = doc->getPage(i);
        if (!page) continue;
        RecordingOutputDev dev;
        dev.readImageData = true;
        page->displayWhole(&dev, 72, 72, 0, false, true, false, doc->getCatalog(), nullptr,
                           nullptr);
        EXPECT_EQ(dev.log.back(), "endPage") << name << " page " << i;
        calls += dev.calls;
        ++pages;
      }
    }
    delete doc;
  }
  std::cout << "corpus: " << files << " files, " << pages << " pages, " << calls
            << " device calls; not opened:" << (notOpened.empty() ? " none" : notOpened) << "\n";
}

}  // namespace
