// Generated appearances of form fields: a short content stream per widget
// that paints the background and border of its "MK" entry and shows the
// field's value (a button's caption or check mark, the text of a text field
// or combo box, the visible options of a list box).  The text is made of
// PDF operators written with the brace formatter.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "content/Annot.h"
#include "content/AnnotAppearanceStream.h"
#include "font/Gfx8BitFont.h"
#include "font/GfxFont.h"
#include "pdf/PdfTokenizer.h"
#include "util/GMem.h"
#include "util/GString.h"

namespace {

// Circle curve factor of the Bezier arcs.
constexpr double kCircle = 0.55228475;
// Levels of "Parent" and "Kids" a field tree may have.
constexpr int kMaxFieldDepth = 64;

constexpr int kFlagMultiline = 0x1000;
constexpr int kFlagRadio = 0x8000;
constexpr int kFlagPushbutton = 0x10000;
constexpr int kFlagCombo = 0x20000;
constexpr int kFlagComb = 0x1000000;

// The default appearance ("DA") split at white space, with the positions of
// the font name before the last "Tf" and of the first operand of the last
// "Tm" (-1 when there is none).
struct DaTokens {
  std::vector<std::string> tokens;
  int tf = -1;
  int tm = -1;
};

DaTokens splitDa(const GString *da) {
  DaTokens t;
  if (da) {
    int n = da->getLength();
    int i = 0;
    while (i < n) {
      while (i < n && PdfTokenizer::isWhitespace(static_cast<unsigned char>(da->getChar(i)))) ++i;
      int start = i;
      while (i < n && !PdfTokenizer::isWhitespace(static_cast<unsigned char>(da->getChar(i)))) {
        ++i;
      }
      if (i > start) t.tokens.emplace_back(da->getCString() + start, i - start);
    }
  }
  for (int i = 0; i < static_cast<int>(t.tokens.size()); ++i) {
    if (i >= 2 && t.tokens[i] == "Tf") t.tf = i - 2;
    if (i >= 6 && t.tokens[i] == "Tm") t.tm = i - 6;
  }
  return t;
}

std::string twoDecimals(double v) {
  std::unique_ptr<GString> s(GString::format("{0:.2f}", v));
  return std::string(s->getCString(), s->getLength());
}

// A token read as decimal text: an optional sign, digits and at most one
// point; 0 for anything else.
double decimalValue(const std::string &s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  double v = 0;
  double scale = 0;
  bool digits = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      if (scale == 0) {
        v = v * 10 + (c - '0');
      } else {
        v += (c - '0') * scale;
        scale *= 0.1;
      }
    } else if (c == '.' && scale == 0) {
      scale = 0.1;
    } else {
      return 0;
    }
  }
  if (!digits || !std::isfinite(v)) return 0;
  return negative ? -v : v;
}

double daFontSize(const DaTokens &t) {
  return t.tf >= 0 ? decimalValue(t.tokens[t.tf + 1]) : 0;
}

GfxFont *daFont(const DaTokens &t, FontDictionary *fonts) {
  if (t.tf < 0 || !fonts || t.tokens[t.tf].empty() || t.tokens[t.tf][0] != '/') return nullptr;
  return fonts->lookup(t.tokens[t.tf].c_str() + 1);
}

void setSizeToken(DaTokens *t, double size) {
  if (t->tf >= 0) t->tokens[t->tf + 1] = twoDecimals(size);
}

void appendTokens(GString *out, const DaTokens &t) {
  for (const std::string &token : t.tokens) {
    out->appendBytes(token.data(), static_cast<int>(token.size()));
    out->appendChar(' ');
  }
}

// The tokens with the text placed at (x, y): the last "Tm" moved there, or
// a new one after the tokens when there is none.
void appendTokensAt(GString *out, DaTokens *t, double x, double y) {
  if (t->tm >= 0) {
    t->tokens[t->tm + 4] = twoDecimals(x);
    t->tokens[t->tm + 5] = twoDecimals(y);
  }
  appendTokens(out, *t);
  if (t->tm < 0) out->appendf("1 0 0 1 {0:.2f} {1:.2f} Tm\n", x, y);
}

// The advance of one byte at size 1: the simple font's width, else 0.5.
double byteWidth(GfxFont *font, unsigned char c) {
  Gfx8BitFont *simple = font ? font->as8BitFont() : nullptr;
  return simple ? simple->getWidth(c) : 0.5;
}

double textWidth(const GString *text, int start, int end, GfxFont *font) {
  double w = 0;
  for (int i = start; i < end; ++i)
    w += byteWidth(font, static_cast<unsigned char>(text->getChar(i)));
  return w;
}

// The largest whole size at which a text of width textW (at size 1) fills
// avail across, and at most height; the height alone when the text has no
// width, so that no infinite or undefined size is written.
double autoSize(double height, double avail, double textW) {
  double size = textW != 0 ? std::floor(std::min(height, avail / textW)) : std::floor(height);
  if (!std::isfinite(size)) size = std::floor(height);
  return std::isfinite(size) ? size : 0;
}

// Bytes as the inside of a literal string.
void appendEscaped(GString *out, const char *s, int n) {
  for (int i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '(' || c == ')' || c == '\\') {
      out->appendChar('\\');
      out->appendChar(static_cast<char>(c));
    } else if (c >= 0x20 && c <= 0x7f) {
      out->appendChar(static_cast<char>(c));
    } else {
      out->appendf("\\{0:03o}", static_cast<int>(c));
    }
  }
}

void appendShow(GString *out, const char *s, int n) {
  out->appendChar('(');
  appendEscaped(out, s, n);
  out->appendCString(") Tj\n");
}

double quaddedX(AnnotQuadding quadding, double width, double bw, double textW) {
  switch (quadding) {
    case annotQuadCentered:
      return (width - textW) / 2;
    case annotQuadRight:
      return width - bw - 2 - textW;
    default:
      return bw + 2;
  }
}

AnnotQuadding readQuadding(PdfDictionary *field) {
  ScopedPdfObject q;
  lookupFieldAttribute(field, "Q", &q);
  if (q.isInt() && q.getInt() == 1) return annotQuadCentered;
  if (q.isInt() && q.getInt() == 2) return annotQuadRight;
  return annotQuadLeft;
}

// A field's text as single bytes for a simple font: a UTF-16BE text (with
// its byte order mark) becomes one byte per character, "?" for characters
// above 0xFF; any other text stays as it is.
std::unique_ptr<GString> fieldText(const GString *text) {
  int n = text->getLength();
  if (n < 2 || static_cast<unsigned char>(text->getChar(0)) != 0xfe ||
      static_cast<unsigned char>(text->getChar(1)) != 0xff) {
    return std::make_unique<GString>(text);
  }
  auto bytes = std::make_unique<GString>();
  for (int i = 2; i + 1 < n; i += 2) {
    int hi = static_cast<unsigned char>(text->getChar(i));
    int lo = static_cast<unsigned char>(text->getChar(i + 1));
    if (hi >= 0xd8 && hi <= 0xdb && i + 3 < n) i += 2;  // a surrogate pair is one character
    bytes->appendChar(hi == 0 ? static_cast<char>(lo) : '?');
  }
  return bytes;
}

bool isNonEmptyArray(const PdfObject &obj) {
  return obj.isArray() && obj.arrayGetLength() > 0;
}

// The on-state of a check box or radio button: the first name other than
// Off in its normal (else down) appearance dictionary, else Yes.
std::string buttonOnState(PdfDictionary *annotDict, bool *hasOnAppearance) {
  *hasOnAppearance = false;
  ScopedPdfObject ap;
  annotDict->lookup("AP", &ap);
  if (!ap.isDict()) return "Yes";
  for (const char *key : {"N", "D"}) {
    ScopedPdfObject states;
    ap.dictLookup(key, &states);
    if (!states.isDict()) continue;
    PdfDictionary *dict = states.getDict();
    for (int i = 0; i < dict->getLength(); ++i) {
      if (std::strcmp(dict->getKey(i), "Off") != 0) {
        if (!std::strcmp(key, "N")) {
          ScopedPdfObject stream;
          dict->getVal(i, &stream);
          *hasOnAppearance = stream.isStream();
        }
        return dict->getKey(i);
      }
    }
  }
  return "Yes";
}

}  // namespace

PdfObject *lookupFieldAttribute(PdfDictionary *field, const char *key, PdfObject *out) {
  ScopedPdfObject holder;  // keeps the parent being read alive
  PdfDictionary *dict = field;
  for (int depth = 0; depth <= kMaxFieldDepth; ++depth) {
    dict->lookup(key, out);
    if (!out->isNull()) return out;
    ScopedPdfObject parent;
    dict->lookup("Parent", &parent);
    if (!parent.isDict()) break;
    holder.free();
    parent.moveTo(&holder);
    dict = holder.getDict();
  }
  return out->initNull();
}

// ---- the pieces of the content

void Annot::appendColorOperator(PdfObject *colorArray, bool fill, int adjust) {
  GString *out = generatedAppearance_.get();
  int n = std::min(colorArray->arrayGetLength(), 4);
  double c[4] = {0, 0, 0, 0};
  for (int i = 0; i < n; ++i) {
    ScopedPdfObject e;
    colorArray->arrayGet(i, &e);
    if (e.isNum()) c[i] = e.getNum();
  }
  // Lighter and darker mean the opposite in CMYK.
  if (n == 4) adjust = -adjust;
  for (double &v : c) {
    if (adjust > 0) {
      v = 0.5 * v + 0.5;
    } else if (adjust < 0) {
      v = 0.5 * v;
    }
  }
  if (n == 4) {
    out->appendf("{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:c}\n", c[0], c[1], c[2], c[3],
                 static_cast<int>(fill ? 'k' : 'K'));
  } else if (n == 3) {
    out->appendf("{0:.2f} {1:.2f} {2:.2f} {3:s}\n", c[0], c[1], c[2], fill ? "rg" : "RG");
  } else {
    out->appendf("{0:.2f} {1:c}\n", c[0], static_cast<int>(fill ? 'g' : 'G'));
  }
}

void Annot::appendCircle(double cx, double cy, double r, bool fill) {
  GString *out = generatedAppearance_.get();
  const char *curve = "{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n";
  double k = kCircle * r;
  out->appendf("{0:.2f} {1:.2f} m\n", cx + r, cy);
  out->appendf(curve, cx + r, cy + k, cx + k, cy + r, cx, cy + r);
  out->appendf(curve, cx - k, cy + r, cx - r, cy + k, cx - r, cy);
  out->appendf(curve, cx - r, cy - k, cx - k, cy - r, cx, cy - r);
  out->appendf(curve, cx + k, cy - r, cx + r, cy - k, cx + r, cy);
  out->appendCString(fill ? "f\n" : "s\n");
}

void Annot::appendUpperLeftArc(double cx, double cy, double r) {
  GString *out = generatedAppearance_.get();
  const char *curve = "{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n";
  double r2 = r / std::sqrt(2.0);
  double a = (1 - kCircle) * r2;
  double b = (1 + kCircle) * r2;
  out->appendf("{0:.2f} {1:.2f} m\n", cx + r2, cy + r2);
  out->appendf(curve, cx + a, cy + b, cx - a, cy + b, cx - r2, cy + r2);
  out->appendf(curve, cx - b, cy + a, cx - b, cy - a, cx - r2, cy - r2);
  out->appendCString("S\n");
}

void Annot::appendLowerRightArc(double cx, double cy, double r) {
  GString *out = generatedAppearance_.get();
  const char *curve = "{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n";
  double r2 = r / std::sqrt(2.0);
  double a = (1 - kCircle) * r2;
  double b = (1 + kCircle) * r2;
  out->appendf("{0:.2f} {1:.2f} m\n", cx - r2, cy - r2);
  out->appendf(curve, cx - a, cy - b, cx + a, cy - b, cx + r2, cy - r2);
  out->appendf(curve, cx + b, cy - a, cx + b, cy + a, cx + r2, cy + r2);
  out->appendCString("S\n");
}

void Annot::nextTextLine(const GString *text, int start, GfxFont *font, double fontSize,
                         double wMax, int *end, double *width, int *next) {
  int n = text->getLength();
  double w = 0;
  int j = start;
  while (j < n) {
    if (w > wMax) break;
    char c = text->getChar(j);
    if (c == '\n' || c == '\r') break;
    w += byteWidth(font, static_cast<unsigned char>(c)) * fontSize;
    ++j;
  }
  int e = j;
  if (w > wMax) {
    // Break before the last word that overran, when the line holds a space
    // with something before it.
    int k = j;
    bool gaveUp = true;
    if (k > start) {
      while (k > start && text->getChar(k - 1) != ' ') --k;
      if (k > start) {
        while (k > start && text->getChar(k - 1) == ' ') --k;
        gaveUp = k == start;
      }
    }
    if (!gaveUp) {
      e = k;
    } else {
      // No space to break at: the word that overran stays whole on this
      // line, running past its width.
      while (e < n && text->getChar(e) != ' ' && text->getChar(e) != '\n' &&
             text->getChar(e) != '\r') {
        ++e;
      }
    }
  }
  if (e == start) e = start + 1;
  if (e > n) e = n;
  *end = e;
  *width = textWidth(text, start, e, font) * fontSize;
  int k = e;
  while (k < n && text->getChar(k) == ' ') ++k;
  if (k < n && text->getChar(k) == '\r') ++k;
  if (k < n && text->getChar(k) == '\n') ++k;
  *next = k;
}

void Annot::appendFieldText(const GString *text, const GString *da, FontDictionary *fonts,
                            bool multiline, int comb, AnnotQuadding quadding, bool marked,
                            bool forceZapfDingbats) {
  GString *out = generatedAppearance_.get();
  DaTokens t = splitDa(da);
  if (forceZapfDingbats && t.tf >= 0) t.tokens[t.tf] = std::string("/ZaDb");
  GfxFont *font = daFont(t, fonts);
  double fontSize = daFontSize(t);
  double bw = border_->width;
  double w = x2_ - x1_;
  double h = y2_ - y1_;
  int length = text->getLength();

  if (marked) out->appendCString("/Tx BMC\n");
  out->appendCString("q\nBT\n");

  if (multiline) {
    double wMax = w - 2 * bw - 4;
    if (fontSize == 0) {
      // The largest size from 20 down whose lines leave a third of a line
      // below the last one.
      for (fontSize = 20; fontSize > 1; --fontSize) {
        double y = h;
        for (int i = 0; i < length;) {
          int end, next;
          double lineW;
          nextTextLine(text, i, font, fontSize, wMax, &end, &lineW, &next);
          y -= fontSize;
          i = next;
        }
        if (y >= 0.33 * fontSize) break;
      }
      setSizeToken(&t, fontSize);
    }
    double y = h;
    if (t.tm >= 0) {
      t.tokens[t.tm + 4] = std::string(1, '0');
      t.tokens[t.tm + 5] = twoDecimals(y);
    }
    appendTokens(out, t);
    if (t.tm < 0) out->appendf("1 0 0 1 0 {0:.2f} Tm\n", y);
    double xPrev = 0;
    for (int i = 0; i < length;) {
      int end, next;
      double lineW;
      nextTextLine(text, i, font, fontSize, wMax, &end, &lineW, &next);
      double x = quaddedX(quadding, w, bw, lineW);
      out->appendf("{0:.2f} {1:.2f} Td\n", x - xPrev, -fontSize);
      appendShow(out, text->getCString() + i, end - i);
      xPrev = x;
      i = next;
    }
  } else if (comb > 0) {
    double cell = (w - 2 * bw) / comb;
    if (fontSize == 0) {
      fontSize = std::floor(std::min(h - 2 * bw, cell));
      setSizeToken(&t, fontSize);
    }
    double x = bw + 2;
    if (quadding == annotQuadCentered) {
      x += 0.5 * (comb - length) * cell;
    } else if (quadding == annotQuadRight) {
      x += (comb - length) * cell;
    }
    double y = 0.5 * h - 0.4 * fontSize;
    appendTokensAt(out, &t, x, y);
    for (int i = 0; i < length; ++i) {
      if (i > 0) out->appendf("{0:.2f} 0 Td\n", cell);
      appendShow(out, text->getCString() + i, 1);
    }
  } else {
    double textW = textWidth(text, 0, length, font);
    if (fontSize == 0) {
      fontSize = autoSize(h - 2 * bw, w - 4 - 2 * bw, textW);
      setSizeToken(&t, fontSize);
    }
    double x = quaddedX(quadding, w, bw, textW * fontSize);
    double y = 0.5 * h - 0.4 * fontSize;
    appendTokensAt(out, &t, x, y);
    appendShow(out, text->getCString(), length);
  }

  out->appendCString("ET\nQ\n");
  if (marked) out->appendCString("EMC\n");
}

void Annot::appendListBoxContent(const std::vector<std::unique_ptr<GString>> &texts,
                                 const std::vector<bool> &selected, int top, const GString *da,
                                 FontDictionary *fonts, AnnotQuadding quadding) {
  GString *out = generatedAppearance_.get();
  DaTokens t = splitDa(da);
  GfxFont *font = daFont(t, fonts);
  double fontSize = daFontSize(t);
  double bw = border_->width;
  double w = x2_ - x1_;
  double h = y2_ - y1_;
  int n = static_cast<int>(texts.size());

  if (fontSize == 0) {
    double wMax = 0;
    for (const auto &text : texts) {
      wMax = std::max(wMax, textWidth(text.get(), 0, text->getLength(), font));
    }
    fontSize = autoSize(h - 2 * bw, w - 4 - 2 * bw, wMax);
    setSizeToken(&t, fontSize);
  }

  // A top index outside the options shows from the first or none.
  top = std::clamp(top, 0, n);
  double y = h - 1.1 * fontSize;
  for (int i = top; i < n; ++i) {
    out->appendCString("q\n");
    if (selected[i]) {
      out->appendCString("0 g f\n");
      out->appendf("{0:.2f} {1:.2f} {2:.2f} {3:.2f} re f\n", bw, y - 0.2 * fontSize, w - 2 * bw,
                   1.1 * fontSize);
    }
    out->appendCString("BT\n");
    const GString *text = texts[i].get();
    double x = quaddedX(quadding, w, bw, textWidth(text, 0, text->getLength(), font) * fontSize);
    appendTokensAt(out, &t, x, y);
    if (selected[i]) out->appendCString("1 g\n");
    appendShow(out, text->getCString(), text->getLength());
    out->appendCString("ET\nQ\n");
    y -= 1.1 * fontSize;
  }
}

// ---- the appearance of one widget

// The widget's border in color: a circle for a radio button without a
// caption, else a frame by the border style, inside which the contents are
// clipped.
void Annot::appendFieldBorder(PdfObject *color, bool radioCircle) {
  GString *out = generatedAppearance_.get();
  double bw = border_->width;
  double w = x2_ - x1_;
  double h = y2_ - y1_;
  AnnotBorderStyle style = border_->style;
  if (style == annotBorderDashed) {
    out->appendChar('[');
    for (int i = 0; i < border_->dashLength; ++i) out->appendf(" {0:.2f}", border_->dash[i]);
    out->appendCString("] 0 d\n");
  }
  if (radioCircle) {
    double r = 0.5 * std::min(w, h);
    if (style == annotBorderBeveled || style == annotBorderInset) {
      bool beveled = style == annotBorderBeveled;
      out->appendf("{0:.2f} w\n", 0.5 * bw);
      appendColorOperator(color, false, 0);
      appendCircle(0.5 * w, 0.5 * h, r - 0.25 * bw, false);
      appendColorOperator(color, false, beveled ? 1 : -1);
      appendUpperLeftArc(0.5 * w, 0.5 * h, r - 0.75 * bw);
      appendColorOperator(color, false, beveled ? -1 : 1);
      appendLowerRightArc(0.5 * w, 0.5 * h, r - 0.75 * bw);
    } else {
      out->appendf("{0:.2f} w\n", bw);
      appendColorOperator(color, false, 0);
      appendCircle(0.5 * w, 0.5 * h, r - 0.5 * bw, false);
    }
  } else {
    if (style == annotBorderBeveled || style == annotBorderInset) {
      bool beveled = style == annotBorderBeveled;
      appendColorOperator(color, true, beveled ? 1 : -1);
      out->appendCString("0 0 m\n");
      out->appendf("0 {0:.2f} l\n", h);
      out->appendf("{0:.2f} {1:.2f} l\n", w, h);
      out->appendf("{0:.2f} {1:.2f} l\n", w - bw, h - bw);
      out->appendf("{0:.2f} {1:.2f} l\n", bw, h - bw);
      out->appendf("{0:.2f} {0:.2f} l\n", bw);
      out->appendCString("f\n");
      appendColorOperator(color, true, beveled ? -1 : 1);
      out->appendCString("0 0 m\n");
      out->appendf("{0:.2f} 0 l\n", w);
      out->appendf("{0:.2f} {1:.2f} l\n", w, h);
      out->appendf("{0:.2f} {1:.2f} l\n", w - bw, h - bw);
      out->appendf("{0:.2f} {1:.2f} l\n", w - bw, bw);
      out->appendf("{0:.2f} {0:.2f} l\n", bw);
      out->appendCString("f\n");
    } else if (style == annotBorderUnderlined) {
      out->appendf("{0:.2f} w\n", bw);
      appendColorOperator(color, false, 0);
      out->appendf("0 0 m {0:.2f} 0 l s\n", w);
    } else {
      out->appendf("{0:.2f} w\n", bw);
      appendColorOperator(color, false, 0);
      out->appendf("{0:.2f} {0:.2f} {1:.2f} {2:.2f} re s\n", 0.5 * bw, w - bw, h - bw);
    }
    // The contents stay inside the border.
    out->appendf("{0:.2f} {0:.2f} {1:.2f} {2:.2f} re W n\n", bw, w - 2 * bw, h - 2 * bw);
  }
}

// A list box's lines: the options of "Opt", those the value names selected,
// from the top index "TI".
void Annot::appendChoiceList(PdfDictionary *field, PdfObject *v, const GString *da,
                             FontDictionary *fonts, AnnotQuadding quadding) {
  ScopedPdfObject opt;
  field->lookup("Opt", &opt);
  if (opt.isArray()) {
    int n = opt.arrayGetLength();
    std::vector<std::unique_ptr<GString>> texts;
    std::vector<bool> selected(n, false);
    for (int i = 0; i < n; ++i) {
      ScopedPdfObject e;
      opt.arrayGet(i, &e);
      if (e.isString()) {
        texts.push_back(fieldText(e.getString()));
      } else if (e.isArray() && e.arrayGetLength() == 2) {
        ScopedPdfObject shown;
        e.arrayGet(1, &shown);
        texts.push_back(shown.isString() ? fieldText(shown.getString())
                                         : std::make_unique<GString>());
      } else {
        texts.push_back(std::make_unique<GString>());
      }
      const GString *text = texts.back().get();
      if (v->isString()) {
        selected[i] = !fieldText(v->getString())->cmp(text);
      } else if (v->isArray()) {
        for (int j = 0; j < v->arrayGetLength() && !selected[i]; ++j) {
          ScopedPdfObject s;
          v->arrayGet(j, &s);
          selected[i] = s.isString() && !fieldText(s.getString())->cmp(text);
        }
      }
    }
    ScopedPdfObject ti;
    field->lookup("TI", &ti);
    appendListBoxContent(texts, selected, ti.isInt() ? ti.getInt() : 0, da, fonts, quadding);
  }
}

// The generated text as the normal appearance: a form stream of the
// widget's size with the form's resources dr.
void Annot::setGeneratedAppearance(PdfObject *dr, double w, double h) {
  GString *out = generatedAppearance_.get();
  ScopedPdfObject dict, entry;
  dict.initDict(xref_);
  entry.initInt(out->getLength());
  dict.dictAdd(gCopyString("Length"), &entry);
  entry.free();
  entry.initName("Form");
  dict.dictAdd(gCopyString("Subtype"), &entry);
  entry.free();
  entry.initArray(xref_);
  for (double c : {0.0, 0.0, w, h}) {
    ScopedPdfObject e;
    e.initReal(c);
    entry.arrayAdd(&e);
  }
  dict.dictAdd(gCopyString("BBox"), &entry);
  entry.free();
  if (dr->isDict()) {
    dr->copy(&entry);
    dict.dictAdd(gCopyString("Resources"), &entry);
    entry.free();
  }
  Stream *str = new AnnotAppearanceStream(generatedAppearance_, &dict);
  // The stream holds the dictionary now.
  static_cast<PdfObject &>(dict) = PdfObject();
  appearance_.free();
  appearance_.initStream(str);
}

void Annot::buildFieldAppearance(PdfDictionary *field, PdfDictionary *annotDict,
                                 PdfDictionary *acroForm) {
  if (subtype_->getType() != annotWidget) return;
  generatedAppearance_ = std::make_shared<GString>();
  GString *out = generatedAppearance_.get();
  double bw = border_->width;
  double w = x2_ - x1_;
  double h = y2_ - y1_;

  ScopedPdfObject mk;
  annotDict->lookup("MK", &mk);
  PdfDictionary *mkDict = mk.isDict() ? mk.getDict() : nullptr;

  // Background.
  ScopedPdfObject bg;
  if (mkDict) mkDict->lookup("BG", &bg);
  if (isNonEmptyArray(bg)) {
    appendColorOperator(&bg, true, 0);
    out->appendf("0 0 {0:.2f} {1:.2f} re f\n", w, h);
  }

  ScopedPdfObject ft, ffObj;
  lookupFieldAttribute(field, "FT", &ft);
  lookupFieldAttribute(field, "Ff", &ffObj);
  int ff = ffObj.isInt() ? ffObj.getInt() : 0;

  ScopedPdfObject bc, ca;
  if (mkDict) {
    mkDict->lookup("BC", &bc);
    mkDict->lookup("CA", &ca);
  }

  // Border.
  if (mkDict && bw > 0) {
    PdfObject *color = isNonEmptyArray(bc) ? &bc : isNonEmptyArray(bg) ? &bg : nullptr;
    if (color) appendFieldBorder(color, ft.isName("Btn") && (ff & kFlagRadio) && !ca.isString());
  }

  // The form's fonts.
  ScopedPdfObject dr, drFonts;
  acroForm->lookup("DR", &dr);
  std::unique_ptr<FontDictionary> fonts;
  if (dr.isDict()) {
    dr.dictLookup("Font", &drFonts);
    if (drFonts.isDict())
      fonts = std::make_unique<FontDictionary>(xref_, nullptr, drFonts.getDict());
  }

  ScopedPdfObject daObj;
  lookupFieldAttribute(field, "DA", &daObj);
  if (daObj.isNull()) acroForm->lookup("DA", &daObj);
  const GString *da = daObj.isString() ? daObj.getString() : nullptr;

  // Contents by field type.
  ScopedPdfObject v;
  if (ft.isName()) lookupFieldAttribute(field, "V", &v);
  if (ft.isName("Btn")) {
    std::unique_ptr<GString> captionText(ca.isString() ? fieldText(ca.getString()) : nullptr);
    const GString *caption = captionText.get();
    if (ff & kFlagRadio) {
      ScopedPdfObject as;
      annotDict->lookup("AS", &as);
      if (v.isName() && as.isName() && !std::strcmp(v.getName(), as.getName())) {
        if (caption) {
          appendFieldText(caption, da, fonts.get(), false, 0, annotQuadCentered, false, true);
        } else if (isNonEmptyArray(bc)) {
          appendColorOperator(&bc, true, 0);
          appendCircle(0.5 * w, 0.5 * h, 0.2 * std::min(w, h), true);
        }
      }
    } else if (ff & kFlagPushbutton) {
      if (caption) {
        appendFieldText(caption, da, fonts.get(), false, 0, annotQuadCentered, false, false);
      }
    } else if (bool hasOn; v.isName(buttonOnState(annotDict, &hasOn).c_str())) {
      GString check("3");
      appendFieldText(caption ? caption : &check, da, fonts.get(), false, 0, annotQuadCentered,
                      false, true);
    }
  } else if (ft.isName("Tx")) {
    if (v.isString()) {
      int comb = 0;
      if (ff & kFlagComb) {
        ScopedPdfObject maxLen;
        lookupFieldAttribute(field, "MaxLen", &maxLen);
        if (maxLen.isInt()) comb = maxLen.getInt();
      }
      appendFieldText(fieldText(v.getString()).get(), da, fonts.get(), (ff & kFlagMultiline) != 0,
                      comb, readQuadding(field), true, false);
    }
  } else if (ft.isName("Ch")) {
    AnnotQuadding quadding = readQuadding(field);
    if (ff & kFlagCombo) {
      if (v.isString()) {
        appendFieldText(fieldText(v.getString()).get(), da, fonts.get(), false, 0, quadding, true,
                        false);
      }
    } else {
      appendChoiceList(field, &v, da, fonts.get(), quadding);
    }
  }

  setGeneratedAppearance(&dr, w, h);
}

// ---- the field tree

struct PageAnnotList::FieldScan {
  PdfDictionary *acroForm;
  bool all;
  std::set<std::pair<int, int>> visited;
};

void PageAnnotList::generateFieldAppearances(PdfDictionary *acroForm, bool all) {
  // The field tree is walked only when a widget of this page may get an
  // appearance.
  bool wanted = false;
  for (int i = 0; i < numAnnots_ && !wanted; ++i) {
    wanted = annots_[i]->getSubtype()->getType() == annotWidget &&
             (all || annots_[i]->getAppearance()->isNull());
  }
  if (!wanted) return;
  ScopedPdfObject fields;
  acroForm->lookup("Fields", &fields);
  if (!fields.isArray()) return;
  FieldScan scan{acroForm, all, {}};
  for (int i = 0; i < fields.arrayGetLength(); ++i) {
    ScopedPdfObject stored, field;
    fields.arrayGetNF(i, &stored);
    PdfRef ref = stored.isRef() ? stored.getRef() : PdfRef{-1, -1};
    fields.arrayGet(i, &field);
    if (field.isDict()) scanFieldAppearances(&field, ref, nullptr, &scan, 0);
  }
}

void PageAnnotList::scanFieldAppearances(PdfObject *node, PdfRef ref, PdfDictionary *parent,
                                         FieldScan *scan, int depth) {
  // A field tree deeper than the limit, or one that leads back to a field
  // met before, is not followed further.
  if (depth > kMaxFieldDepth) return;
  if (ref.num >= 0 && !scan->visited.insert({ref.num, ref.gen}).second) return;
  PdfDictionary *dict = node->getDict();
  ScopedPdfObject kids;
  dict->lookup("Kids", &kids);
  if (kids.isArray()) {
    for (int i = 0; i < kids.arrayGetLength(); ++i) {
      ScopedPdfObject stored, kid;
      kids.arrayGetNF(i, &stored);
      PdfRef kidRef = stored.isRef() ? stored.getRef() : PdfRef{-1, -1};
      kids.arrayGet(i, &kid);
      if (kid.isDict()) scanFieldAppearances(&kid, kidRef, dict, scan, depth + 1);
    }
    return;
  }
  Annot *annot = findAnnotByRef(ref.num, ref.gen);
  if (!annot) return;
  if (!scan->all) {
    ScopedPdfObject ap;
    dict->lookupNF("AP", &ap);
    if (!ap.isNull()) return;
  }
  ScopedPdfObject ownParent;
  dict->lookupNF("Parent", &ownParent);
  PdfDictionary *field = parent && ownParent.isNull() ? parent : dict;
  // Check boxes and radio buttons that carry an appearance for their own
  // on-state keep their appearances: the state (AS) chooses between them.
  ScopedPdfObject ft, ff;
  lookupFieldAttribute(field, "FT", &ft);
  lookupFieldAttribute(field, "Ff", &ff);
  bool hasOn;
  if (ft.isName("Btn") && !(ff.isInt() && (ff.getInt() & kFlagPushbutton))) {
    buttonOnState(dict, &hasOn);
    if (hasOn) return;
  }
  annot->buildFieldAppearance(field, dict, scan->acroForm);
}
