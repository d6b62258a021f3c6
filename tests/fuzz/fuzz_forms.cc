// Form fields and their generated appearances: the input, split at '|'
// into pieces, gives the entries of a form (the first piece) and of up to
// seven widgets on page 1 (objects 6 to 12), which come first in their
// dictionaries and so override the defaults after them.  Pieces may refer
// to each other ("6 0 R") to build field trees, cycles included.  The page
// is rendered at 9 dpi with the form asking for new appearances.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "api/PDFFile.h"
#include "fuzz/FuzzSupport.h"
#include "support/PdfObjectFile.h"

namespace {

std::string buildDocument(const std::vector<std::string> &pieces) {
  std::vector<std::string> objects;
  std::string annots;
  for (size_t i = 1; i < pieces.size(); ++i) {
    annots += std::to_string(5 + i) + " 0 R ";
  }
  objects.push_back("<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [13 0 R] /Count 1 >>");
  objects.push_back("<< " + pieces[0] + " /NeedAppearances true /Fields [" + annots +
                    "] /DR << /Font << /Helv 4 0 R /ZaDb 5 0 R >> >> /DA (/Helv 0 Tf 0 g) >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>");
  for (size_t i = 1; i < 8; ++i) {
    if (i < pieces.size()) {
      objects.push_back("<< " + pieces[i] +
                        " /Type /Annot /Subtype /Widget /Rect [10 10 110 40] >>");
    } else {
      objects.push_back("null");
    }
  }
  objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 120 50] /Annots [" + annots +
                    "] >>");
  return pdfFileOfObjects(objects);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 16)) return 0;
  useDefaultEngineSettings();
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < size; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == '|' && pieces.size() < 8) {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  std::string pdf = buildDocument(pieces);
  PDFFile file;
  if (!file.openFromMemory(pdf.data(), static_cast<int>(pdf.size()), nullptr, nullptr)) return 0;
  pagePolls = 0;
  if (file.getPageCount() > 0 && file.createRenderDevices(255, 255, 255))
    file.renderPage(1, -1, -1, -1, -1, 0, 9, 9, 1, pagePollsSpent, nullptr);
  return 0;
}
