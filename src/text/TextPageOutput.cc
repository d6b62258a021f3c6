// Text output: a page's text as a string (getText, for a rectangle) or as a
// file dump (dump, the whole page), in raw order, reading order or physical
// layout.
//
// With the "Unicode" switch on the text is UTF-16 (a file dump little-endian
// with a byte order mark per page) and lines end in CR LF; with it off the
// characters go through the text encoding's map, unmapped ones dropped, and
// lines end as configured.  Mixed-direction runs are written in display
// order between embedding marks: on a left-to-right page a right-to-left run
// appears reversed between U+202B and U+202C, on a right-to-left page the
// whole text sits in U+202B ... U+202C with left-to-right runs in U+202A
// ... U+202C.
//
// Physical layout places line fragments by output column so that columns of
// text stay side by side; the columns come from coalescing.
#include <memory>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "config/EngineSettings.h"
#include "font/UnicodeMap.h"
#include "text/TextPage.h"
#include "text/TextUnicodeTables.h"
#include "util/GString.h"
#include "util/SharedRef.h"

namespace {

// Appends code points to a result string of either kind.
struct TextSink {
  GString *s;
  UnicodeMap *uMap;
  bool wide;  // a GString16
  int eolMode;

  void put(uint32_t c) {
    if (wide) {
      s->appendCodePoint(static_cast<int>(c));
    } else if (uMap) {
      char buf[8];
      int n = uMap->mapUnicode(c, buf, sizeof(buf));
      s->appendBytes(buf, n);
    }
  }
  void eol() {
    if (wide || eolMode == 1) {
      put(0x0D);
      put(0x0A);
    } else if (eolMode == 2) {
      put(0x0D);
    } else {
      put(0x0A);
    }
  }
};

// The settings the output reads once per call.
struct TextOutputSettings {
  bool unicode = true;
  int eol = 1;
  bool pageBreaks = true;
  SharedRef<UnicodeMap> uMap;

  explicit TextOutputSettings(EngineSettings *settings) {
    if (settings) {
      unicode = settings->getUnicodeText();
      eol = settings->getTextEOL();
      pageBreaks = settings->getTextPageBreaks();
      if (!unicode) uMap = SharedRef<UnicodeMap>::adopt(settings->getTextEncodingMap());
    }
  }

  GString *newString() const { return unicode ? new GString16() : new GString(); }
};

bool meets(double xMin, double yMin, double xMax, double yMax, double bxMin, double byMin,
           double bxMax, double byMax) {
  return byMin <= yMax && yMin <= byMax && bxMin <= xMax && xMin <= bxMax;
}

int pageDominantRotation(const TextLineFragment &f) {
  return f.line->block_->page_->dominantRotation_;
}

// Across order of a rotation: 0 by yMin, 1 larger xMax first, 2 larger yMin
// first, 3 by xMax.
double acrossKey(int rot, const TextLineFragment &f) {
  switch (rot) {
    case 0:
      return f.yMin;
    case 1:
      return -f.xMax;
    case 2:
      return -f.yMin;
    default:
      return f.xMax;
  }
}

// Along order of a rotation, for ties of the top-down comparators.
double topDownTieKey(int rot, const TextLineFragment &f) {
  switch (rot) {
    case 0:
      return f.xMin;
    case 1:
      return f.yMin;
    case 2:
      return -f.xMax;
    default:
      return -f.yMax;
  }
}

int compareTopDown(int rot, const TextLineFragment &a, const TextLineFragment &b, double eps) {
  double d = acrossKey(rot, a) - acrossKey(rot, b);
  if (eps > 0 ? std::fabs(d) >= eps : d != 0) return textSign(d);
  return textSign(topDownTieKey(rot, a) - topDownTieKey(rot, b));
}

int compareColumn(int rot, const TextLineFragment &a, const TextLineFragment &b) {
  if (a.column < b.column + b.columnWidth() && b.column < a.column + a.columnWidth())
    return textSign(acrossKey(rot, a) - acrossKey(rot, b));
  return a.column < b.column ? -1 : a.column > b.column ? 1 : 0;
}

template <class Cmp>
void stableSortFragments(std::vector<TextLineFragment> &frags, size_t from, size_t to, Cmp cmp) {
  std::stable_sort(
      frags.begin() + from, frags.begin() + to,
      [cmp](const TextLineFragment &a, const TextLineFragment &b) { return cmp(a, b) < 0; });
}

// Groups fragments into text lines by baseline band, then orders each
// group by column.
void groupIntoTextLines(std::vector<TextLineFragment> &frags, bool oneRotation) {
  size_t i = 0;
  while (i < frags.size()) {
    double band = 0.5 * frags[i].line->firstFontSize();
    size_t j = i + 1;
    while (j < frags.size() && std::fabs(frags[j].baseline - frags[i].baseline) < band) ++j;
    if (oneRotation) {
      stableSortFragments(frags, i, j, TextLineFragment::compareColumnLine);
    } else {
      stableSortFragments(frags, i, j, TextLineFragment::compareColumnDominant);
    }
    i = j;
  }
}

// Little-endian bytes of a UTF-16 string.
void sendString(void *stream, ByteOutputCallback callback, GString *s) {
  if (s->getLength() == 0) return;
  if (s->getCharSize() == 2) {
    const uint16_t *units = static_cast<GString16 *>(s)->getUnits();
    std::string bytes;
    bytes.reserve(2 * s->getLength());
    for (int i = 0; i < s->getLength(); ++i) {
      bytes.push_back(static_cast<char>(units[i] & 0xFF));
      bytes.push_back(static_cast<char>(units[i] >> 8));
    }
    callback(stream, bytes.data(), static_cast<int>(bytes.size()));
  } else {
    callback(stream, s->getCString(), s->getLength());
  }
  s->clear();
}

// After a word in raw order: an end of line when the next word is on
// another baseline or runs in another direction, else a space when there is
// a gap before it along the writing direction.  Baseline jump and gap are
// measured against the larger of the two sizes, so that the return from a
// subscript or superscript to the line's baseline, and the small space set
// after one, do not break or split the text that follows.  A next word that
// lies wholly before this one (text drawn out of order along the line) is a
// separate word too.
void rawSeparator(const TextWord *w, TextSink *sink) {
  const TextWord *n = w->next_;
  double size = n ? std::max(w->fontSize_, n->fontSize_) : 0;
  if (!n || n->rotation_ != w->rotation_ || std::fabs(n->baseline_ - w->baseline_) >= 0.5 * size) {
    sink->eol();
  } else if (w->gapTo(n) > 0.115 * size || n->gapTo(w) >= 0) {
    sink->put(0x20);
  }
}

}  // namespace

int TextPage::writeFragment(const uint32_t *text, int len, UnicodeMap *uMap, GString *s) {
  bool wide = s->getCharSize() == 2;
  TextSink sink{s, uMap, wide, 0};
  if (!wide && (!uMap || !uMap->isUnicode())) {
    int before = s->getLength();
    for (int i = 0; i < len; ++i) sink.put(text[i]);
    return s->getLength() - before;
  }
  if (dominantLeftToRight_) {
    int i = 0;
    while (i < len) {
      int j = i;
      while (j < len && !isRightToLeftChar(text[j])) sink.put(text[j++]);
      i = j;
      while (j < len && !isLeftToRightChar(text[j])) ++j;
      if (j > i) {
        sink.put(0x202B);
        for (int k = j - 1; k >= i; --k) sink.put(text[k]);
        sink.put(0x202C);
      }
      i = j;
    }
  } else {
    sink.put(0x202B);
    int i = len - 1;
    while (i >= 0) {
      int j = i;
      while (j >= 0 && !isLeftToRightChar(text[j])) sink.put(text[j--]);
      i = j;
      while (j >= 0 && !isRightToLeftChar(text[j])) --j;
      if (j < i) {
        sink.put(0x202A);
        for (int k = j + 1; k <= i; ++k) sink.put(text[k]);
        sink.put(0x202C);
      }
      i = j;
    }
    sink.put(0x202C);
  }
  return len;
}

GString *TextPage::getText(double xMin, double yMin, double xMax, double yMax,
                           bool physicalLayout) {
  TextOutputSettings cfg(settings_.get());
  std::unique_ptr<GString> held(cfg.newString());
  GString *s = held.get();
  if (!cfg.unicode && !cfg.uMap) return held.release();
  TextSink sink{s, cfg.uMap.get(), cfg.unicode, cfg.eol};

  if (rawOrder_) {
    for (TextWord *w = rawWords_; w; w = w->next_) {
      if (!meets(xMin, yMin, xMax, yMax, w->xMin_, w->yMin_, w->xMax_, w->yMax_)) continue;
      writeFragment(w->chars_, w->length_, cfg.uMap.get(), s);
      rawSeparator(w, &sink);
    }
    return held.release();
  }

  if (!physicalLayout) {
    for (TextFlow *f = flows_; f; f = f->next_) {
      if (!meets(xMin, yMin, xMax, yMax, f->xMin_, f->yMin_, f->xMax_, f->yMax_)) continue;
      for (TextBlock *b = f->blocks_; b; b = b->next_) {
        if (!meets(xMin, yMin, xMax, yMax, b->xMin_, b->yMin_, b->xMax_, b->yMax_)) continue;
        for (TextLine *l = b->lines_; l; l = l->next_) {
          if (!meets(xMin, yMin, xMax, yMax, l->xMin_, l->yMin_, l->xMax_, l->yMax_)) continue;
          bool any = false;
          for (TextWord *w = l->words_; w; w = w->next_) {
            if (!meets(xMin, yMin, xMax, yMax, w->xMin_, w->yMin_, w->xMax_, w->yMax_)) continue;
            for (int i = 0; i < w->length_; ++i) sink.put(w->chars_[i]);
            sink.put(0x20);
            any = true;
          }
          if (any) sink.eol();
        }
      }
    }
    return held.release();
  }

  // Physical layout: the parts of lines inside the rectangle, by column.
  std::vector<TextLineFragment> frags;
  frags.reserve(256);
  bool oneRotation = true;
  for (int bi = 0; bi < blockCount_; ++bi) {
    TextBlock *b = blocks_[bi];
    if (!(xMin < b->xMax_ && b->xMin_ < xMax && yMin < b->yMax_ && b->yMin_ < yMax)) continue;
    for (TextLine *l = b->lines_; l; l = l->next_) {
      if (!(xMin < l->xMax_ && l->xMin_ < xMax && yMin < l->yMax_ && l->yMin_ < yMax)) continue;
      int r = l->rotation_;
      double mid = (r == 0 || r == 2) ? (l->yMin_ + l->yMax_) / 2 : (l->xMin_ + l->xMax_) / 2;
      double lo = (r == 0 || r == 2) ? yMin : xMin, hi = (r == 0 || r == 2) ? yMax : xMax;
      if (!(lo < mid && mid < hi)) continue;
      double aLo = (r == 0 || r == 2) ? xMin : yMin, aHi = (r == 0 || r == 2) ? xMax : yMax;
      int first = -1, last = -1;
      for (int k = 0; k < l->length_; ++k) {
        double m = (l->charEdges_[k] + l->charEdges_[k + 1]) / 2;
        bool inFirst = r < 2 ? m > aLo : m < aHi;
        bool inLast = r < 2 ? m < aHi : m > aLo;
        if (first < 0 && inFirst) first = k;
        if (inLast) last = k;
      }
      // A rectangle narrower than a character gives an empty fragment,
      // which is left out.
      if (first < 0 || last < first) continue;
      if (!frags.empty() && frags.back().line->rotation_ != r) oneRotation = false;
      TextLineFragment frag;
      frag.init(l, first, last - first + 1);
      frags.push_back(frag);
    }
  }
  if (frags.empty()) return held.release();
  for (auto &f : frags) f.computeBox(oneRotation);
  assignFragmentColumns(frags.data(), static_cast<int>(frags.size()), oneRotation);
  if (oneRotation) {
    stableSortFragments(frags, 0, frags.size(), TextLineFragment::compareTopDownLine);
  } else {
    stableSortFragments(frags, 0, frags.size(), TextLineFragment::compareTopDownDominant);
  }
  groupIntoTextLines(frags, oneRotation);

  int col = 0;
  bool multiLine = false;
  for (size_t i = 0; i < frags.size(); ++i) {
    TextLineFragment &f = frags[i];
    if (f.column < col || (i > 0 && std::fabs(f.baseline - frags[i - 1].baseline) >
                                        0.5 * frags[i - 1].line->firstFontSize())) {
      sink.eol();
      col = 0;
      multiLine = true;
    }
    for (; col < f.column; ++col) sink.put(0x20);
    col += writeFragment(f.line->chars_ + f.start, f.length, cfg.uMap.get(), s);
  }
  if (multiLine) sink.eol();
  return held.release();
}

void TextPage::dump(void *stream, ByteOutputCallback callback, bool physicalLayout) {
  TextOutputSettings cfg(settings_.get());
  if (!cfg.unicode && !cfg.uMap) return;
  std::unique_ptr<GString> held(cfg.newString());
  GString *s = held.get();
  TextSink sink{s, cfg.uMap.get(), cfg.unicode, cfg.eol};
  auto flushIfLarge = [&]() {
    if (s->getLength() >= 65536) sendString(stream, callback, s);
  };

  if (cfg.unicode) callback(stream, "\xFF\xFE", 2);

  if (rawOrder_) {
    for (TextWord *w = rawWords_; w; w = w->next_) {
      writeFragment(w->chars_, w->length_, cfg.uMap.get(), s);
      rawSeparator(w, &sink);
      flushIfLarge();
    }
  } else if (!physicalLayout) {
    for (TextFlow *f = flows_; f; f = f->next_) {
      for (TextBlock *b = f->blocks_; b; b = b->next_) {
        for (TextLine *l = b->lines_; l; l = l->next_) {
          int n = l->length_;
          // A hyphen that breaks a word across lines is dropped.
          if (l->hyphenated_ && (l->next_ || b->next_)) --n;
          writeFragment(l->chars_, n, cfg.uMap.get(), s);
          if (!l->hyphenated_) {
            if (l->next_) {
              sink.put(0x20);
            } else if (b->next_) {
              if (b->next_->firstFontSize() == b->firstFontSize()) {
                sink.put(0x20);
              } else {
                sink.eol();
              }
            }
          }
          flushIfLarge();
        }
      }
      sink.eol();
      sink.eol();
    }
  } else {
    std::vector<TextLineFragment> frags;
    for (int bi = 0; bi < blockCount_; ++bi)
      for (TextLine *l = blocks_[bi]->lines_; l; l = l->next_) {
        TextLineFragment frag;
        frag.init(l, 0, l->length_);
        frag.computeBox(true);
        frags.push_back(frag);
      }
    stableSortFragments(frags, 0, frags.size(), TextLineFragment::compareTopDownDominant);
    groupIntoTextLines(frags, false);
    int col = 0;
    for (size_t i = 0; i < frags.size(); ++i) {
      TextLineFragment &f = frags[i];
      for (; col < f.column; ++col) sink.put(0x20);
      col += writeFragment(f.line->chars_ + f.start, f.length, cfg.uMap.get(), s);
      double fs = f.line->firstFontSize();
      bool last = i + 1 == frags.size();
      if (last || frags[i + 1].column < col ||
          std::fabs(frags[i + 1].baseline - f.baseline) > 0.5 * fs) {
        int d = 1;
        if (!last) {
          // A zero or non-finite ratio gives one line end.
          double ratio = (frags[i + 1].baseline - f.baseline) / fs;
          d = !std::isfinite(ratio) || ratio < 1 ? 1 : ratio >= 5 ? 5 : static_cast<int>(ratio);
        }
        for (int k = 0; k < d; ++k) sink.eol();
        col = 0;
      }
      flushIfLarge();
    }
  }

  if (cfg.pageBreaks) sink.put(0x0C);
  sendString(stream, callback, s);
}

// ---- fragments

void TextLineFragment::computeBox(bool oneRotation) {
  TextLine *l = line;
  double e0 = l->charEdges_[start], e1 = l->charEdges_[start + length];
  TextBlock *B = l->block_;
  int p = B->page_->dominantRotation_;
  int r = l->rotation_;
  double W = B->xMax_ - B->xMin_, H = B->yMax_ - B->yMin_;
  baseline = l->baseline_;
  // A block without width or height cannot carry fractions: the fragment
  // keeps the line's own orientation then.
  if (oneRotation || (r == 0 && p == 0) || !(W != 0 && H != 0 && std::isfinite(W / H))) {
    xMin = l->xMin_;
    xMax = l->xMax_;
    yMin = l->yMin_;
    yMax = l->yMax_;
    switch (r) {
      case 0:
        xMin = e0, xMax = e1;
        break;
      case 1:
        yMin = e0, yMax = e1;
        break;
      case 2:
        xMin = e1, xMax = e0;
        break;
      default:
        yMin = e1, yMax = e0;
        break;
    }
    return;
  }
  double a0, a1, c0, c1, cb;
  switch (r) {
    case 0:
      a0 = (e0 - B->xMin_) / W, a1 = (e1 - B->xMin_) / W;
      c0 = (l->yMin_ - B->yMin_) / H, c1 = (l->yMax_ - B->yMin_) / H,
      cb = (l->baseline_ - B->yMin_) / H;
      break;
    case 1:
      a0 = (e0 - B->yMin_) / H, a1 = (e1 - B->yMin_) / H;
      c0 = (B->xMax_ - l->xMax_) / W, c1 = (B->xMax_ - l->xMin_) / W,
      cb = (B->xMax_ - l->baseline_) / W;
      break;
    case 2:
      a0 = (B->xMax_ - e0) / W, a1 = (B->xMax_ - e1) / W;
      c0 = (B->yMax_ - l->yMax_) / H, c1 = (B->yMax_ - l->yMin_) / H,
      cb = (B->yMax_ - l->baseline_) / H;
      break;
    default:
      a0 = (B->yMax_ - e0) / H, a1 = (B->yMax_ - e1) / H;
      c0 = (l->xMin_ - B->xMin_) / W, c1 = (l->xMax_ - B->xMin_) / W,
      cb = (l->baseline_ - B->xMin_) / W;
      break;
  }
  switch (p) {
    case 0:
      xMin = B->xMin_ + a0 * W, xMax = B->xMin_ + a1 * W;
      yMin = B->yMin_ + c0 * H, yMax = B->yMin_ + c1 * H;
      baseline = B->yMin_ + cb * H;
      break;
    case 1:
      xMin = B->xMax_ - c1 * W, xMax = B->xMax_ - c0 * W;
      yMin = B->yMin_ + a0 * H, yMax = B->yMin_ + a1 * H;
      baseline = B->xMax_ - cb * W;
      break;
    case 2:
      xMin = B->xMax_ - a1 * W, xMax = B->xMax_ - a0 * W;
      yMin = B->yMax_ - c1 * H, yMax = B->yMax_ - c0 * H;
      baseline = B->yMax_ - cb * H;
      break;
    default:
      xMin = B->xMin_ + c0 * W, xMax = B->xMin_ + c1 * W;
      yMin = B->yMax_ - a1 * H, yMax = B->yMax_ - a0 * H;
      baseline = B->xMin_ + cb * W;
      break;
  }
}

void TextPage::assignFragmentColumns(TextLineFragment *frags, int count, bool oneRotation) {
  if (count <= 0) return;
  if (!oneRotation) {
    int minCol = frags[0].column;
    for (int i = 1; i < count; ++i) minCol = std::min(minCol, frags[i].column);
    for (int i = 0; i < count; ++i) frags[i].column -= minCol;
    return;
  }
  std::stable_sort(frags, frags + count, [](const TextLineFragment &a, const TextLineFragment &b) {
    return TextLineFragment::compareLeftRightLine(a, b) < 0;
  });
  int r = frags[0].line->rotation_;
  for (int i = 0; i < count; ++i) {
    TextLineFragment &F = frags[i];
    int col = 0;
    double fStart = r == 0 ? F.xMin : r == 1 ? F.yMin : r == 2 ? F.xMax : F.yMax;
    for (int j = 0; j < i; ++j) {
      TextLineFragment &G = frags[j];
      TextLine *gl = G.line;
      bool after = r == 0   ? F.xMin >= G.xMax
                   : r == 1 ? F.yMin >= G.yMax
                   : r == 2 ? F.xMax <= G.xMin
                            : F.yMax <= G.yMin;
      int c;
      if (after) {
        c = G.column + (gl->columns_[G.start + G.length] - gl->columns_[G.start]) + 1;
      } else {
        int k = G.start;
        for (; k < G.start + G.length; ++k) {
          double m = (gl->charEdges_[k] + gl->charEdges_[k + 1]) / 2;
          bool beyond = r < 2 ? fStart < m : fStart > m;
          if (beyond) break;
        }
        c = G.column + gl->columns_[k] - gl->columns_[G.start];
      }
      col = std::max(col, c);
    }
    F.column = col;
  }
}

int TextLineFragment::compareTopDownDominant(const TextLineFragment &a, const TextLineFragment &b) {
  return compareTopDown(pageDominantRotation(a), a, b, 0.01);
}

int TextLineFragment::compareTopDownLine(const TextLineFragment &a, const TextLineFragment &b) {
  return compareTopDown(a.line->rotation_, a, b, 0);
}

int TextLineFragment::compareLeftRightLine(const TextLineFragment &a, const TextLineFragment &b) {
  int c;
  switch (a.line->rotation_) {
    case 0:
      c = textSign(a.xMin - b.xMin);
      return c ? c : textSign(a.yMin - b.yMin);
    case 1:
      c = textSign(a.yMin - b.yMin);
      return c ? c : textSign(b.xMax - a.xMax);
    case 2:
      c = textSign(b.xMax - a.xMax);
      return c ? c : textSign(b.yMin - a.yMin);
    default:
      c = textSign(b.yMax - a.yMax);
      return c ? c : textSign(a.xMax - b.xMax);
  }
}

int TextLineFragment::compareColumnDominant(const TextLineFragment &a, const TextLineFragment &b) {
  return compareColumn(pageDominantRotation(a), a, b);
}

int TextLineFragment::compareColumnLine(const TextLineFragment &a, const TextLineFragment &b) {
  return compareColumn(a.line->rotation_, a, b);
}
