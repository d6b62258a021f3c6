// Dialog boxes from the library's dialog resources: the template reader, the
// dialog window with its procedure, the modal loop and the dialog keys (Tab
// and Shift+Tab, the arrows inside a group, the "&" letters with or without
// Alt, Return and Escape), and the standard controls (static texts, buttons
// and the plain edit field), painted as DialogPaint.cc draws them.
// The rich edit field is in RichEdit.cc.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/DialogFont.h"
#include "platform/dialogs/DialogPaint.h"
#include "platform/dialogs/EditLine.h"
#include "platform/dialogs/WinDialog.h"
#include "platform/testing/PlatformTesting.h"

namespace {

// Turns a text template into a dialog window with child controls, then routes messages through the
// dialog procedure and the control procedures. makeDialog parses the resource, creates the windows
// and records them in a DialogState, whose template order decides tab order, radio groups and "&"
// searches. DialogBoxParamA pumps messages until EndDialog marks that state, and IsDialogMessageA
// takes the dialog keys out first. Dialogs, buttons and edit fields keep their state in maps keyed
// by window and guarded by dialogsLock. The lock is not recursive, so it is released before
// messages are sent.
const char kDialogClass[] = "TaviDialog";
const int kBaseUnitX = 6;
const int kBaseUnitY = 13;
const int kMaxTemplateItems = 256;

// One control line of a template. Position and size are in dialog units, converted only when the
// window is made.
struct ControlTemplate {
  int id = 0;
  std::string className;
  DWORD style = 0;
  std::string text;
  int x = 0, y = 0, width = 0, height = 0;
};

struct DialogTemplate {
  int x = 0, y = 0, width = 0, height = 0;
  std::string title;
  std::vector<ControlTemplate> controls;
};

// Exists from the dialog window's creation until its WM_NCDESTROY, and its presence is what makes
// a window count as a dialog here.
struct DialogState {
  DLGPROC proc = nullptr;
  HWND owner = nullptr;
  bool modal = false;
  // Only modal dialogs use this: EndDialog sets it, and the loop in DialogBoxParamA then stops and
  // destroys the window.
  std::atomic<bool> ended{false};  // also read by a display's thread
  INT_PTR result = 0;
  std::vector<HWND> controls;  // in template order
};

struct ButtonState {
  UINT check = BST_UNCHECKED;
  bool pressed = false;  // the mouse or Space holds it down
};

std::mutex dialogsLock;
// The map is allocated once and never freed, so it is still usable while static objects are
// destroyed at exit. Callers hold dialogsLock; the button, edit and hook stores follow the same
// pattern.
std::map<HWND, std::unique_ptr<DialogState>> &dialogs() {
  static auto *m = new std::map<HWND, std::unique_ptr<DialogState>>;
  return *m;
}
std::map<HWND, ButtonState> &buttons() {
  static auto *m = new std::map<HWND, ButtonState>;
  return *m;
}
PlatformDialogHook &dialogHook() {
  static auto *h = new PlatformDialogHook;
  return *h;
}

// The pointer is used after the lock is released and dies with the window. Look it up again after
// any message that might have destroyed the dialog.
DialogState *stateOf(HWND dialog) {
  std::lock_guard<std::mutex> g(dialogsLock);
  auto it = dialogs().find(dialog);
  return it == dialogs().end() ? nullptr : it->second.get();
}

// ---- the template reader ----------------------------------------------------------------

// Splits a line into words; a quoted word keeps its spaces, and "" inside
// quotes stands for one quote mark.
bool splitLine(const std::string &line, std::vector<std::string> *words) {
  size_t i = 0, n = line.size();
  while (i < n) {
    while (i < n && isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= n) break;
    std::string w;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < n) {
        if (line[i] == '"') {
          if (i + 1 < n && line[i + 1] == '"') {
            w += '"';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        w += line[i++];
      }
      if (!closed) return false;
    } else {
      while (i < n && !isspace(static_cast<unsigned char>(line[i]))) w += line[i++];
    }
    words->push_back(w);
  }
  return true;
}

bool parseInt(const std::string &s, int *out) {
  // At most 7 characters, sign included, so the value fits an int without an overflow check.
  if (s.empty() || s.size() > 7) return false;
  char *end = nullptr;
  long v = strtol(s.c_str(), &end, 10);
  if (*end != '\0') return false;
  *out = static_cast<int>(v);
  return true;
}

// The kind sets the window class and adds its style bits. An unknown name of up to 64 characters
// is taken as a class name and is not checked here; if no such class exists, creating the control
// fails later.
bool applyControlKind(const std::string &kind, ControlTemplate *c) {
  struct Kind {
    const char *name;
    const char *className;
    DWORD style;
  };
  static const Kind kinds[] = {
      {"static", "STATIC", 0},
      {"pushbutton", "BUTTON", BS_PUSHBUTTON},
      {"defpushbutton", "BUTTON", BS_DEFPUSHBUTTON},
      {"autocheckbox", "BUTTON", BS_AUTOCHECKBOX},
      {"autoradiobutton", "BUTTON", BS_AUTORADIOBUTTON},
      {"groupbox", "BUTTON", BS_GROUPBOX},
      {"ownerdrawbutton", "BUTTON", BS_OWNERDRAW},
      {"edit", "EDIT", 0},
      {"combobox", "COMBOBOX", 0},
      {"updown", UPDOWN_CLASSA, 0},
  };
  for (const Kind &k : kinds) {
    if (kind == k.name) {
      c->className = k.className;
      c->style |= k.style;
      return true;
    }
  }
  if (kind.empty() || kind.size() > 64) return false;
  c->className = kind;  // a registered class
  return true;
}

bool applyStyleWord(const std::string &word, DWORD *style) {
  struct Word {
    const char *name;
    DWORD style;
  };
  static const Word words[] = {{"group", WS_GROUP},
                               {"tabstop", WS_TABSTOP},
                               {"disabled", WS_DISABLED},
                               {"border", WS_BORDER},
                               {"autohscroll", ES_AUTOHSCROLL}};
  for (const Word &w : words) {
    if (word == w.name) {
      *style |= w.style;
      return true;
    }
  }
  return false;
}

// Reads "dialog x y width height title" and then lines of "control id kind text x y width height"
// with optional style words. The dialog line must come first and only once, and one bad line
// rejects the whole template. Blank lines and lines starting with "#" are skipped. On failure *out
// may be partly filled.
bool parseTemplate(const char *data, size_t size, DialogTemplate *out) {
  std::string text(data, size);
  size_t pos = 0;
  bool haveDialog = false;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> w;
    if (!splitLine(line, &w)) return false;
    // An empty quoted first word is harmless here: its character 0 reads as the terminator, and
    // the line is then rejected as unknown.
    if (w.empty() || w[0][0] == '#') continue;
    if (w[0] == "dialog") {
      if (haveDialog || w.size() != 6 || !parseInt(w[1], &out->x) || !parseInt(w[2], &out->y) ||
          !parseInt(w[3], &out->width) || !parseInt(w[4], &out->height))
        return false;
      out->title = w[5];
      haveDialog = true;
    } else if (w[0] == "control") {
      ControlTemplate c;
      if (!haveDialog || w.size() < 8 || out->controls.size() >= kMaxTemplateItems ||
          !parseInt(w[1], &c.id) || !applyControlKind(w[2], &c) || !parseInt(w[4], &c.x) ||
          !parseInt(w[5], &c.y) || !parseInt(w[6], &c.width) || !parseInt(w[7], &c.height))
        return false;
      c.text = w[3];
      for (size_t i = 8; i < w.size(); ++i)
        if (!applyStyleWord(w[i], &c.style)) return false;
      out->controls.push_back(c);
    } else {
      return false;
    }
  }
  return haveDialog;
}

bool loadTemplate(LPCSTR name, DialogTemplate *out) {
  HRSRC r = FindResourceA(nullptr, name, RT_DIALOG);
  if (!r) return false;
  const char *data = static_cast<const char *>(LockResource(LoadResource(nullptr, r)));
  // The resource is passed with its size, since its text need not end in a zero byte.
  return data && parseTemplate(data, SizeofResource(nullptr, r), out);
}

// Four horizontal units make one base unit of 6 pixels, and eight vertical ones make 13. The
// division drops fractions: 7 units across give 42 / 4 = 10 pixels, and 7 down give 91 / 8 = 11.
int unitsToX(int units) {
  return units * kBaseUnitX / 4;
}
int unitsToY(int units) {
  return units * kBaseUnitY / 8;
}

// ---- the dialog window -------------------------------------------------------------------

LRESULT __stdcall dialogWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogState *s = stateOf(window);
  // The dialog procedure sees each message first, and a nonzero answer becomes the window's
  // result. WM_NCDESTROY is kept from it so that the state is removed whatever the procedure would
  // answer.
  if (s && s->proc && message != WM_NCDESTROY) {
    INT_PTR handled = s->proc(window, message, wParam, lParam);
    if (handled) return handled;
  }
  switch (message) {
    case WM_CLOSE:
      // As the Escape key: the dialog procedure decides how to end.
      SendMessageA(window, WM_COMMAND, IDCANCEL, 0);
      return 0;
    case WM_NCDESTROY: {
      // Declared before the lock guard, so it is destroyed after it: the state is freed with the
      // mutex already released.
      std::unique_ptr<DialogState> gone;
      std::lock_guard<std::mutex> g(dialogsLock);
      auto it = dialogs().find(window);
      if (it != dialogs().end()) {
        gone = std::move(it->second);
        dialogs().erase(it);
      }
      return 0;
    }
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

// The control that takes the focus when the dialog opens, and after Tab: an
// enabled, visible one with WS_TABSTOP.
bool canTakeFocus(HWND c) {
  // Looks at the control's own style bits, because IsWindowVisible would also ask whether the
  // parent is shown, and the dialog is still hidden when the first focus is chosen.
  const LONG style = GetWindowLongA(c, GWL_STYLE);
  return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// Shown and enabled in itself (the dialog may not be shown yet).
bool usable(HWND c) {
  const LONG style = GetWindowLongA(c, GWL_STYLE);
  return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// Asks the control which keys it handles itself. With no control the answer is 0, meaning that the
// dialog may use every key.
LRESULT dialogCode(HWND control) {
  return control ? SendMessageA(control, WM_GETDLGCODE, 0, 0) : 0;
}

// Gives a control the focus as the dialog keys do: an edit field's whole
// text is selected.
void focusControl(HWND control) {
  SetFocus(control);
  if (dialogCode(control) & DLGC_HASSETSEL) SendMessageA(control, EM_SETSEL, 0, -1);
}

// Builds the dialog hidden, records it, adds the controls, runs WM_INITDIALOG and then shows it.
// Returns null when the template is missing or malformed, a window cannot be made, or the
// procedure destroyed the dialog during WM_INITDIALOG.
HWND makeDialog(LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param, bool modal) {
  platformRegisterDialogClasses();
  DialogTemplate t;
  if (!loadTemplate(templateName, &t)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  RECT ownerRect = {0, 0, 0, 0};
  if (owner) GetWindowRect(owner, &ownerRect);
  // The template position is relative to the owner's top left corner, or to the screen's without
  // an owner. The owner is kept only in the state, not passed as a parent, so isInside does not
  // climb from a dialog to its owner.
  HWND dialog =
      CreateWindowExA(0, kDialogClass, t.title.c_str(), WS_POPUP | WS_CAPTION,
                      ownerRect.left + unitsToX(t.x), ownerRect.top + unitsToY(t.y),
                      unitsToX(t.width), unitsToY(t.height), nullptr, nullptr, nullptr, nullptr);
  if (!dialog) return nullptr;
  auto state = std::make_unique<DialogState>();
  state->owner = owner;
  state->modal = modal;
  DialogState *s = state.get();
  {
    std::lock_guard<std::mutex> g(dialogsLock);
    dialogs()[dialog] = std::move(state);
  }
  for (const ControlTemplate &c : t.controls) {
    HWND control =
        CreateWindowExA(0, c.className.c_str(), c.text.c_str(), WS_CHILD | WS_VISIBLE | c.style,
                        unitsToX(c.x), unitsToY(c.y), unitsToX(c.width), unitsToY(c.height), dialog,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(c.id)), nullptr, nullptr);
    if (!control) {
      // Destroying the dialog also erases its state, so s must not be used after this.
      DestroyWindow(dialog);
      return nullptr;
    }
    s->controls.push_back(control);
  }
  HWND focus = nullptr;
  for (HWND c : s->controls) {
    if (canTakeFocus(c)) {
      focus = c;
      break;
    }
  }
  // The procedure sees no message before WM_INITDIALOG.  When it answers
  // TRUE the first tab stop gets the focus; FALSE means it set the focus
  // itself.
  s->proc = proc;
  bool setFocus = !proc || proc(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param);
  // WM_INITDIALOG can destroy the dialog or some of its controls, hence the window checks and the
  // fresh state lookup below.
  if (IsWindow(dialog) && setFocus && focus && IsWindow(focus)) {
    // The procedure may have disabled the first tab stop.
    if (!canTakeFocus(focus)) {
      focus = nullptr;
      if (DialogState *again = stateOf(dialog))
        for (HWND c : again->controls)
          if (canTakeFocus(c)) {
            focus = c;
            break;
          }
    }
    if (focus) focusControl(focus);
  }
  if (IsWindow(dialog)) ShowWindow(dialog, SW_SHOW);
  return IsWindow(dialog) ? dialog : nullptr;
}

// Null for a window that is not a dialog. The list belongs to the dialog's state, so the pointer
// is valid only as long as the dialog.
const std::vector<HWND> *controlsOf(HWND dialog) {
  DialogState *s = dialog ? stateOf(dialog) : nullptr;
  return s ? &s->controls : nullptr;
}

// The group of a control: the controls from the group's first (the
// nearest one before it with WS_GROUP) up to the next group's first.
std::vector<HWND> radioGroup(HWND button) {
  std::vector<HWND> group;
  const std::vector<HWND> *controls = controlsOf(GetParent(button));
  if (!controls) return group;
  const auto &c = *controls;
  auto at = std::find(c.begin(), c.end(), button);
  if (at == c.end()) return group;
  // With WS_GROUP on controls 0 and 3 of five, control 2 steps back to 0 and its group is 0, 1, 2.
  // If no earlier control has the style, the group starts at the first control.
  size_t first = static_cast<size_t>(at - c.begin());
  while (first > 0 && !(GetWindowLongA(c[first], GWL_STYLE) & WS_GROUP)) --first;
  for (size_t i = first; i < c.size(); ++i) {
    if (i > first && (GetWindowLongA(c[i], GWL_STYLE) & WS_GROUP)) break;
    group.push_back(c[i]);
  }
  return group;
}

DWORD buttonKind(HWND button) {
  return static_cast<DWORD>(GetWindowLongA(button, GWL_STYLE)) & BS_TYPEMASK;
}

LRESULT __stdcall buttonWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

bool isPushButton(HWND w) {
  // The window procedure is compared because BS_PUSHBUTTON is 0: a label with no special style
  // bits would otherwise pass for a push button.
  if (!w || GetWindowLongPtrA(w, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(buttonWndProc))
    return false;
  DWORD kind = buttonKind(w);
  return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
}

// The caller must hold dialogsLock. A button gets its record here the first time one of its states
// is set.
ButtonState &buttonLocked(HWND button) {
  return buttons()[button];
}

// Sets one of a button's states; repaints the button when it changed.
template <typename T>
void setButtonState(HWND button, T ButtonState::*state, T value) {
  {
    std::lock_guard<std::mutex> g(dialogsLock);
    T &now = buttonLocked(button).*state;
    // An unchanged value returns without a repaint. For a real change the lock ends with this
    // block, before InvalidateRect is called.
    if (now == value) return;
    now = value;
  }
  InvalidateRect(button, nullptr, TRUE);
}

// One of a button's states; a button with no record has the default state.
template <typename T>
T buttonState(HWND button, T ButtonState::*state) {
  std::lock_guard<std::mutex> g(dialogsLock);
  auto it = buttons().find(button);
  return it == buttons().end() ? ButtonState().*state : it->second.*state;
}

void setCheck(HWND button, UINT check) {
  setButtonState(button, &ButtonState::check, check);
}
UINT getCheck(HWND button) {
  return buttonState(button, &ButtonState::check);
}
void setPressed(HWND button, bool pressed) {
  setButtonState(button, &ButtonState::pressed, pressed);
}
bool isPressed(HWND button) {
  return buttonState(button, &ButtonState::pressed);
}

// Shared by mouse, Space, BM_CLICK, mnemonics and the arrow keys. The new check state is stored
// before the parent is told, so its handler reads the new value. The handler may destroy the
// button, so nothing uses it afterwards. Disabled buttons and group boxes ignore the click.
void clickButton(HWND button) {
  if (!IsWindowEnabled(button)) return;
  DWORD kind = buttonKind(button);
  if (kind == BS_GROUPBOX) return;
  if (kind == BS_AUTOCHECKBOX) {
    setCheck(button, getCheck(button) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
  } else if (kind == BS_AUTORADIOBUTTON) {
    // Only the radio buttons of the same WS_GROUP run are cleared; the other controls in it are
    // left alone.
    for (HWND other : radioGroup(button))
      if (other != button && buttonKind(other) == BS_AUTORADIOBUTTON)
        setCheck(other, BST_UNCHECKED);
    setCheck(button, BST_CHECKED);
  }
  HWND parent = GetParent(button);
  if (parent)
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
}

std::string textOf(HWND window) {
  int n = static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
  // One byte more than the reported length leaves room for the terminator, which the resize to the
  // copied length then drops.
  std::string text(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
  int got = GetWindowTextA(window, &text[0], n + 1);
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

// A push button looks like the default one while it has the focus, and
// the dialog's default push button does while no push button has it.
bool looksDefault(HWND button) {
  HWND focus = GetFocus();
  if (focus && GetParent(focus) == GetParent(button) && isPushButton(focus)) return focus == button;
  return buttonKind(button) == BS_DEFPUSHBUTTON;
}

void paintButton(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (!dc) return;
  RECT r;
  GetClientRect(window, &r);
  const std::string text = textOf(window);
  const bool enabled = IsWindowEnabled(window) != 0;
  const bool focused = GetFocus() == window;
  const bool pressed = isPressed(window);
  const bool checked = getCheck(window) == BST_CHECKED;
  switch (buttonKind(window)) {
    case BS_AUTOCHECKBOX:
      dialogpaint::checkBox(dc, r, text, enabled, checked, pressed, focused);
      break;
    case BS_AUTORADIOBUTTON:
      dialogpaint::radioButton(dc, r, text, enabled, checked, pressed, focused);
      break;
    case BS_GROUPBOX:
      dialogpaint::groupBox(dc, r, text, enabled);
      break;
    default:
      dialogpaint::pushButton(dc, r, text, enabled, pressed, looksDefault(window), focused);
      break;
  }
  EndPaint(window, &ps);
}

bool insideClient(HWND window, LPARAM lParam) {
  RECT r;
  GetClientRect(window, &r);
  // The coordinates are read as signed, since a captured mouse can be left of or above the button
  // and then gives negative values.
  POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  return PtInRect(&r, p) != 0;
}

// The push buttons of the dialog repaint when the focus moves onto or off
// one of them, since the default look follows it.
void repaintPushButtons(HWND button) {
  if (const std::vector<HWND> *controls = controlsOf(GetParent(button)))
    for (HWND c : *controls)
      if (isPushButton(c)) InvalidateRect(c, nullptr, TRUE);
}

LRESULT __stdcall buttonWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case BM_GETCHECK:
      return getCheck(window);
    case BM_SETCHECK:
      setCheck(window, static_cast<UINT>(wParam));
      return 0;
    case BM_CLICK:
      clickButton(window);
      return 0;
    case WM_GETDLGCODE: {
      DWORD kind = buttonKind(window);
      // A group box answers as static text, so mnemonics pass its focus on to a following control
      // and the arrow keys skip it.
      if (kind == BS_GROUPBOX) return DLGC_STATIC;
      if (kind == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (kind == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (kind == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      return DLGC_BUTTON;
    }
    case WM_PAINT:
      if (buttonKind(window) == BS_OWNERDRAW) return platformPaintOwnerDrawButton(window);
      paintButton(window);
      return 0;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(window, message, wParam, lParam);
      InvalidateRect(window, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE:
      // A button disabled while held down would otherwise stay drawn as pressed.
      if (!wParam) setPressed(window, false);
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (message == WM_KILLFOCUS) setPressed(window, false);
      // The default look can move to or from another push button, so all of them repaint; other
      // kinds change only themselves.
      if (isPushButton(window))
        repaintPushButtons(window);
      else
        InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN:
      if (buttonKind(window) == BS_GROUPBOX || !IsWindowEnabled(window)) return 0;
      // An owner-drawn button leaves the focus where it is when clicked.
      if (buttonKind(window) != BS_OWNERDRAW) SetFocus(window);
      SetCapture(window);
      setPressed(window, true);
      return 0;
    case WM_MOUSEMOVE:
      // While the button holds the capture, dragging off it shows it released and dragging back
      // shows it pressed again.
      if (GetCapture() == window) setPressed(window, insideClient(window, lParam));
      return 0;
    case WM_LBUTTONUP: {
      if (GetCapture() == window) ReleaseCapture();
      setPressed(window, false);
      if (insideClient(window, lParam)) clickButton(window);
      return 0;
    }
    case WM_CAPTURECHANGED:
      setPressed(window, false);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && buttonKind(window) != BS_GROUPBOX) setPressed(window, true);
      return 0;
    case WM_KEYUP:
      // Space clicks on release, and only if the press is still recorded. Losing the focus or
      // being disabled in between clears it, and the release then does nothing.
      if (wParam == VK_SPACE && isPressed(window)) {
        setPressed(window, false);
        clickButton(window);
      }
      return 0;
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> g(dialogsLock);
      buttons().erase(window);
      return 0;
    }
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

// The control's id goes in the low word of wParam and the notification code in the high word, with
// the control's handle in lParam.
void notifyParent(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (parent)
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
                 reinterpret_cast<LPARAM>(control));
}

// ---- the plain edit field ---------------------------------------------------------------
// 8-bit text, one byte a character, EN_CHANGE on every change.  The text is
// the window's own; the caret and selection are kept here.

const size_t kEditLimit = 30000;

// Holds caret, selection and scroll position between messages. The text inside a stored EditLine
// may be out of date and is replaced from the window before each use.
std::map<HWND, EditLine> &edits() {
  static auto *m = new std::map<HWND, EditLine>;
  return *m;
}

std::u16string unitsOfBytes(const std::string &bytes) {
  std::u16string out;
  for (unsigned char c : bytes) out += static_cast<char16_t>(c);
  return out;
}

// Units of 0x100 and above do not fit a byte and become "?". One unit still gives one byte, so
// caret and selection positions stay right.
std::string bytesOfUnits(const std::u16string &units) {
  std::string out;
  for (char16_t c : units) out += c < 0x100 ? static_cast<char>(c) : '?';
  return out;
}

// The field's state with its current text.
void withEditState(HWND window, EditLine *line) {
  {
    std::lock_guard<std::mutex> g(dialogsLock);
    *line = edits()[window];
  }
  line->text = unitsOfBytes(textOf(window));
  // The window's text may have become shorter since the positions were stored.
  line->clampPositions();
}

// Runs f on the field's state with its current text; stores the text back
// when f changed it and tells the parent.
void withEdit(HWND window, const std::function<void(EditLine &)> &f) {
  EditLine line;
  {
    std::lock_guard<std::mutex> g(dialogsLock);
    line = edits()[window];
  }
  std::string before = textOf(window);
  line.text = unitsOfBytes(before);
  line.clampPositions();
  f(line);
  RECT r;
  GetClientRect(window, &r);
  line.reveal(r.right - r.left);
  std::string after = bytesOfUnits(line.text);
  {
    std::lock_guard<std::mutex> g(dialogsLock);
    edits()[window] = line;
  }
  if (after != before) {
    // Goes to DefWindowProcA directly, because the field's own WM_SETTEXT handling would move the
    // caret to the end and send a second EN_CHANGE.
    DefWindowProcA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(after.c_str()));
    notifyParent(window, EN_CHANGE);
  }
  InvalidateRect(window, nullptr, TRUE);
}

// The plain edit field's line for the message handling it shares with the
// rich edit field.
class PlainEditField : public EditLineField {
 public:
  explicit PlainEditField(HWND window) : window_(window) {}
  void edit(const std::function<void(EditLine &)> &change) override { withEdit(window_, change); }
  EditLine current() override {
    EditLine line;
    withEditState(window_, &line);
    return line;
  }

 private:
  HWND window_;
};

LRESULT __stdcall editWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(window, message, wParam, lParam);
      {
        // The caret goes to the end of the new text.
        std::lock_guard<std::mutex> g(dialogsLock);
        EditLine &line = edits()[window];
        // Text set from outside drops the selection and the scroll position; a null text puts the
        // caret at 0. The parent gets EN_CHANGE for this too, not only for typing.
        line.caret = line.anchor = lParam ? strlen(reinterpret_cast<const char *>(lParam)) : 0;
        line.scroll = 0;
      }
      InvalidateRect(window, nullptr, TRUE);
      notifyParent(window, EN_CHANGE);
      return r;
    }
    case EM_SETSEL:
      withEdit(window, [&](EditLine &l) {
        l.select(static_cast<intptr_t>(wParam), static_cast<intptr_t>(lParam));
      });
      return 0;
    case EM_GETSEL: {
      EditLine l;
      withEdit(window, [&](EditLine &line) { l = line; });
      // Start and end are packed as 16-bit halves, which hold positions up to 65535; the typing
      // limit of 30000 lies well within that.
      return MAKELONG(l.selectionStart(), l.selectionEnd());
    }
    case WM_SETFOCUS:
      InvalidateRect(window, nullptr, TRUE);
      notifyParent(window, EN_SETFOCUS);
      return 0;
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> g(dialogsLock);
      edits().erase(window);
      return 0;
    }
    default: {
      PlainEditField field(window);
      LRESULT result;
      // Keys, mouse and painting go through the shared handler, which works through the field
      // object; only what it declines reaches the default procedure.
      if (platformEditLineMessage(window, message, wParam, lParam, kEditLimit, field, &result))
        return result;
      return DefWindowProcA(window, message, wParam, lParam);
    }
  }
}

LRESULT __stdcall staticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      if (dc) {
        RECT r;
        GetClientRect(window, &r);
        dialogpaint::staticText(dc, r, textOf(window), IsWindowEnabled(window) != 0);
        EndPaint(window, &ps);
      }
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(window, message, wParam, lParam);
      InvalidateRect(window, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE:
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

// The dialog's default push button: the one with BS_DEFPUSHBUTTON, else
// IDOK's.
HWND defaultButton(HWND dialog) {
  DialogState *s = stateOf(dialog);
  if (s)
    for (HWND c : s->controls)
      if (buttonKind(c) == BS_DEFPUSHBUTTON && GetWindowLongA(c, GWL_ID) > 0) return c;
  return GetDlgItem(dialog, IDOK);
}

// A window counts as inside itself. The walk follows parents only.
bool isInside(HWND window, HWND of) {
  for (HWND w = window; w; w = GetParent(w))
    if (w == of) return true;
  return false;
}

// The letter after the text's "&" in lower case, 0 when it has none.
char32_t mnemonicOf(const std::string &text) {
  // A doubled "&" is a literal one and is skipped: in "A && &B" the letter is b. A single "&" at
  // the very end marks nothing.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    std::u32string c = dialogTextFromBytes(text.data() + i + 1, text.size() - i - 1);
    if (c.empty()) return 0;
    return c[0] < 0x80 ? static_cast<char32_t>(tolower(static_cast<int>(c[0]))) : c[0];
  }
  return 0;
}

// Alt with a letter, or the letter alone where the focus takes no
// characters: the control whose text underlines the letter, the next one
// after the focus first.  A button is clicked (a check box or radio button
// also takes the focus); a label or group box gives the focus to the next
// control that can take it.  False when no control has the letter.
bool runMnemonic(HWND dialog, char32_t letter) {
  const std::vector<HWND> *controls = controlsOf(dialog);
  if (!controls || letter == 0) return false;
  // A copy, because a focus change or click can run code that destroys the dialog and its list.
  const std::vector<HWND> c = *controls;
  if (letter < 0x80) letter = static_cast<char32_t>(tolower(static_cast<int>(letter)));
  auto at = std::find(c.begin(), c.end(), GetFocus());
  size_t start = at == c.end() ? 0 : static_cast<size_t>(at - c.begin()) + 1;
  for (size_t k = 0; k < c.size(); ++k) {
    // With five controls and the focus on number 3, the order is 4, 0, 1, 2, 3. The focused
    // control comes last, so repeating a shared letter moves on to its next owner.
    size_t i = (start + k) % c.size();
    HWND w = c[i];
    if (!usable(w)) continue;
    LRESULT code = dialogCode(w);
    // Only buttons and static controls can own a letter; an "&" typed into an edit field is
    // ordinary text.
    if (!(code & (DLGC_BUTTON | DLGC_STATIC)) || mnemonicOf(textOf(w)) != letter) continue;
    if (code & DLGC_STATIC) {
      // The search for a target runs forward without wrapping. If none follows, the key still
      // counts as used.
      for (size_t j = i + 1; j < c.size(); ++j) {
        if (!usable(c[j])) continue;
        if (dialogCode(c[j]) & DLGC_STATIC) continue;
        focusControl(c[j]);
        return true;
      }
      return true;
    }
    if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) SetFocus(w);
    clickButton(w);
    return true;
  }
  return false;
}

// The arrows move through the focus control's group; a radio button they
// land on is checked.
void moveInGroup(HWND focus, bool back) {
  std::vector<HWND> group;
  for (HWND w : radioGroup(focus))
    if (usable(w) && !(dialogCode(w) & DLGC_STATIC)) group.push_back(w);
  auto at = std::find(group.begin(), group.end(), focus);
  if (group.size() < 2 || at == group.end()) return;
  size_t i = static_cast<size_t>(at - group.begin());
  // Wraps at both ends: in a group of three, going back from index 0 gives (0 + 3 - 1) % 3 = 2.
  HWND next = group[(back ? i + group.size() - 1 : i + 1) % group.size()];
  focusControl(next);
  // The dialog code is asked as well, since another class may use the same low style bits for
  // something else. The click also sends the parent BN_CLICKED.
  if (buttonKind(next) == BS_AUTORADIOBUTTON && (dialogCode(next) & DLGC_RADIOBUTTON))
    clickButton(next);
}

}  // namespace

// Can be called before each dialog: the classes are registered on the first call only, and other
// threads wait until that is done.
void platformRegisterDialogClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct Class {
      const char *name;
      WNDPROC proc;
    };
    const Class classes[] = {{kDialogClass, dialogWndProc},
                             {"STATIC", staticWndProc},
                             {"BUTTON", buttonWndProc},
                             {"EDIT", editWndProc}};
    for (const Class &c : classes) {
      WNDCLASSA wc = {};
      wc.style = CS_GLOBALCLASS;
      wc.lpfnWndProc = c.proc;
      wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1));
      wc.lpszClassName = c.name;
      RegisterClassA(&wc);
    }
    platformRegisterRichEditClass();
    platformRegisterListControlClasses();
  });
}

// Finds the modal dialog that blocks a top-level window, following dialogs opened from dialogs: if
// A owns D1 and D1 owns D2, asking for A gives D2. Null when none is open.
HWND platformModalDialogOver(HWND topLevel) {
  if (!topLevel) return nullptr;
  // Copied out under the lock because the call repeats itself below and would block on a mutex it
  // still held.
  std::vector<std::pair<HWND, HWND>> open;  // dialog, owner
  {
    std::lock_guard<std::mutex> g(dialogsLock);
    for (const auto &d : dialogs())
      if (d.second->modal && !d.second->ended && d.second->owner)
        open.emplace_back(d.first, d.second->owner);
  }
  HWND found = nullptr;
  for (const auto &[dialog, owner] : open)
    if (isInside(owner, topLevel) && IsWindowVisible(dialog)) found = dialog;
  // A dialog opened from that dialog is over both.
  if (found)
    if (HWND over = platformModalDialogOver(found)) return over;
  return found;
}

// The buddy is the control just before this one in the template. The first control has none, and
// neither has a control still being created, as it joins the list only afterwards.
HWND platformDialogBuddyOf(HWND control) {
  const std::vector<HWND> *controls = controlsOf(GetParent(control));
  if (!controls) return nullptr;
  auto at = std::find(controls->begin(), controls->end(), control);
  return at == controls->end() || at == controls->begin() ? nullptr : *(at - 1);
}

void platformSetModalDialogHook(PlatformDialogHook hook) {
  std::lock_guard<std::mutex> g(dialogsLock);
  dialogHook() = std::move(hook);
}

void __stdcall TVV_SetDialogScript(TVV_DIALOG_SCRIPT script, void *data) {
  if (!script) {
    platformSetModalDialogHook(nullptr);
    return;
  }
  // The data pointer is kept as given, so it must stay valid until the script is replaced and no
  // running dialog still uses it.
  platformSetModalDialogHook(
      [script, data](HWND dialog, int templateId) { script(dialog, templateId, data); });
}

bool platformHasModalDialogHook() {
  std::lock_guard<std::mutex> g(dialogsLock);
  return static_cast<bool>(dialogHook());
}

// Disables the owner, runs its own message loop and returns EndDialog's result. It returns -1 if
// the dialog could not be made or was destroyed without EndDialog.
INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  bool ownerEnabled = owner && IsWindowEnabled(owner);
  if (owner) EnableWindow(owner, FALSE);
  HWND dialog = makeDialog(templateName, owner, proc, param, true);
  INT_PTR result = -1;
  if (dialog) {
    PlatformDialogHook hook;
    {
      std::lock_guard<std::mutex> g(dialogsLock);
      // Taken as a copy, so the hook runs without the lock and can be replaced while it runs.
      hook = dialogHook();
    }
    int id = IS_INTRESOURCE(templateName)
                 ? static_cast<int>(reinterpret_cast<uintptr_t>(templateName))
                 : 0;
    // Skipped when WM_INITDIALOG already ended the dialog. The hook may end it too, and the loop
    // then stops before waiting for a message.
    if (hook && stateOf(dialog) && !stateOf(dialog)->ended) hook(dialog, id);
    // The state is looked up anew each round, because handling a message may have destroyed the
    // dialog.
    while (DialogState *s = stateOf(dialog)) {
      if (s->ended) break;
      MSG msg;
      BOOL got = GetMessageA(&msg, nullptr, 0, 0);
      if (got == 0) {
        PostQuitMessage(static_cast<int>(msg.wParam));  // the caller's loop ends too
        break;
      }
      if (got < 0) break;
      if (!IsDialogMessageA(dialog, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
    // Read before DestroyWindow, which erases the state and the result with it.
    if (DialogState *s = stateOf(dialog)) result = s->result;
    if (IsWindow(dialog)) DestroyWindow(dialog);
  }
  // An owner that was disabled beforehand stays disabled, so nested dialogs do not unlock a window
  // that an outer one had locked.
  if (owner && ownerEnabled && IsWindow(owner)) {
    EnableWindow(owner, TRUE);
    SetFocus(owner);
  }
  return result;
}

HWND CreateDialogParamA(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  return makeDialog(templateName, owner, proc, param, false);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  DialogState *s = stateOf(dialog);
  if (!s) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A modeless dialog is destroyed at once and its result dropped. A modal one is only marked and
  // hidden; DialogBoxParamA still needs its state to fetch the result.
  if (!s->modal) return DestroyWindow(dialog);
  s->ended = true;
  s->result = result;
  ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

// TRUE means the message is used up, dispatched here if no dialog key applied, so the caller must
// not dispatch it again. Messages for windows outside the dialog give FALSE.
BOOL IsDialogMessageA(HWND dialog, MSG *msg) {
  if (!msg || !msg->hwnd || !stateOf(dialog) || !isInside(msg->hwnd, dialog)) return FALSE;
  HWND focus = GetFocus();
  if (!focus || !isInside(focus, dialog)) focus = nullptr;
  const LRESULT code = dialogCode(focus);
  const bool alt = msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSCHAR;
  if (msg->message == WM_KEYDOWN && !(code & DLGC_WANTALLKEYS)) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (msg->wParam) {
      case VK_RETURN: {
        // The focused push button, else the default one.
        HWND button = focus && isPushButton(focus) ? focus : defaultButton(dialog);
        if (button && IsWindowEnabled(button))
          SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                       reinterpret_cast<LPARAM>(button));
        return TRUE;
      }
      case VK_ESCAPE:
        // The command is sent even when the dialog has no Cancel button; lParam is then null.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return TRUE;
      case VK_TAB: {
        if (code & DLGC_WANTTAB) break;
        std::vector<HWND> stops;
        // The focused control is included even if it is no tab stop, so that its place in the
        // order is known.
        for (HWND c : stateOf(dialog)->controls)
          if (canTakeFocus(c) || c == focus) stops.push_back(c);
        if (!stops.empty()) {
          auto at = std::find(stops.begin(), stops.end(), focus);
          size_t i = at == stops.end() ? 0 : static_cast<size_t>(at - stops.begin());
          // With four stops, Shift+Tab from the first gives (0 + 4 - 1) % 4 = 3. Without a focused
          // control either direction starts at the first stop.
          if (at != stops.end()) i = (shift ? i + stops.size() - 1 : i + 1) % stops.size();
          if (stops[i] != focus) focusControl(stops[i]);
        }
        return TRUE;
      }
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN:
        if (!focus || (code & DLGC_WANTARROWS)) break;
        moveInGroup(focus, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
        return TRUE;
      default:
        break;
    }
  }
  // Alt with a letter, or a letter alone where the focus takes no
  // characters, goes to the control it underlines.
  if (msg->message == WM_SYSCHAR || (msg->message == WM_CHAR && !(code & DLGC_WANTCHARS) &&
                                     msg->wParam > 0x20 && msg->wParam != 0x7F)) {
    // A letter with Alt is used up even when no control has it; a plain letter without an owner
    // goes on to the focused window.
    if (runMnemonic(dialog, static_cast<char32_t>(msg->wParam)) || alt) return TRUE;
  }
  TranslateMessage(msg);
  DispatchMessageA(msg);
  return TRUE;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageA(c, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<BOOL>(SendMessageA(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)))
           : FALSE;
}

// Returns 0 and leaves the buffer untouched when the control is missing, so callers set it
// beforehand if they read it regardless.
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
  HWND c = GetDlgItem(dialog, id);
  if (!c || !buffer || size <= 0) return 0;
  return static_cast<UINT>(
      SendMessageA(c, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

// Accepts spaces around one decimal number, and a minus sign only when isSigned. Failures return
// 0, so only *translated tells them from a real 0.
UINT GetDlgItemInt(HWND dialog, int id, BOOL *translated, BOOL isSigned) {
  char text[64];
  if (translated) *translated = FALSE;
  if (GetDlgItemTextA(dialog, id, text, sizeof(text)) == 0) return 0;
  const char *p = text;
  while (*p == ' ') ++p;
  bool negative = isSigned && *p == '-';
  if (negative) ++p;
  if (!isdigit(static_cast<unsigned char>(*p))) return 0;
  uint64_t v = 0;
  while (isdigit(static_cast<unsigned char>(*p))) {
    v = v * 10 + static_cast<uint64_t>(*p++ - '0');
    // Checked after each digit, so the 64-bit value cannot overflow. The signed limit lets
    // 2147483648 through for -2147483648; the test below rejects it without the minus sign.
    if (v > (isSigned ? 0x80000000ull : 0xFFFFFFFFull)) return 0;
  }
  while (*p == ' ') ++p;
  if (*p || (isSigned && !negative && v > 0x7FFFFFFF)) return 0;
  if (translated) *translated = TRUE;
  // Negative values come back in two's complement: -5 gives 0xFFFFFFFB, to be cast to int by the
  // caller.
  return negative ? static_cast<UINT>(0u - static_cast<UINT>(v)) : static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  SendMessageA(c, BM_SETCHECK, check, 0);
  return TRUE;
}

// A missing control reads as 0, the same as an unchecked one.
UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(SendMessageA(c, BM_GETCHECK, 0, 0)) : 0;
}

// Goes by the id range, not by WS_GROUP. A checkId outside the range clears every button in it.
// BM_SETCHECK sends no BN_CLICKED, so the dialog procedure is not called back.
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
  for (int id = firstId; id <= lastId; ++id)
    if (HWND c = GetDlgItem(dialog, id))
      SendMessageA(c, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}
