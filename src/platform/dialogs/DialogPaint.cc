/*
 * Draws the faces of dialog controls with filled rectangles, single pixels and GDI text. Borders,
 * arrows and tick marks are built from fill, and the control painters work from back to front:
 * face, border or mark, then text, then focus frame, so a changed order would hide parts. No state
 * is kept between calls; the font and background mode are those the caller left in the DC, while
 * the text colour is set here from the enabled flag.
 */
#include "platform/dialogs/DialogPaint.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/DialogFont.h"

namespace dialogpaint {

namespace {

// The side of a check box's square and of a radio button's circle.
const int kMarkSize = 13;
// From the mark's left edge to the text.
const int kTextOffset = 17;

COLORREF textColour(bool enabled) {
  return GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
}

void text(HDC dc, RECT r, const std::string &s, bool enabled, UINT format) {
  SetTextColor(dc, textColour(enabled));
  DrawTextA(dc, s.c_str(), static_cast<int>(s.size()), &r, format);
}

// The rectangle the text of a check box or radio button takes, for its
// focus frame.
RECT markTextRect(HDC dc, const RECT &r, const std::string &s) {
  RECT t = {r.left + kTextOffset, r.top, r.right, r.bottom};
  RECT size = t;
  // DT_CALCRECT measures without drawing and shrinks size to the text. With r = {0, 0, 100, 20}
  // and text 40 by 13 pixels, h is 13 and top is 3, so the frame becomes {16, 2, 58, 17}.
  DrawTextA(dc, s.c_str(), static_cast<int>(s.size()), &size, DT_SINGLELINE | DT_CALCRECT);
  int h = size.bottom - size.top;
  int top = r.top + (r.bottom - r.top - h) / 2;
  return {t.left - 1, top - 1, std::min<LONG>(size.right + 1, r.right), top + h + 1};
}

}  // namespace

void fill(HDC dc, const RECT &r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  // The brush belongs to this call; without the delete each fill would leak a GDI object.
  DeleteObject(brush);
}

void frame(HDC dc, const RECT &r, COLORREF colour) {
  // An empty or inverted rectangle draws nothing; otherwise the strips would land outside it.
  if (r.right <= r.left || r.bottom <= r.top) return;
  fill(dc, {r.left, r.top, r.right, r.top + 1}, colour);
  fill(dc, {r.left, r.bottom - 1, r.right, r.bottom}, colour);
  fill(dc, {r.left, r.top, r.left + 1, r.bottom}, colour);
  fill(dc, {r.right - 1, r.top, r.right, r.bottom}, colour);
}

void arrow(HDC dc, int cx, int cy, bool down, COLORREF colour) {
  // Four rows: 7, 5, 3 and 1 pixels wide.
  for (int row = 0; row < 4; ++row) {
    // Both directions cover the rows cy - 2 to cy + 1. With cy = 10 the widest row is at 8
    // pointing down and at 11 pointing up.
    int y = down ? cy - 2 + row : cy + 1 - row;
    fill(dc, {cx - 3 + row, y, cx + 4 - row, y + 1}, colour);
  }
}

void pushButton(HDC dc, const RECT &r, const std::string &s, bool enabled, bool pressed,
                bool isDefault, bool focused) {
  // Disabled wins over pressed, and for the border below pressed wins over default.
  COLORREF face = !enabled ? kDisabledFill : pressed ? kPressedFill : kButtonFill;
  COLORREF border = !enabled    ? kDisabledBorder
                    : pressed   ? kPressedBorder
                    : isDefault ? kDefaultBorder
                                : kButtonBorder;
  fill(dc, r, face);
  frame(dc, r, border);
  // The default button's frame is two pixels deep.
  if (enabled && isDefault && !pressed)
    frame(dc, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, border);
  // The text moves on a copy, so the focus frame below stays put while the button is pressed.
  RECT t = r;
  if (pressed) OffsetRect(&t, 1, 1);
  text(dc, t, s, enabled, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (focused && enabled) {
    RECT f = {r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
    DrawFocusRect(dc, &f);
  }
}

void checkBox(HDC dc, const RECT &r, const std::string &s, bool enabled, bool checked, bool pressed,
              bool focused) {
  // Centres the mark vertically: in a 20 pixel high control it starts (20 - 13) / 2 = 3 pixels
  // down.
  int top = r.top + (r.bottom - r.top - kMarkSize) / 2;
  RECT box = {r.left, top, r.left + kMarkSize, top + kMarkSize};
  fill(dc, box,
       !enabled  ? GetSysColor(COLOR_BTNFACE)
       : pressed ? kPressedFill
                 : RGB(255, 255, 255));
  frame(dc, box, enabled ? kMarkBorder : kDisabledBorder);
  if (checked) {
    // A tick two pixels thick: down from (3, 6) to (5, 8), then up to (9, 4).
    static const int kTick[][2] = {{3, 6}, {4, 7}, {5, 8}, {6, 7}, {7, 6}, {8, 5}, {9, 4}};
    COLORREF c = textColour(enabled);
    for (const auto &p : kTick)
      fill(dc, {box.left + p[0], box.top + p[1], box.left + p[0] + 1, box.top + p[1] + 2}, c);
  }
  text(dc, {r.left + kTextOffset, r.top, r.right, r.bottom}, s, enabled,
       DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  // Without text there is nothing to frame, so the focus then leaves no sign.
  if (focused && enabled && !s.empty()) {
    RECT f = markTextRect(dc, r, s);
    DrawFocusRect(dc, &f);
  }
}

void radioButton(HDC dc, const RECT &r, const std::string &s, bool enabled, bool checked,
                 bool pressed, bool focused) {
  int top = r.top + (r.bottom - r.top - kMarkSize) / 2;
  COLORREF ring = enabled ? kMarkBorder : kDisabledBorder;
  COLORREF inside = !enabled  ? GetSysColor(COLOR_BTNFACE)
                    : pressed ? kPressedFill
                              : RGB(255, 255, 255);
  COLORREF dot = textColour(enabled);
  const double centre = (kMarkSize - 1) / 2.0;
  for (int y = 0; y < kMarkSize; ++y) {
    for (int x = 0; x < kMarkSize; ++x) {
      // Distance from the middle pixel (6, 6) decides the colour: (0, 6) at 6.0 is ring, (8, 7) at
      // about 2.2 is dot when checked, and the corner (0, 0) at about 8.5 is skipped, which keeps
      // the background there.
      double d = std::hypot(x - centre, y - centre);
      if (d >= 6.5) continue;
      COLORREF c = d >= 5.5 ? ring : checked && d < 2.6 ? dot : inside;
      SetPixel(dc, r.left + x, top + y, c);
    }
  }
  text(dc, {r.left + kTextOffset, r.top, r.right, r.bottom}, s, enabled,
       DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  if (focused && enabled && !s.empty()) {
    RECT f = markTextRect(dc, r, s);
    DrawFocusRect(dc, &f);
  }
}

void groupBox(HDC dc, const RECT &r, const std::string &s, bool enabled) {
  DialogFontMetrics m = dialogFontMetrics();
  // The top line runs through the middle of the caption's height.
  int lineY = r.top + m.height / 2;
  frame(dc, {r.left, lineY, r.right, r.bottom}, kGroupLine);
  if (s.empty()) return;
  RECT size = {r.left + 8, r.top, r.right - 8, r.top + m.height};
  DrawTextA(dc, s.c_str(), static_cast<int>(s.size()), &size, DT_SINGLELINE | DT_CALCRECT);
  // The text breaks the line, with a pixel of room on each side.
  RECT behind = {r.left + 6, r.top, std::min<LONG>(size.right + 2, r.right - 6), r.top + m.height};
  // Must come after the frame, whose line it erases, and before the caption, which it would cover.
  fill(dc, behind, GetSysColor(COLOR_BTNFACE));
  text(dc, {r.left + 8, r.top, r.right - 8, r.top + m.height}, s, enabled,
       DT_LEFT | DT_TOP | DT_SINGLELINE);
}

void staticText(HDC dc, const RECT &r, const std::string &s, bool enabled) {
  // Without DT_SINGLELINE, line breaks in the text start new lines.
  text(dc, r, s, enabled, DT_LEFT | DT_TOP);
}

}  // namespace dialogpaint
