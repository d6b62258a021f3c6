// How the dialog controls look: the faces of push buttons (plain, default,
// pressed, disabled), check boxes and radio buttons with their marks, group
// boxes, static texts, the frames of fields and lists and the small arrows
// of drop-down lists and up-down controls.  Every function draws in client
// coordinates of the control's DC.
#pragma once

#include <string>

#include "platform/gdi/WinGdi.h"

namespace dialogpaint {

// Colours (COLORREF) of the controls beside the system colours.
const COLORREF kButtonFill = RGB(225, 225, 225);
const COLORREF kButtonBorder = RGB(173, 173, 173);
const COLORREF kPressedFill = RGB(204, 228, 247);
const COLORREF kPressedBorder = RGB(0, 84, 153);
const COLORREF kDefaultBorder = RGB(0, 120, 215);
const COLORREF kDisabledFill = RGB(204, 204, 204);
const COLORREF kDisabledBorder = RGB(191, 191, 191);
const COLORREF kMarkBorder = RGB(51, 51, 51);
const COLORREF kFieldBorder = RGB(122, 122, 122);
const COLORREF kGroupLine = RGB(220, 220, 220);
const COLORREF kArrow = RGB(96, 96, 96);

void fill(HDC dc, const RECT &r, COLORREF colour);
// A one-pixel frame just inside the rectangle.
void frame(HDC dc, const RECT &r, COLORREF colour);
// A small solid triangle centred at (cx, cy), pointing down or up.
void arrow(HDC dc, int cx, int cy, bool down, COLORREF colour);

void pushButton(HDC dc, const RECT &r, const std::string &text, bool enabled, bool pressed,
                bool isDefault, bool focused);
void checkBox(HDC dc, const RECT &r, const std::string &text, bool enabled, bool checked,
              bool pressed, bool focused);
void radioButton(HDC dc, const RECT &r, const std::string &text, bool enabled, bool checked,
                 bool pressed, bool focused);
void groupBox(HDC dc, const RECT &r, const std::string &text, bool enabled);
void staticText(HDC dc, const RECT &r, const std::string &text, bool enabled);

}  // namespace dialogpaint
