/*
 * Derives a page's boxes, rotation and resources from its dictionary and converts between page
 * space and device pixels. PageAttributes starts from the parent node's values, or from defaults,
 * and lets the node's own entries replace them, so a parent has to be built before its children.
 * PdfPage owns the result: getDefaultMatrix() feeds its box and rotation to computePageMatrix(),
 * and getBoxForRotation() does the reverse, turning a pixel slice back into a page rectangle.
 */
#include "pdf/PdfPage.h"

#include <cstdlib>

// A box wholly outside collapses onto the nearer edge and stays normalised: 700..800 clamped into
// 0..612 becomes 612..612.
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
  return static_cast<int>(r);
}

PageAttributes::PageAttributes(const PageAttributes *parent, PdfDictionary *dict) {
  if (parent) {
    mediaBox_ = parent->mediaBox_;
    cropBox_ = parent->cropBox_;
    haveCropBox_ = parent->haveCropBox_;
    rotate_ = parent->rotate_;
    parent->resources_.copy(&resources_);
  } else {
    mediaBox_ = PdfRectangle(0, 0, 612, 792);
    haveCropBox_ = false;
    rotate_ = 0;
    resources_.initNull();
  }

  readBox(dict, "MediaBox", &mediaBox_);
  if (readBox(dict, "CropBox", &cropBox_)) haveCropBox_ = true;
  // A parent without a CropBox still has cropBox_ filled with its media box, so the flag decides:
  // a child with its own MediaBox [0 0 300 400] then crops to that, not to the parent's size.
  if (!haveCropBox_) cropBox_ = mediaBox_;

  // Bleed, trim and art boxes are not inherited.
  bleedBox_ = cropBox_;
  readBox(dict, "BleedBox", &bleedBox_);
  trimBox_ = cropBox_;
  readBox(dict, "TrimBox", &trimBox_);
  artBox_ = cropBox_;
  readBox(dict, "ArtBox", &artBox_);

  cropBox_.clipTo(mediaBox_);
  bleedBox_.clipTo(mediaBox_);
  trimBox_.clipTo(mediaBox_);
  artBox_.clipTo(mediaBox_);

  ScopedPdfObject obj;
  if (dict->lookup("Rotate", &obj)->isInt()) rotate_ = normalizeRotation(obj.getInt());
  obj.free();

  dict->lookup("LastModified", &lastModified_);
  dict->lookup("BoxColorInfo", &boxColorInfo_);
  dict->lookup("Group", &group_);
  dict->lookup("Metadata", &metadata_);
  dict->lookup("PieceInfo", &pieceInfo_);
  dict->lookup("SeparationInfo", &separationInfo_);

  if (dict->lookup("Resources", &obj)->isDict()) {
    // The node's dictionary replaces the inherited one whole, with no merging of entries; copy()
    // does not free its target, so the old reference is dropped first.
    resources_.free();
    obj.copy(&resources_);
  }
  obj.free();
}

PageAttributes::~PageAttributes() {
  lastModified_.free();
  boxColorInfo_.free();
  group_.free();
  metadata_.free();
  pieceInfo_.free();
  separationInfo_.free();
  resources_.free();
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
    // A non-numeric element leaves its slot of v unset, so v is read only when ok held. Opposite
    // corners may come in either order: [612 792 0 0] is stored as 0, 0, 612, 792.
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

PdfPage::PdfPage(CrossRefTable *xref, int num, PdfDictionary *pageDict, PageAttributes *attrs)
    : xref_(xref), num_(num), attrs_(attrs) {
  pageDict->lookupNF("Annots", &annots_);
  // A missing key reads as null and passes. Any other type clears ok_, and the early return skips
  // the Contents lookup, so contents_ is set to null here.
  if (!(annots_.isRef() || annots_.isArray() || annots_.isNull())) {
    annots_.free();
    annots_.initNull();
    contents_.initNull();
    ok_ = false;
    return;
  }
  pageDict->lookupNF("Contents", &contents_);
  if (!(contents_.isRef() || contents_.isArray() || contents_.isNull())) {
    contents_.free();
    contents_.initNull();
    ok_ = false;
  }
}

PdfPage::~PdfPage() {
  annots_.free();
  contents_.free();
}

void PdfPage::setRotate(int rotation) {
  // In 64 bits, so that INT_MIN has an absolute value.
  long long r = rotation;
  if (r < 0) r = -r;
  attrs_->setRotate(static_cast<int>(r % 360));
}

void computePageMatrix(double *ctm, double hDPI, double vDPI, const PdfRectangle &box, int rotate,
                       bool upsideDown) {
  double kx = hDPI / 72.0, ky = vDPI / 72.0;
  double x1 = box.x1, y1 = box.y1, x2 = box.x2, y2 = box.y2;
  switch (rotate) {
    // A quarter turn swaps the axes, so kx scales page y and ky page x. Upside down at 72 DPI, a 0
    // 0 612 792 box sends (0, 0) to (0, 0) and (612, 792) to (792, 612).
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
  // A caller's 270 plus a page's 180 is 450, which becomes 90; the sum is widened first so that it
  // cannot overflow int.
  int r = normalizeRotation(static_cast<long long>(rotation) + getRotate());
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
  // Unlike getDefaultMatrix(), this takes rotation as the final angle: the page's own is not added
  // and nothing is normalised, so 450 would land in the default case.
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
      // At 144 DPI a pixel is half a point: slice 100, 50, 200, 100 of a 0 0 612 792 box, upside
      // down, covers x 50..150 and y 717..767.
      if (upsideDown) {
        *box = PdfRectangle(b.x1 + kx * x, b.y2 - ky * (y + h), b.x1 + kx * (x + w), b.y2 - ky * y);
      } else {
        *box = PdfRectangle(b.x1 + kx * x, b.y1 + ky * y, b.x1 + kx * (x + w), b.y1 + ky * (y + h));
      }
      break;
  }
}
