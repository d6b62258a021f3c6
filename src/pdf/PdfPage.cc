#include "pdf/PdfPage.h"

#include <cstdlib>

void PdfRectangle::clipTo(const PdfRectangle &other) {
  auto clamp = [](double &v, double lo, double hi) {
    if (v < lo) {
      v = lo;
    } else if (v > hi) {
      v = hi;
    }
  };
  clamp(x1, other.x1, other.x2);
  clamp(x2, other.x1, other.x2);
  clamp(y1, other.y1, other.y2);
  clamp(y2, other.y1, other.y2);
}

int normalizeRotation(long long degrees) {
  long long r = degrees % 360;
  if (r < 0) r += 360;
  return (int)r;
}

PageAttributes::PageAttributes(const PageAttributes *parent, PdfDictionary *dict) {
  if (parent) {
    mediaBox = parent->mediaBox;
    cropBox = parent->cropBox;
    haveCropBox = parent->haveCropBox;
    rotate = parent->rotate;
    parent->resources.copy(&resources);
  } else {
    mediaBox = PdfRectangle(0, 0, 612, 792);
    haveCropBox = false;
    rotate = 0;
    resources.initNull();
  }

  readBox(dict, "MediaBox", &mediaBox);
  if (readBox(dict, "CropBox", &cropBox)) haveCropBox = true;
  if (!haveCropBox) cropBox = mediaBox;

  // Bleed, trim and art boxes are not inherited.
  bleedBox = cropBox;
  readBox(dict, "BleedBox", &bleedBox);
  trimBox = cropBox;
  readBox(dict, "TrimBox", &trimBox);
  artBox = cropBox;
  readBox(dict, "ArtBox", &artBox);

  cropBox.clipTo(mediaBox);
  bleedBox.clipTo(mediaBox);
  trimBox.clipTo(mediaBox);
  artBox.clipTo(mediaBox);

  ScopedPdfObject obj;
  if (dict->lookup("Rotate", &obj)->isInt()) rotate = normalizeRotation(obj.getInt());
  obj.free();

  dict->lookup("LastModified", &lastModified);
  dict->lookup("BoxColorInfo", &boxColorInfo);
  dict->lookup("Group", &group);
  dict->lookup("Metadata", &metadata);
  dict->lookup("PieceInfo", &pieceInfo);
  dict->lookup("SeparationInfo", &separationInfo);

  if (dict->lookup("Resources", &obj)->isDict()) {
    resources.free();
    obj.copy(&resources);
  }
  obj.free();
}

PageAttributes::~PageAttributes() {
  lastModified.free();
  boxColorInfo.free();
  group.free();
  metadata.free();
  pieceInfo.free();
  separationInfo.free();
  resources.free();
}

bool PageAttributes::readBox(PdfDictionary *dict, const char *key, PdfRectangle *box) {
  ScopedPdfObject a;
  bool ok = false;
  if (dict->lookup(key, &a)->isArray() && a.arrayGetLength() == 4) {
    double v[4];
    ok = true;
    for (int i = 0; i < 4; ++i) {
      ScopedPdfObject n;
      if (a.arrayGet(i, &n)->isNum()) {
        v[i] = n.getNum();
      } else {
        ok = false;
      }
      n.free();
    }
    if (ok) {
      box->x1 = v[0] < v[2] ? v[0] : v[2];
      box->x2 = v[0] < v[2] ? v[2] : v[0];
      box->y1 = v[1] < v[3] ? v[1] : v[3];
      box->y2 = v[1] < v[3] ? v[3] : v[1];
    }
  }
  a.free();
  return ok;
}

PdfPage::PdfPage(CrossRefTable *xrefA, int numA, PdfDictionary *pageDict, PageAttributes *attrsA)
    : xref(xrefA), num(numA), attrs(attrsA) {
  pageDict->lookupNF("Annots", &annots);
  if (!(annots.isRef() || annots.isArray() || annots.isNull())) {
    annots.free();
    annots.initNull();
    contents.initNull();
    ok = false;
    return;
  }
  pageDict->lookupNF("Contents", &contents);
  if (!(contents.isRef() || contents.isArray() || contents.isNull())) {
    contents.free();
    contents.initNull();
    ok = false;
  }
}

PdfPage::~PdfPage() {
  annots.free();
  contents.free();
}

void PdfPage::setRotate(int rotation) {
  // In 64 bits, so that INT_MIN has an absolute value.
  long long r = rotation;
  if (r < 0) r = -r;
  attrs->setRotate((int)(r % 360));
}

void computePageMatrix(double *ctm, double hDPI, double vDPI, const PdfRectangle &box, int rotate,
                       bool upsideDown) {
  double kx = hDPI / 72.0, ky = vDPI / 72.0;
  double x1 = box.x1, y1 = box.y1, x2 = box.x2, y2 = box.y2;
  switch (rotate) {
    case 90:
      ctm[0] = 0;
      ctm[1] = upsideDown ? ky : -ky;
      ctm[2] = kx;
      ctm[3] = 0;
      ctm[4] = -kx * y1;
      ctm[5] = upsideDown ? -ky * x1 : ky * x2;
      break;
    case 180:
      ctm[0] = -kx;
      ctm[1] = 0;
      ctm[2] = 0;
      ctm[3] = upsideDown ? ky : -ky;
      ctm[4] = kx * x2;
      ctm[5] = upsideDown ? -ky * y1 : ky * y2;
      break;
    case 270:
      ctm[0] = 0;
      ctm[1] = upsideDown ? -ky : ky;
      ctm[2] = -kx;
      ctm[3] = 0;
      ctm[4] = kx * y2;
      ctm[5] = upsideDown ? ky * x2 : -ky * x1;
      break;
    default:
      ctm[0] = kx;
      ctm[1] = 0;
      ctm[2] = 0;
      ctm[3] = upsideDown ? -ky : ky;
      ctm[4] = -kx * x1;
      ctm[5] = upsideDown ? ky * y2 : -ky * y1;
      break;
  }
}

void PdfPage::getDefaultMatrix(double *ctm, double hDPI, double vDPI, int rotation,
                               bool useMediaBox, bool upsideDown) {
  int r = normalizeRotation((long long)rotation + getRotate());
  computePageMatrix(ctm, hDPI, vDPI, useMediaBox ? *getMediaBox() : *getCropBox(), r, upsideDown);
}

void PdfPage::getBoxForRotation(double hDPI, double vDPI, int rotation, bool useMediaBox,
                                bool upsideDown, int sliceX, int sliceY, int sliceW, int sliceH,
                                PdfRectangle *box, bool *crop) {
  const PdfRectangle &b = useMediaBox ? *getMediaBox() : *getCropBox();
  if (sliceW < 0 || sliceH < 0) {
    *box = b;
    if (!useMediaBox) *crop = false;
    return;
  }
  double kx = 72.0 / hDPI, ky = 72.0 / vDPI;
  double x = sliceX, y = sliceY, w = sliceW, h = sliceH;
  switch (rotation) {
    case 90:
      if (upsideDown) {
        *box = PdfRectangle(b.x1 + ky * y, b.y1 + kx * x, b.x1 + ky * (y + h), b.y1 + kx * (x + w));
      } else {
        *box = PdfRectangle(b.x2 - ky * (y + h), b.y1 + kx * x, b.x2 - ky * y, b.y1 + kx * (x + w));
      }
      break;
    case 180:
      if (upsideDown) {
        *box = PdfRectangle(b.x2 - kx * (x + w), b.y1 + ky * y, b.x2 - kx * x, b.y1 + ky * (y + h));
      } else {
        *box = PdfRectangle(b.x2 - kx * (x + w), b.y2 - ky * (y + h), b.x2 - kx * x, b.y2 - ky * y);
      }
      break;
    case 270:
      if (upsideDown) {
        *box = PdfRectangle(b.x2 - ky * (y + h), b.y2 - kx * (x + w), b.x2 - ky * y, b.y2 - kx * x);
      } else {
        *box = PdfRectangle(b.x1 + ky * y, b.y2 - kx * (x + w), b.x1 + ky * (y + h), b.y2 - kx * x);
      }
      break;
    default:
      if (upsideDown) {
        *box = PdfRectangle(b.x1 + kx * x, b.y2 - ky * (y + h), b.x1 + kx * (x + w), b.y2 - ky * y);
      } else {
        *box = PdfRectangle(b.x1 + kx * x, b.y1 + ky * y, b.x1 + kx * (x + w), b.y1 + ky * (y + h));
      }
      break;
  }
}
