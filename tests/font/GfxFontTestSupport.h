// Shared helpers of the font-object tests: a settings object installed as the
// global one for the test's lifetime, and font dictionaries from PDF text.
#pragma once

#include <memory>
#include <string>

#include "support/ScopedEngineSettings.h"
#include "config/EngineSettings.h"
#include "content/GfxTestObjects.h"
#include "font/GfxFont.h"
#include "pdf/PdfObject.h"
#include "util/GMem.h"

namespace fonttest {

struct GlobalSettings {
  ScopedEngineSettings current;
  EngineSettings &settings = *current;
};

// Adds key -> a copy of val to the dictionary object dict.
inline void dictSet(PdfObject *dict, const char *key, const PdfObject *val) {
  PdfObject copy;
  val->copy(&copy);
  dict->dictAdd(gCopyString(key), &copy);
}

inline std::unique_ptr<GfxFont> makeFont(PdfObject *dict, PdfRef id = PdfRef{7, 0}) {
  return std::unique_ptr<GfxFont>(GfxFont::makeFont(nullptr, "F1", id, dict->getDict()));
}

}  // namespace fonttest
