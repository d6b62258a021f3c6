#include "font/GfxCIDFont.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "config/EngineSettings.h"
#include "font/CMap.h"
#include "font/ToUnicodeMap.h"
#include "pdf/CrossRefTable.h"
#include "stream/Stream.h"
#include "util/GMem.h"
#include "util/GString.h"

namespace {

// CIDs stop at 65535, so a CID-to-glyph map never needs more entries.
constexpr int kMaxCIDToGIDLen = 0x10000;

// The array grows by 16 entries, or before an inner array of n entries to
// the next multiple of 16 that holds them.
template <typename T>
void growExceps(T **arr, int count, int *size, int needed) {
  if (count + needed <= *size) return;
  int newSize = needed <= 1 ? *size + 16 : ((count + needed + 15) / 16) * 16;
  *arr = static_cast<T *>(gReallocArray(*arr, newSize, sizeof(T)));
  *size = newSize;
}

// Reads n numbers of arr from index start into v, in thousandths of text
// space; false when any of them is not a number.
bool getMetrics(PdfObject *arr, int start, int n, double *v) {
  bool good = true;
  for (int k = 0; k < n; ++k) {
    ScopedPdfObject x;
    if (arr->arrayGet(start + k, &x)->isNum()) {
      v[k] = x.getNum() * 0.001;
    } else {
      good = false;
    }
    x.free();
  }
  return good;
}

GfxFontCIDWidthExcep makeExcep(uint32_t first, uint32_t last, const double *v,
                               GfxFontCIDWidthExcep *) {
  return {first, last, v[0]};
}

GfxFontCIDWidthExcepV makeExcep(uint32_t first, uint32_t last, const double *v,
                                GfxFontCIDWidthExcepV *) {
  return {first, last, v[0], v[1], v[2]};
}

// Reads a W array (n = 1: a width) or a W2 array (n = 3: height, vx, vy)
// into *exceps, sorted by first CID: "first last v..." ranges and
// "first [v... v...]" runs of consecutive CIDs.  Entries whose values are
// not all numbers are skipped; a range cut short by the end is ignored.
template <typename T, int n>
void readMetricsArray(PdfObject *arr, T **exceps, int *nExceps) {
  int size = 0;
  int len = arr->arrayGetLength();
  int i = 0;
  double v[n];
  while (i + 1 < len) {
    ScopedPdfObject a, b;
    arr->arrayGet(i, &a);
    arr->arrayGet(i + 1, &b);
    if (a.isInt() && b.isInt()) {
      if (i + 1 + n < len) {
        if (getMetrics(arr, i + 2, n, v)) {
          growExceps(exceps, *nExceps, &size, 1);
          (*exceps)[(*nExceps)++] = makeExcep(static_cast<uint32_t>(a.getInt()),
                                              static_cast<uint32_t>(b.getInt()), v, *exceps);
        }
        i += 2 + n;
      } else {
        i += 1;
      }
    } else if (a.isInt() && b.isArray()) {
      growExceps(exceps, *nExceps, &size, std::max(2, b.arrayGetLength() / n));
      uint32_t cid = static_cast<uint32_t>(a.getInt());
      for (int j = 0; j + n - 1 < b.arrayGetLength(); j += n) {
        if (getMetrics(&b, j, n, v)) {
          growExceps(exceps, *nExceps, &size, 1);
          (*exceps)[(*nExceps)++] = makeExcep(cid, cid, v, *exceps);
          ++cid;
        }
      }
      i += 2;
    } else {
      i += 1;
    }
    a.free();
    b.free();
  }
  std::stable_sort(*exceps, *exceps + *nExceps,
                   [](const T &x, const T &y) { return x.first < y.first; });
}

}  // namespace

GfxCIDFont::GfxCIDFont(CrossRefTable *xref, const char *tag, PdfRef id, GString *name,
                       PdfDictionary *fontDict)
    : GfxFont(tag, id, name),
      ctuByCode_(false),
      widthDefault_(1.0),
      heightDefault_(-1.0),
      vyDefault_(0.88),
      excepsH_(nullptr),
      nExcepsH_(0),
      excepsV_(nullptr),
      nExcepsV_(0),
      cidToGID_(nullptr),
      cidToGIDLen_(0) {
  const EngineSettingsRef settingsRef = settingsFor(xref);
  EngineSettings *settings = settingsRef.get();
  ascent_ = 0.95;
  descent_ = -0.35;
  fontBBox_[0] = fontBBox_[1] = fontBBox_[2] = fontBBox_[3] = 0;

  // What the constructor made is given back when an allocation fails on the
  // way: the destructor does not run for a constructor that throws.
  try {
    readFont(xref, fontDict, settings);
  } catch (...) {
    releaseMembers();
    throw;
  }
}

void GfxCIDFont::readFont(CrossRefTable *xref, PdfDictionary *fontDict, EngineSettings *settings) {
  ScopedPdfObject descendants, desc, obj, obj2;
  std::unique_ptr<GString> collection;
  std::unique_ptr<GString> cMapName;

  if (!fontDict->lookup("DescendantFonts", &descendants)->isArray() ||
      descendants.arrayGetLength() < 1 || !descendants.arrayGet(0, &desc)->isDict()) {
    descendants.free();
    desc.free();
    return;
  }
  descendants.free();
  PdfDictionary *descDict = desc.getDict();

  if (descDict->lookup("Subtype", &obj)->isName("CIDFontType0")) {
    type_ = fontCIDType0;
  } else if (obj.isName("CIDFontType2")) {
    type_ = fontCIDType2;
  } else {
    obj.free();
    desc.free();
    return;
  }
  obj.free();

  readFontDescriptor(xref, descDict);
  dropMismatchedFontFile();
  locateFontFile(settings);

  // ---- the character collection
  if (!descDict->lookup("CIDSystemInfo", &obj)->isDict()) {
    obj.free();
    desc.free();
    return;
  }
  ScopedPdfObject registry, ordering;
  obj.dictLookup("Registry", &registry);
  obj.dictLookup("Ordering", &ordering);
  obj.free();
  if (!registry.isString() || !ordering.isString()) {
    registry.free();
    ordering.free();
    desc.free();
    return;
  }
  collection.reset(new GString(registry.getString()));
  collection->appendChar('-')->append(ordering.getString());
  registry.free();
  ordering.free();

  // ---- Unicode: the font's own ToUnicode (by code), else the collection's
  // file (by CID).  The 8-bit pass picks up one-byte codes of CMaps with
  // mixed code lengths.
  if ((ctu_ = SharedRef<ToUnicodeMap>::adopt(readToUnicode(fontDict, 16, nullptr)))) {
    readToUnicode(fontDict, 8, ctu_.get());
    ctuByCode_ = true;
  } else if (collection->cmpCString("Adobe-Identity") && collection->cmpCString("Adobe-UCS") &&
             settings) {
    ctu_ = SharedRef<ToUnicodeMap>::adopt(settings->getCIDToUnicode(collection->getCString()));
  }

  // ---- the CMap: a predefined one by name, or an embedded CMap stream
  // parsed with its "UseCMap" (a predefined name); a stream that maps
  // nothing falls back to its "CMapName".
  if (fontDict->lookup("Encoding", &obj)->isName()) {
    cMapName.reset(new GString(obj.getName()));
  } else if (obj.isStream()) {
    PdfDictionary *sdict = obj.getStream()->getDictionary();
    if (sdict && sdict->lookup("CMapName", &obj2)->isName())
      cMapName.reset(new GString(obj2.getName()));
    obj2.free();
    std::unique_ptr<GString> useName;
    if (sdict && sdict->lookup("UseCMap", &obj2)->isName())
      useName.reset(new GString(obj2.getName()));
    obj2.free();
    std::unique_ptr<GString> text(readCMapText(&obj));
    cMap_ = SharedRef<CMap>::adopt(CMap::parseEmbedded(
        settings, collection->getCString(), cMapName ? cMapName->getCString() : "Embedded",
        text.get(), useName ? useName->getCString() : nullptr));
  }
  obj.free();
  if (cMap_) cMapName.reset(cMap_->getCMapName()->copy());
  if (!cMapName) {
    desc.free();
    return;
  }
  if (!cMapName->cmpCString("Identity") || !cMapName->cmpCString("Identity-H"))
    encodingKind_ = fontEncodingIdentityH;
  else if (!cMapName->cmpCString("Identity-V"))
    encodingKind_ = fontEncodingIdentityV;
  if (settings && !cMap_)
    cMap_ =
        SharedRef<CMap>::adopt(settings->getCMap(collection->getCString(), cMapName->getCString()));
  collection.reset();
  cMapName.reset();
  if (!cMap_) {
    desc.free();
    return;
  }

  // ---- CID to glyph index, for CID TrueType fonts
  if (type_ == fontCIDType2) {
    if (descDict->lookup("CIDToGIDMap", &obj)->isStream()) {
      Stream *str = obj.getStream();
      str->reset();
      int size = 64;
      cidToGID_ = static_cast<uint16_t *>(gAllocArray(size, sizeof(uint16_t)));
      int c1, c2;
      while (cidToGIDLen_ < kMaxCIDToGIDLen && (c1 = str->getChar()) != -1 &&
             (c2 = str->getChar()) != -1) {
        if (cidToGIDLen_ == size) {
          size *= 2;
          cidToGID_ = static_cast<uint16_t *>(gReallocArray(cidToGID_, size, sizeof(uint16_t)));
        }
        cidToGID_[cidToGIDLen_++] = static_cast<uint16_t>((c1 << 8) | c2);
      }
      str->close();
    }
    obj.free();
  }

  readWidths(descDict);
  readVerticalMetrics(descDict);
  desc.free();
  ok_ = true;
}

void GfxCIDFont::readWidths(PdfDictionary *desc) {
  ScopedPdfObject obj;
  if (desc->lookup("DW", &obj)->isInt()) widthDefault_ = obj.getInt() * 0.001;
  obj.free();

  if (desc->lookup("W", &obj)->isArray()) {
    readMetricsArray<GfxFontCIDWidthExcep, 1>(&obj, &excepsH_, &nExcepsH_);
  }
  obj.free();
}

void GfxCIDFont::readVerticalMetrics(PdfDictionary *desc) {
  ScopedPdfObject obj, a;
  if (desc->lookup("DW2", &obj)->isArray() && obj.arrayGetLength() == 2) {
    if (obj.arrayGet(0, &a)->isNum()) vyDefault_ = a.getNum() * 0.001;
    a.free();
    if (obj.arrayGet(1, &a)->isNum()) heightDefault_ = a.getNum() * 0.001;
    a.free();
  }
  obj.free();

  if (desc->lookup("W2", &obj)->isArray()) {
    readMetricsArray<GfxFontCIDWidthExcepV, 3>(&obj, &excepsV_, &nExcepsV_);
  }
  obj.free();
}

GfxCIDFont::~GfxCIDFont() {
  releaseMembers();
}

void GfxCIDFont::releaseMembers() {
  cMap_.reset();
  ctu_.reset();
  gFree(excepsH_);
  gFree(excepsV_);
  gFree(cidToGID_);
  excepsH_ = nullptr;
  excepsV_ = nullptr;
  cidToGID_ = nullptr;
}

int GfxCIDFont::getWMode() const {
  return cMap_ ? cMap_->getWMode() : 0;
}

ToUnicodeMap *GfxCIDFont::getToUnicode() {
  return ctu_.shareRaw();
}

GString *GfxCIDFont::getCollection() const {
  return cMap_ ? cMap_->getCollection() : nullptr;
}

int GfxCIDFont::getNextChar(const char *s, int len, uint32_t *code, uint32_t *u, int uSize,
                            int *uLen, double *dx, double *dy, double *ox, double *oy) {
  if (!cMap_) {
    *code = 0;
    *uLen = 0;
    *dx = *dy = 0;
    return 1;
  }
  int n = 1;
  uint32_t cid = cMap_->getCID(s, len, &n);
  if (n < 1) n = 1;
  if (n > len) n = len;
  *code = cid;

  if (!ctu_) {
    *uLen = 0;
  } else if (ctuByCode_) {
    // The font's ToUnicode CMap is keyed by the code as the string spells it.
    uint32_t c = 0;
    for (int i = 0; i < n && i < 4; ++i) c = (c << 8) | static_cast<unsigned char>(s[i]);
    *uLen = ctu_->mapToUnicode(c, u, uSize);
  } else {
    *uLen = ctu_->mapToUnicode(cid, u, uSize);
  }

  if (cMap_->getWMode() == 0) {
    double w = widthDefault_;
    if (nExcepsH_ > 0 && cid >= excepsH_[0].first) {
      int a = 0, b = nExcepsH_;
      while (b - a > 1) {
        int m = (a + b) / 2;
        if (excepsH_[m].first <= cid)
          a = m;
        else
          b = m;
      }
      if (cid <= excepsH_[a].last) w = excepsH_[a].width;
    }
    *dx = w;
    *dy = 0;
    *ox = 0;
    *oy = 0;
  } else {
    double h = heightDefault_;
    double vx = widthDefault_ / 2;
    double vy = vyDefault_;
    if (nExcepsV_ > 0 && cid >= excepsV_[0].first) {
      int a = 0, b = nExcepsV_;
      while (b - a > 1) {
        int m = (a + b) / 2;
        if (excepsV_[m].first <= cid)
          a = m;
        else
          b = m;
      }
      if (cid <= excepsV_[a].last) {
        h = excepsV_[a].height;
        vx = excepsV_[a].vx;
        vy = excepsV_[a].vy;
      }
    }
    *dx = 0;
    *dy = h;
    *ox = vx;
    *oy = vy;
  }
  return n;
}
