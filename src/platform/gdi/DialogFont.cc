// The dialog font and the text calls of the drawing layer (DrawTextA,
// GetTextExtentPoint32A, TextOutA).  The face is looked up once through the
// font service (the URW sans of the installed fonts, else the desktop's
// sans-serif face) and each glyph is rendered once, anti-aliased, and kept
// as a coverage mask that the device context blends in the text colour.
#include "platform/gdi/DialogFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/fonts/SystemFonts.h"
#include "platform/gdi/GdiObjects.h"

namespace {

// 8 points on the 96 dpi screen, the dialogs' font size.
const int kPointSize = 8;
const int kScreenDpi = 96;

// Coverage holds width × height bytes with no padding between rows. It stays empty for a glyph
// with nothing to draw, such as a space, while advance still moves the pen.
struct Glyph {
  int left = 0, top = 0;  // the mask's corner from the pen on the baseline
  int width = 0, height = 0;
  int advance = 0;
  std::vector<uint8_t> coverage;
};

// Everything here is shared by all callers and may be touched only while fontLock is held.
struct FontState {
  // Set before the first attempt, so a failed lookup is remembered and not repeated for every
  // text.
  bool tried = false;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  DialogFontMetrics metrics;
  std::unordered_map<char32_t, Glyph> glyphs;
};

// Not recursive: functions ending in Locked expect the caller to hold it, and a holder must not
// call dialogFontMetrics, dialogTextAdvances, dialogTextWidth or dialogDrawText.
std::mutex fontLock;
FontState &font() {
  // Never deleted, so text calls made while static objects are being destroyed still find a valid
  // state.
  static auto *f = new FontState;
  return *f;
}

// The file and face index the font service gives for the families, in order.
bool findFace(std::string *file, int *index) {
  static const char *const kFamilies[] = {"Nimbus Sans", "DejaVu Sans", "sans-serif"};
  return platformMatchFontFace(kFamilies, 3, file, index);
}

// Loads the face on first use; false when there is none (texts then take
// room but draw nothing).
bool loadFaceLocked(FontState &f) {
  if (f.tried) return f.face != nullptr;
  f.tried = true;
  std::string file;
  int index = 0;
  if (!findFace(&file, &index)) return false;
  if (FT_Init_FreeType(&f.library) != 0) {
    f.library = nullptr;
    return false;
  }
  // FreeType takes sizes in 1/64 point, and a width of 0 means the same as the height. 8 points at
  // 96 dpi come to about 10.67 pixels per em.
  if (FT_New_Face(f.library, file.c_str(), index, &f.face) != 0 ||
      FT_Set_Char_Size(f.face, 0, kPointSize * 64, kScreenDpi, kScreenDpi) != 0) {
    // The face belongs to the library, so it is released first. Clearing both pointers makes later
    // calls take the no-face path.
    if (f.face) FT_Done_Face(f.face);
    f.face = nullptr;
    FT_Done_FreeType(f.library);
    f.library = nullptr;
    return false;
  }
  const FT_Size_Metrics &m = f.face->size->metrics;
  // Metrics are in 1/64 pixel and both parts round up so no row is lost: an ascender of 650 gives
  // 11. The descender is negative below the baseline, hence the sign change: -150 gives 3.
  f.metrics.ascent = static_cast<int>((m.ascender + 63) >> 6);
  int descent = static_cast<int>((-m.descender + 63) >> 6);
  f.metrics.height = std::max(f.metrics.ascent + descent, static_cast<int>((m.height + 32) >> 6));
  return true;
}

// Needs fontLock held and loadFaceLocked called before. The reference stays good after later
// insertions, because unordered_map does not move its elements and nothing erases them.
const Glyph &glyphLocked(FontState &f, char32_t c) {
  auto it = f.glyphs.find(c);
  if (it != f.glyphs.end()) return it->second;
  Glyph g;
  // Stands in when there is no face or the glyph fails to load, so the text still takes up room.
  // That result is cached too.
  g.advance = f.metrics.height / 2;
  if (f.face) {
    // A character the face lacks gives index 0, which loads the face's missing-glyph shape.
    FT_UInt index = FT_Get_Char_Index(f.face, c);
    if (FT_Load_Glyph(f.face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0) {
      FT_GlyphSlot slot = f.face->glyph;
      const FT_Bitmap &b = slot->bitmap;
      // Rounded to whole pixels, so 450/64 becomes 7. It is read ahead of the bitmap test because
      // blank glyphs need it as well.
      g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
      if (b.pixel_mode == FT_PIXEL_MODE_GRAY && b.width > 0 && b.rows > 0) {
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(b.width);
        g.height = static_cast<int>(b.rows);
        g.coverage.resize(static_cast<size_t>(g.width) * g.height);
        // The slot's bitmap is overwritten by the next load, so the mask is copied. Rows go one at
        // a time since pitch can be larger than width.
        for (int y = 0; y < g.height; ++y)
          std::copy_n(b.buffer + static_cast<ptrdiff_t>(y) * b.pitch, g.width,
                      g.coverage.begin() + static_cast<ptrdiff_t>(y) * g.width);
      }
    }
  }
  return f.glyphs.emplace(c, std::move(g)).first->second;
}

// Decodes one UTF-8 sequence at p; 0 when the bytes there are not one.
int utf8Sequence(const unsigned char *p, size_t left, char32_t *out) {
  int n = p[0] >= 0xF0 && p[0] < 0xF5 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC2 ? 2 : 0;
  if (n == 0 || static_cast<size_t>(n) > left) return 0;
  // The mask keeps the lead byte's payload bits. For E2 82 AC, n is 3 and c goes from 2 to 0x82 to
  // 0x20AC.
  char32_t c = p[0] & (0x7F >> n);
  for (int i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (p[i] & 0x3F);
  }
  // Smallest code point allowed for each length, indexed by n. It rejects overlong forms: E0 80 AF
  // decodes to 0x2F, below 0x800. Surrogate values are refused too.
  static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0;
  *out = c;
  return n;
}

}  // namespace

DialogFontMetrics dialogFontMetrics() {
  std::lock_guard<std::mutex> g(fontLock);
  FontState &f = font();
  loadFaceLocked(f);
  return f.metrics;
}

// A byte that starts no valid sequence becomes the code point of the same value, and decoding
// resumes at the next byte. E9 followed by a space thus gives U+00E9 and the space. Null bytes
// give an empty string.
std::u32string dialogTextFromBytes(const char *bytes, size_t length) {
  std::u32string out;
  const auto *p = reinterpret_cast<const unsigned char *>(bytes);
  for (size_t i = 0; p && i < length;) {
    char32_t c = p[i];
    int n = c >= 0x80 ? utf8Sequence(p + i, length - i, &c) : 1;
    if (n == 0) {
      c = p[i];
      n = 1;
    }
    out += c;
    i += static_cast<size_t>(n);
  }
  return out;
}

std::u32string dialogTextFromUnits(const std::u16string &units) {
  std::u32string out;
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    // A high and a low half join into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // 0x1F600. An unpaired half is passed on unchanged.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    out += c;
  }
  return out;
}

// One entry per code point, the same whole-pixel steps dialogDrawText takes, so measured and drawn
// positions agree.
std::vector<int> dialogTextAdvances(const std::u32string &text) {
  std::lock_guard<std::mutex> g(fontLock);
  FontState &f = font();
  loadFaceLocked(f);
  std::vector<int> advances;
  advances.reserve(text.size());
  for (char32_t c : text) advances.push_back(glyphLocked(f, c).advance);
  return advances;
}

// Takes no lock itself, since dialogTextAdvances does and a second lock would deadlock.
int dialogTextWidth(const std::u32string &text) {
  int width = 0;
  for (int a : dialogTextAdvances(text)) width += a;
  return width;
}

// x is the pen's start. Each mask sits glyph.top rows above the baseline, so that value is
// subtracted.
void dialogDrawText(HDC dc, int x, int baseline, const std::u32string &text, COLORREF colour) {
  std::lock_guard<std::mutex> g(fontLock);
  FontState &f = font();
  if (!loadFaceLocked(f)) return;
  for (char32_t c : text) {
    const Glyph &glyph = glyphLocked(f, c);
    if (!glyph.coverage.empty())
      platformBlendCoverage(dc, x + glyph.left, baseline - glyph.top, glyph.width, glyph.height,
                            glyph.coverage.data(), glyph.width, colour);
    x += glyph.advance;
  }
}

// ---- the text calls ------------------------------------------------------------------------

namespace {

// A line of DrawText: its characters and the one to underline (-1 none).
struct TextLine {
  std::u32string text;
  int underline = -1;
};

// There is always at least one line, so empty text still measures one line high. CR LF counts as
// one break, and a trailing break adds an empty line.
std::vector<TextLine> splitForDrawing(const std::u32string &text, UINT format) {
  std::vector<TextLine> lines(1);
  bool prefixes = !(format & DT_NOPREFIX);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (!(format & DT_SINGLELINE) && (c == '\n' || c == '\r')) {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
      continue;
    }
    // "&File" becomes "File" with underline 0, and "&&" becomes a single "&". The first mark on a
    // line wins, and a lone "&" at the end of the text is kept. The index counts characters after
    // the marks are removed.
    if (prefixes && c == '&' && i + 1 < text.size()) {
      c = text[++i];
      if (c != '&' && lines.back().underline < 0)
        lines.back().underline = static_cast<int>(lines.back().text.size());
    }
    lines.back().text += c;
  }
  return lines;
}

}  // namespace

int DrawTextA(HDC dc, LPCSTR text, int length, RECT *rect, UINT format) {
  if (!dc || !text || !rect) return 0;
  size_t n = length < 0 ? strlen(text) : static_cast<size_t>(length);
  std::vector<TextLine> lines = splitForDrawing(dialogTextFromBytes(text, n), format);
  DialogFontMetrics m = dialogFontMetrics();
  int width = 0;
  for (const TextLine &l : lines) width = std::max(width, dialogTextWidth(l.text));
  const int height = m.height * static_cast<int>(lines.size());
  // Only measures: left and top stay, right and bottom are set, and nothing is drawn.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + width;
    rect->bottom = rect->top + height;
    return height;
  }
  int top = rect->top;
  // Vertical placement applies to single-line text only. A 21-pixel rectangle with a 13-pixel line
  // starts it 4 pixels down.
  if ((format & DT_SINGLELINE) && (format & DT_VCENTER))
    top = rect->top + (rect->bottom - rect->top - m.height) / 2;
  else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM))
    top = rect->bottom - m.height;
  // The saved state lets RestoreDC undo the clipping, which would otherwise affect later drawing
  // on this DC.
  int saved = SaveDC(dc);
  IntersectClipRect(dc, rect->left, rect->top, rect->right, rect->bottom);
  COLORREF colour = GetTextColor(dc);
  for (const TextLine &l : lines) {
    std::vector<int> advances = dialogTextAdvances(l.text);
    int w = 0;
    for (int a : advances) w += a;
    int x = rect->left;
    if (format & DT_CENTER) x = rect->left + (rect->right - rect->left - w) / 2;
    // Tested after DT_CENTER, so right alignment wins when both flags are set.
    if (format & DT_RIGHT) x = rect->right - w;
    dialogDrawText(dc, x, top + m.ascent, l.text, colour);
    if (l.underline >= 0 && !(format & DT_HIDEPREFIX)) {
      // The advances before the marked character give the bar's left edge and its own advance the
      // width. The bar is one pixel high, starting one row below the baseline position.
      int ux = x;
      for (int i = 0; i < l.underline; ++i) ux += advances[static_cast<size_t>(i)];
      RECT u = {ux, top + m.ascent + 1, ux + advances[static_cast<size_t>(l.underline)],
                top + m.ascent + 2};
      HBRUSH brush = CreateSolidBrush(colour);
      FillRect(dc, &u, brush);
      DeleteObject(brush);
    }
    top += m.height;
  }
  RestoreDC(dc, saved);
  return height;
}

// y is the top of the line, so the ascent is added to reach the baseline. Null text is accepted
// with length 0, and "&" and line breaks get no special handling.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
  if (!dc || (!text && length > 0) || length < 0) return FALSE;
  DialogFontMetrics m = dialogFontMetrics();
  dialogDrawText(dc, x, y + m.ascent, dialogTextFromBytes(text, static_cast<size_t>(length)),
                 GetTextColor(dc));
  return TRUE;
}

// The DC plays no part, as all text is measured with the one dialog font. Empty text has width 0
// but still the full line height.
BOOL GetTextExtentPoint32A(HDC, LPCSTR text, int length, SIZE *size) {
  if (!size || (!text && length > 0) || length < 0) return FALSE;
  size->cx = dialogTextWidth(dialogTextFromBytes(text, static_cast<size_t>(length)));
  size->cy = dialogFontMetrics().height;
  return TRUE;
}
