// One page of a document: its boxes and rotation (some inherited from the
// page tree through PageAttributes), its "Contents" and "Annots".
//   3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]
//              /Contents 4 0 R /Rotate 90 >> endobj
#pragma once

#include <memory>

#include "pdf/PdfObject.h"
#include "util/AbortCheck.h"

class CrossRefTable;
class DocumentCatalog;
class OutputDev;
class PdfDictionary;

// A rectangle in page space, kept normalised (x1 <= x2, y1 <= y2).
struct PdfRectangle {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;

  PdfRectangle() = default;
  PdfRectangle(double x1a, double y1a, double x2a, double y2a)
      : x1(x1a), y1(y1a), x2(x2a), y2(y2a) {}
  // Clamps each coordinate into the other rectangle's range.
  void clipTo(const PdfRectangle &other);
};

// Brings any rotation in degrees into 0..359 (-90 gives 270, 450 gives 90).
int normalizeRotation(long long degrees);

// The attributes of a page or of a page-tree node.  Media box, crop box,
// rotation and resources are inherited by the children; the other boxes and
// objects belong to the node itself.
class PageAttributes {
 public:
  // parent may be null (the defaults: US Letter, no crop box, rotation 0).
  PageAttributes(const PageAttributes *parent, PdfDictionary *dict);
  ~PageAttributes();
  PageAttributes(const PageAttributes &) = delete;
  PageAttributes &operator=(const PageAttributes &) = delete;

  const PdfRectangle *getMediaBox() const { return &mediaBox_; }
  const PdfRectangle *getCropBox() const { return &cropBox_; }
  bool isCropped() const { return haveCropBox_; }
  const PdfRectangle *getBleedBox() const { return &bleedBox_; }
  const PdfRectangle *getTrimBox() const { return &trimBox_; }
  const PdfRectangle *getArtBox() const { return &artBox_; }
  int getRotate() const { return rotate_; }
  void setRotate(int r) { rotate_ = r; }
  PdfObject *getLastModified() { return &lastModified_; }
  PdfObject *getBoxColorInfo() { return &boxColorInfo_; }
  PdfObject *getGroup() { return &group_; }
  PdfObject *getMetadata() { return &metadata_; }
  PdfObject *getPieceInfo() { return &pieceInfo_; }
  PdfObject *getSeparationInfo() { return &separationInfo_; }
  PdfDictionary *getResourceDict() { return resources_.isDict() ? resources_.getDict() : nullptr; }

  // True when dict's key holds an array of four numbers, then stored
  // normalised in box; otherwise box is left as it was.
  static bool readBox(PdfDictionary *dict, const char *key, PdfRectangle *box);

 private:
  PdfRectangle mediaBox_;
  PdfRectangle cropBox_;
  bool haveCropBox_ = false;
  PdfRectangle bleedBox_;
  PdfRectangle trimBox_;
  PdfRectangle artBox_;
  int rotate_ = 0;
  ScopedPdfObject lastModified_;
  ScopedPdfObject boxColorInfo_;
  ScopedPdfObject group_;
  ScopedPdfObject metadata_;
  ScopedPdfObject pieceInfo_;
  ScopedPdfObject separationInfo_;
  ScopedPdfObject resources_;
};

class PdfPage {
 public:
  // Takes over attrs.
  PdfPage(CrossRefTable *xref, int num, PdfDictionary *pageDict, PageAttributes *attrs);
  ~PdfPage();
  PdfPage(const PdfPage &) = delete;
  PdfPage &operator=(const PdfPage &) = delete;

  bool isOk() const { return ok_; }
  int getNum() const { return num_; }
  const PdfRectangle *getMediaBox() const { return attrs_->getMediaBox(); }
  const PdfRectangle *getCropBox() const { return attrs_->getCropBox(); }
  bool isCropped() const { return attrs_->isCropped(); }
  double getMediaWidth() const { return getMediaBox()->x2 - getMediaBox()->x1; }
  double getMediaHeight() const { return getMediaBox()->y2 - getMediaBox()->y1; }
  double getCropWidth() const { return getCropBox()->x2 - getCropBox()->x1; }
  double getCropHeight() const { return getCropBox()->y2 - getCropBox()->y1; }
  const PdfRectangle *getBleedBox() const { return attrs_->getBleedBox(); }
  const PdfRectangle *getTrimBox() const { return attrs_->getTrimBox(); }
  const PdfRectangle *getArtBox() const { return attrs_->getArtBox(); }
  int getRotate() const { return attrs_->getRotate(); }
  PdfObject *getLastModified() { return attrs_->getLastModified(); }
  PdfObject *getBoxColorInfo() { return attrs_->getBoxColorInfo(); }
  PdfObject *getGroup() { return attrs_->getGroup(); }
  PdfObject *getMetadata() { return attrs_->getMetadata(); }
  PdfObject *getPieceInfo() { return attrs_->getPieceInfo(); }
  PdfObject *getSeparationInfo() { return attrs_->getSeparationInfo(); }
  PdfDictionary *getResourceDict() { return attrs_->getResourceDict(); }
  // "Annots" and "Contents" as stored (a reference, an array or null).
  PdfObject *getAnnots() { return &annots_; }
  PdfObject *getContents() { return &contents_; }
  CrossRefTable *getXRef() { return xref_; }

  // The rotation becomes |rotation| modulo 360 (so -90 gives 90).
  void setRotate(int rotation);

  // The matrix from page space to device space at hDPI x vDPI with the
  // caller's rotation added to the page's, over the media box or the crop
  // box, for devices whose y axis runs downwards (upsideDown) or upwards.
  void getDefaultMatrix(double *ctm, double hDPI, double vDPI, int rotation, bool useMediaBox,
                        bool upsideDown);

  // The page-space box of a pixel slice (sliceW, sliceH >= 0) of the page
  // rendered at hDPI x vDPI with rotation r; a negative size gives the whole
  // media or crop box, and a whole crop box clears *crop.
  void getBoxForRotation(double hDPI, double vDPI, int rotation, bool useMediaBox, bool upsideDown,
                         int sliceX, int sliceY, int sliceW, int sliceH, PdfRectangle *box,
                         bool *crop);

  // Draws the page, or the pixel slice (sliceX, sliceY, sliceW, sliceH) of
  // it (-1 each for the whole page), on the device at hDPI x vDPI with the
  // caller's rotation added to the page's; crop clips to the crop box.
  void display(OutputDev *out, double hDPI, double vDPI, int rotation, bool useMediaBox, bool crop,
               int sliceX, int sliceY, int sliceW, int sliceH, bool printing,
               DocumentCatalog *catalog, AbortCheckFunc abortCheck, void *abortData);
  void displayWhole(OutputDev *out, double hDPI, double vDPI, int rotation, bool useMediaBox,
                    bool crop, bool printing, DocumentCatalog *catalog, AbortCheckFunc abortCheck,
                    void *abortData) {
    display(out, hDPI, vDPI, rotation, useMediaBox, crop, -1, -1, -1, -1, printing, catalog,
            abortCheck, abortData);
  }

 private:
  CrossRefTable *xref_;
  int num_;
  std::unique_ptr<PageAttributes> attrs_;  // owned from the constructor on
  ScopedPdfObject annots_;
  ScopedPdfObject contents_;
  bool ok_ = true;
};

// The initial page matrix for a box, rotation (0, 90, 180, 270; any other
// value counts as 0) and device orientation, with kx = hDPI/72, ky = vDPI/72.
void computePageMatrix(double *ctm, double hDPI, double vDPI, const PdfRectangle &box, int rotate,
                       bool upsideDown);
