// The XML and BMP exports of the first pages of a document from arbitrary
// bytes: every XML option on (text, characters, fonts, paths, images and
// font programs into the side folder), and the BMP pages at a low
// resolution.  The files go to a private temporary folder that is emptied
// after each input.  A budget of abort polls bounds the work on a page, and
// BMP pages above a few million pixels are left out (their time goes to
// filling and writing the bitmap, not to the code under test).
#include <dirent.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/EngineSettings.h"
#include "export/BmpOutputDev.h"
#include "export/XmlOutputDev.h"
#include "pdf/CrossRefTable.h"
#include "fuzz/FuzzSupport.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"

namespace {

const std::string &scratchFolder() {
  static std::string folder = [] {
    char name[] = "/tmp/tavi-fuzz-export-XXXXXX";
    const char *made = mkdtemp(name);
    if (!made) std::abort();
    return std::string(made);
  }();
  return folder;
}

void removeFiles(const std::string &folder) {
  if (DIR *d = opendir(folder.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") unlink((folder + "/" + name).c_str());
    }
    closedir(d);
  }
}

const char *const kNoInfo[8] = {"", "", "", "", "", "", "", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 18)) return 0;
  useDefaultEngineSettings();
  currentEngineSettings().get()->setExportFlags(63);
  PdfDocument doc(reinterpret_cast<char *>(const_cast<uint8_t *>(data)),
                  static_cast<uint32_t>(size), nullptr, nullptr);
  if (!doc.isOk() || doc.getPageCount() < 1) return 0;
  const std::string &folder = scratchFolder();
  int last = doc.getPageCount() < 2 ? doc.getPageCount() : 2;
  {
    XmlOutputDev xml((folder + "/out.xml").c_str(), "fuzz.pdf", kNoInfo,
                     doc.getXRef()->getEngineSettingsRef());
    xml.setXRef(doc.getXRef());
    if (xml.isOk()) {
      for (int n = 1; n <= last; ++n) {
        PdfPage *page = doc.getPage(n);
        if (!page) continue;
        pagePolls = 0;
        page->displayWhole(&xml, 72, 72, 0, false, true, false, doc.getCatalog(), pagePollsSpent,
                           nullptr);
      }
    }
  }
  {
    SplashColor white = {255, 255, 255};
    BmpOutputDev bmp((folder + "/page.bmp").c_str(), white);
    bmp.startDocument(doc.getXRef());
    for (int n = 1; n <= last; ++n) {
      PdfPage *page = doc.getPage(n);
      if (!page) continue;
      const PdfRectangle *crop = page->getCropBox();
      double w = (crop->x2 - crop->x1) / 8, h = (crop->y2 - crop->y1) / 8;
      if (!(std::fabs(w * h) < 4e6)) continue;
      pagePolls = 0;
      page->displayWhole(&bmp, 9, 9, 0, false, true, false, doc.getCatalog(), pagePollsSpent,
                         nullptr);
    }
  }
  removeFiles(folder + "/ElementsOf.fuzz");
  removeFiles(folder);
  return 0;
}
