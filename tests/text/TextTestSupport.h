// Helpers for the text layout tests: a page on an upside-down 72 dpi
// device (612 x 792), a font with chosen metrics, and glyphs placed by their
// device-space position.
#pragma once

#include <string>
#include <vector>

#include "config/EngineSettings.h"
#include "content/GraphicsState.h"
#include "support/ScopedEngineSettings.h"
#include "text/TextPage.h"
#include "util/GString.h"

// Installs a fresh settings object as the current one for the test's life.
using ScopedTextSettings = ScopedEngineSettings;

class TextHarness {
 public:
  explicit TextHarness(bool rawOrder, double ascent = 0.75, double descent = -0.25)
      : state(72, 72, box, 0, true), page(rawOrder) {
    metrics.ascent = ascent;
    metrics.descent = descent;
    startPage();
  }

  void startPage() {
    page.startPage(&state, currentEngineSettings());
    fontA = new TextFontInfo(fakeFont(0), "A", 0, metrics);
    fontB = new TextFontInfo(fakeFont(1), "B", 0, metrics);
    setFont(fontB, 10);
    setFont(fontA, 10);
  }

  void setFont(TextFontInfo *info, double size) {
    state.font = info->font_;
    state.fontSize = size;
    page.setCurrentFont(info, size);
  }

  // One glyph at device (x, y) with device advance w along +x; code points
  // from u.  nBytes is the content bytes it stands for.
  void glyph(double x, double y, double w, std::u32string u, int nBytes = 1, uint32_t code = 0) {
    if (!code && u.size() == 1) code = u[0];
    page.addChar(&state, x, 792 - y, w, 0, code, nBytes,
                 reinterpret_cast<const uint32_t *>(u.data()), static_cast<int>(u.size()));
  }

  // A string drawn glyph by glyph from device (x, y), each glyph w wide.
  double show(const std::u32string &text, double x, double y, double w) {
    for (char32_t c : text) {
      glyph(x, y, w, std::u32string(1, c));
      x += w;
    }
    return x;
  }

  void end() {
    page.finishPage();
    page.coalesce(false, false);
  }

  // Text of every line of the reading order, words joined as in the line.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (TextFlow *f = page.flows_; f; f = f->next_)
      for (TextBlock *b = f->blocks_; b; b = b->next_)
        for (TextLine *l = b->lines_; l; l = l->next_) {
          std::string s;
          for (int i = 0; i < l->length_; ++i) s += static_cast<char>(l->chars_[i]);
          out.push_back(s);
        }
    return out;
  }

  std::vector<std::string> rawWords() const {
    std::vector<std::string> out;
    for (TextWord *w = page.rawWords_; w; w = w->next_) {
      std::string s;
      for (int i = 0; i < w->length_; ++i) s += static_cast<char>(w->chars_[i]);
      out.push_back(s);
    }
    return out;
  }

  static GfxFont *fakeFont(int i) {
    static char tags[4];
    return reinterpret_cast<GfxFont *>(&tags[i]);
  }

  double box[4] = {0, 0, 612, 792};
  GraphicsState state;
  TextPage page;
  TextFontMetrics metrics;
  TextFontInfo *fontA = nullptr;
  TextFontInfo *fontB = nullptr;
};

// The UTF-16 units of a result as a narrow string (ASCII tests) or the
// bytes of a byte string.
inline std::u16string units(GString *s) {
  std::u16string out;
  if (s->getCharSize() == 2) {
    for (int i = 0; i < s->getLength(); ++i) out.push_back(static_cast<GString16 *>(s)->getUnit(i));
  } else {
    for (int i = 0; i < s->getLength(); ++i)
      out.push_back(static_cast<unsigned char>(s->getChar(i)));
  }
  return out;
}
