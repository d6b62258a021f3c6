// A document opened from bytes that the holder keeps alive as long as the
// document.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "pdf/PdfDocument.h"
#include "util/GString.h"

namespace pdftest {

struct MemDoc {
  std::string data;
  std::unique_ptr<PdfDocument> doc;
  MemDoc(std::string bytes, const char *owner = nullptr, const char *user = nullptr)
      : data(std::move(bytes)) {
    std::unique_ptr<GString> o(owner ? new GString(owner) : nullptr);
    std::unique_ptr<GString> u(user ? new GString(user) : nullptr);
    doc.reset(new PdfDocument(data.data(), (uint32_t)data.size(), o.get(), u.get()));
  }
};

}  // namespace pdftest
