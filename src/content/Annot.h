// Annotations: the entries of a page's "Annots" array,
//
//   << /Type /Annot /Subtype /Link /Rect [72 700 144 720]
//      /Border [0 0 1] /A << /S /URI /URI (http://example.org) >> >>
//
// Each record keeps what drawing and hit tests need: the rectangle, flags,
// border, colour and normal appearance, and a subtype object that says what
// kind of annotation it is with that kind's own data (a link's action, a file
// attachment's bytes, a form field's type and flags).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/PdfObject.h"

class AnnotLinkAction;
class ContentInterpreter;
class CrossRefTable;
class DocumentCatalog;
class FontDictionary;
class GfxFont;
class GString;
class PdfDictionary;

enum AnnotBorderStyle : int32_t {
  annotBorderSolid = 0,
  annotBorderDashed = 1,
  annotBorderBeveled = 2,
  annotBorderInset = 3,
  annotBorderUnderlined = 4
};

// The annotation types as page display's type mask numbers them (bit n for
// type n).
enum AnnotType : int32_t {
  annotText = 0,
  annotLink = 1,
  annotFreeText = 2,
  annotLine = 3,
  annotSquare = 4,
  annotCircle = 5,
  annotPolygon = 6,
  annotPolyLine = 7,
  annotHighlight = 8,
  annotUnderline = 9,
  annotStrikeOut = 11,
  annotStamp = 12,
  annotInk = 14,
  annotPopup = 15,
  annotFileAttachment = 16,
  annotSound = 17,
  annotMovie = 18,
  annotWidget = 19,
  annotUnknown = 25
};

enum AnnotFieldType : int32_t {
  annotFieldButton = 0,  // "Btn"
  annotFieldText = 1,    // "Tx"
  annotFieldChoice = 2,  // "Ch"
  annotFieldSignature = 3,
  annotFieldOther = 4
};

// Alignment of a field's text in its box ("Q").
enum AnnotQuadding : int32_t { annotQuadLeft = 0, annotQuadCentered = 1, annotQuadRight = 2 };

// A form field's attribute: the field dictionary's value or, while that is
// null, the value of its "Parent" chain (inheritance); null when no level
// has it.  The chain is followed for at most 64 levels, so that a cycle of
// parents ends.
PdfObject *lookupFieldAttribute(PdfDictionary *field, const char *key, PdfObject *out);

struct AnnotBorder {
  AnnotBorder(AnnotBorderStyle style, double width, double *dash, int dashLength, double r,
              double g, double b);
  ~AnnotBorder();
  AnnotBorder(const AnnotBorder &) = delete;
  AnnotBorder &operator=(const AnnotBorder &) = delete;

  AnnotBorderStyle style;
  double width;
  double *dash;  // owned, or null
  int dashLength;
  double r, g, b;
};

class AnnotSubtype {
 public:
  virtual ~AnnotSubtype() = default;
  virtual bool isOk() const = 0;
  virtual int getType() const = 0;
  virtual int getDataLength() const { return 0; }
  // Copies at most size bytes of the kind's data into buffer.
  virtual void copyData(char *buffer, int size) const {
    (void)buffer;
    (void)size;
  }
};

class AnnotText : public AnnotSubtype {
 public:
  bool isOk() const override { return true; }
  int getType() const override { return annotText; }
};

class AnnotLink : public AnnotSubtype {
 public:
  explicit AnnotLink(PdfDictionary *dict);
  ~AnnotLink() override;
  bool isOk() const override { return ok_; }
  int getType() const override { return annotLink; }
  AnnotLinkAction *getAction() const { return action_; }

 private:
  AnnotLinkAction *action_;
  bool ok_;
};

// Kinds drawn from their appearance only.
class AnnotReadOnlyForm : public AnnotSubtype {
 public:
  explicit AnnotReadOnlyForm(int type) : type_(type) {}
  bool isOk() const override { return true; }
  int getType() const override { return type_; }

 private:
  int type_;
};

class AnnotTextMarkup : public AnnotSubtype {
 public:
  explicit AnnotTextMarkup(int type) : type_(type) {}
  bool isOk() const override { return true; }
  int getType() const override { return type_; }

 private:
  int type_;
};

// The embedded file's bytes are read on first use (isOk, getDataLength,
// copyData), since page display makes the annotations anew at every display.
class AnnotFileAttachment : public AnnotSubtype {
 public:
  explicit AnnotFileAttachment(PdfDictionary *dict);
  ~AnnotFileAttachment() override;
  bool isOk() const override {
    load();
    return ok_;
  }
  int getType() const override { return annotFileAttachment; }
  int getDataLength() const override {
    load();
    return dataLength_;
  }
  void copyData(char *buffer, int size) const override;
  // Bytes allocated for the data so far (0 before the first use).
  int getCapacity() const { return capacity_; }

 private:
  void load() const;

  mutable ScopedPdfObject file_;  // the embedded file's stream until read
  mutable char *data_;
  mutable int dataLength_;
  mutable int capacity_;
  mutable bool ok_;
};

class AnnotSound : public AnnotSubtype {
 public:
  bool isOk() const override { return true; }
  int getType() const override { return annotSound; }
};

class AnnotMovie : public AnnotSubtype {
 public:
  bool isOk() const override { return true; }
  int getType() const override { return annotMovie; }
};

class AnnotWidget : public AnnotSubtype {
 public:
  explicit AnnotWidget(PdfDictionary *dict);
  bool isOk() const override { return ok_; }
  int getType() const override { return annotWidget; }
  int getFieldType() const { return fieldType_; }
  int getFieldFlags() const { return fieldFlags_; }

 private:
  int fieldType_;
  int fieldFlags_;
  bool ok_;
};

class AnnotUnknown : public AnnotSubtype {
 public:
  bool isOk() const override { return true; }
  int getType() const override { return annotUnknown; }
};

AnnotSubtype *makeAnnotSubtype(PdfDictionary *dict);

class Annot {
 public:
  // ref is the annotation's reference in "Annots", or {-1, -1}.
  Annot(CrossRefTable *xref, PdfDictionary *dict, PdfRef ref);
  ~Annot();
  Annot(const Annot &) = delete;
  Annot &operator=(const Annot &) = delete;

  bool isOk() const { return ok_; }
  int isInvisible() const { return flags_ & 1; }
  int isHidden() const { return flags_ & 2; }
  int isPrintable() const { return flags_ & 4; }
  int isNoZoom() const { return flags_ & 8; }
  int isNoRotate() const { return flags_ & 16; }
  int isNoView() const { return flags_ & 32; }

  PdfRef getRef() const { return ref_; }
  PdfObject *getAppearance() { return &appearance_; }
  // The annotation's own "OC" entry, unresolved, or null.
  const PdfObject *getOptionalContent() const { return &oc_; }
  AnnotSubtype *getSubtype() const { return subtype_; }
  AnnotBorder *getBorder() const { return border_; }
  double getXMin() const { return x1_; }
  double getYMin() const { return y1_; }
  double getXMax() const { return x2_; }
  double getYMax() const { return y2_; }
  int getFlags() const { return flags_; }
  double getRed() const { return r_; }
  double getGreen() const { return g_; }
  double getBlue() const { return b_; }
  // The content text of a generated appearance, or null.  The appearance
  // stream shares it, so it stays valid while either holds it.
  const GString *getGeneratedAppearance() const { return generatedAppearance_.get(); }

  // Draws the normal appearance with the interpreter's current state.
  void drawAppearance(ContentInterpreter *interp);

  // Writes a new normal appearance for a widget from its form field: the
  // background and border of "MK" and the field's value ("V") by its type.
  // field is the terminal field's dictionary, annotDict the widget's.
  void buildFieldAppearance(PdfDictionary *field, PdfDictionary *annotDict,
                            PdfDictionary *acroForm);

  // The pieces of a generated appearance, each appended to the text being
  // built (buildFieldAppearance starts it).
  void appendFieldText(const GString *text, const GString *da, FontDictionary *fonts,
                       bool multiline, int comb, AnnotQuadding quadding, bool marked,
                       bool forceZapfDingbats);
  void appendFieldBorder(PdfObject *color, bool radioCircle);
  void appendChoiceList(PdfDictionary *field, PdfObject *v, const GString *da,
                        FontDictionary *fonts, AnnotQuadding quadding);
  void setGeneratedAppearance(PdfObject *dr, double w, double h);
  void appendListBoxContent(const std::vector<std::unique_ptr<GString>> &texts,
                            const std::vector<bool> &selected, int top, const GString *da,
                            FontDictionary *fonts, AnnotQuadding quadding);
  // One line of text from start that fits into wMax at the font size: the
  // end of its bytes, its width, and where the next line starts.  A word
  // wider than wMax is not cut: it makes a line of its own.
  static void nextTextLine(const GString *text, int start, GfxFont *font, double fontSize,
                           double wMax, int *end, double *width, int *next);
  void appendColorOperator(PdfObject *colorArray, bool fill, int adjust);
  void appendCircle(double cx, double cy, double r, bool fill);
  void appendUpperLeftArc(double cx, double cy, double r);
  void appendLowerRightArc(double cx, double cy, double r);

  bool contains(double x, double y) const { return x >= x1_ && x <= x2_ && y >= y1_ && y <= y2_; }

 private:
  // Empty: the public constructor starts from this one.
  Annot(CrossRefTable *xref, PdfRef ref);

  CrossRefTable *xref_;
  PdfRef ref_;
  ScopedPdfObject appearance_;
  ScopedPdfObject oc_;
  AnnotSubtype *subtype_;
  std::shared_ptr<GString> generatedAppearance_;
  double x1_, y1_, x2_, y2_;
  int flags_;
  AnnotBorder *border_;
  double r_, g_, b_;
  bool ok_;
};

// The annotations of one page, in "Annots" order.
class PageAnnotList {
 public:
  PageAnnotList(CrossRefTable *xref, DocumentCatalog *catalog, PdfObject *annotsObj);
  ~PageAnnotList();
  PageAnnotList(const PageAnnotList &) = delete;
  PageAnnotList &operator=(const PageAnnotList &) = delete;

  int getNumAnnots() const { return numAnnots_; }
  Annot *getAnnot(int i) const { return annots_[i]; }
  // The first annotation with that reference; direct annotations (-1/-1)
  // are never found.
  Annot *findAnnotByRef(int num, int gen) const;
  // The subtype of the first annotation whose rectangle holds the point
  // (edges included), in default user space; null when there is none or
  // when that one is of an unknown type.
  AnnotSubtype *findAnnotAt(double x, double y) const;

  // Builds the appearances of the widgets of this page from the form's
  // field tree ("Fields").  With all false only widgets without "AP" get
  // one (the form does not ask for new appearances, but these have none).
  void generateFieldAppearances(PdfDictionary *acroForm, bool all = true);

 private:
  PageAnnotList();

  struct FieldScan;
  void scanFieldAppearances(PdfObject *node, PdfRef ref, PdfDictionary *parent, FieldScan *scan,
                            int depth);

  Annot **annots_;
  int numAnnots_;
  int capacity_;
};
