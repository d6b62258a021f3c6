// The text documents the viewer benchmarks draw: letter pages of lines in
// the standard Helvetica, written as a small PDF file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "../../tests/support/PdfObjectFile.h"

// A document of the given number of pages, each with lines of
// lineText(page, line) (pages and lines from 1 and 0) in a size of the
// given points, leading apart, from (x, y) down.
inline std::string textPagesDocument(int pages, int lines, int size, int leading, int x, int y,
                                     const std::function<std::string(int, int)> &lineText) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int p = 1; p <= pages; ++p) {
    std::string content = "BT /F1 " + std::to_string(size) + " Tf " + std::to_string(leading) +
                          " TL " + std::to_string(x) + " " + std::to_string(y) + " Td ";
    for (int i = 0; i < lines; ++i) content += "(" + lineText(p, i) + ") '\n";
    content += "ET";
    int page = static_cast<int>(objects.size()) + 1;
    kids += std::to_string(page) + " 0 R ";
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
        "<< /F1 3 0 R >> >> /Contents " +
        std::to_string(page + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return pdfFileOfObjects(objects);
}
