// The one-line edit field that the plain edit control and the rich edit
// field share: the text as UTF-16 units, the caret and the selection (from
// the anchor to the caret), the horizontal scroll that keeps the caret in
// view, the keys and mouse of such a field, and its painting (border, text,
// selection, caret).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/windows/WinUser.h"

class EditLine {
 public:
  std::u16string text;
  size_t caret = 0;
  size_t anchor = 0;
  int scroll = 0;  // pixels of text left of the client area

  bool hasSelection() const { return caret != anchor; }
  size_t selectionStart() const { return caret < anchor ? caret : anchor; }
  size_t selectionEnd() const { return caret < anchor ? anchor : caret; }
  // Puts caret and anchor inside the text after it changed.
  void clampPositions();
  // EM_SETSEL: -1 as the start removes the selection, -1 as the end means
  // the text's end.
  void select(intptr_t start, intptr_t end);

  // Replaces the selection with the units (none: deletes it), cut to the
  // limit of the whole text; true when the text changed.
  bool replaceSelection(const std::u16string &units, size_t limit);
  // A key press (WM_KEYDOWN): caret moves, Shift extends the selection,
  // Ctrl+A selects all, Delete removes.  *changed tells whether the text
  // changed; false for a key the field does not take.
  bool key(WPARAM key, bool shift, bool ctrl, bool *changed);
  // A character (WM_CHAR): Backspace deletes, a printable character replaces
  // the selection; control characters are ignored.
  bool character(WPARAM c, size_t limit);

  // The character position nearest to the client x.
  size_t positionAt(int x) const;
  // Scrolls so that the caret shows in a client area of that width.
  void reveal(int width);

  // Paints the client area: white (the face when disabled), the text, the
  // selection in the highlight colours and, with the focus, the caret.
  void paint(HDC dc, const RECT &client, bool enabled, bool focused) const;
};

// Frames a bordered field's one-pixel non-client border (WM_NCPAINT).
void platformPaintFieldBorder(HWND field);

// Where a one-line field keeps its line: the plain edit control and the rich
// edit field each keep theirs in their own records, under their own lock.
class EditLineField {
 public:
  virtual ~EditLineField() = default;
  // Runs change on the field's line and stores the line back, keeping the
  // caret in view; repaints and tells the parent when the text changed.
  virtual void edit(const std::function<void(EditLine &)> &change) = 0;
  // A copy of the field's line as it stands, for painting.
  virtual EditLine current() = 0;
};

// The messages both one-line fields take alike: WM_GETDLGCODE, WM_CHAR (up
// to limit units of text), WM_KEYDOWN, the left button and the mouse (the
// caret, the selection and the capture), WM_SETFOCUS, WM_KILLFOCUS and
// WM_ENABLE (a repaint), WM_NCPAINT and WM_PAINT.  True when the message is
// one of them, with its result in *result.
bool platformEditLineMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, size_t limit,
                             EditLineField &field, LRESULT *result);
