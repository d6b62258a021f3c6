// Dialog boxes from the library's dialog resources: the template reader, the
// dialog window with its procedure, the modal loop and the dialog keys, and
// the standard controls (static texts, buttons and the plain edit field).
// The rich edit field is in RichEdit.cc.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/WinDialog.h"

namespace {

// Builds dialog windows from text templates and runs them. makeDialog parses the resource, creates
// the window, records a DialogState for it, creates the controls and only then calls the dialog
// procedure; DialogBoxParamA adds a message loop that lasts until EndDialog marks the state ended.
// Clicks and edits travel as WM_COMMAND from a control to its parent, where dialogWndProc offers
// them to the procedure first. The states, the button checks and the hook share dialogsLock, which
// isn't recursive, so it is released before a procedure, a hook or a message is run.
const char kDialogClass[] = "TaviDialog";
const int kBaseUnitX = 6;
const int kBaseUnitY = 13;
const int kMaxTemplateItems = 256;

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

// One per open dialog, owned by the dialogs map from makeDialog until the window's WM_NCDESTROY.
struct DialogState {
  // Null while the controls are being made, so what they send meanwhile gets default handling.
  DLGPROC proc = nullptr;
  HWND owner = nullptr;
  bool modal = false;
  // Set only on modal dialogs; the loop in DialogBoxParamA tests it before waiting for the next
  // message.
  bool ended = false;
  INT_PTR result = 0;
  std::vector<HWND> controls;  // in template order
};

struct ButtonState {
  UINT check = BST_UNCHECKED;
};

std::mutex dialogsLock;
// Allocated once and not deleted, so windows torn down during process exit still find a valid map.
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

// The pointer outlives the lock but not the window: WM_NCDESTROY frees the state, so it has to be
// looked up again after running code that may destroy the dialog.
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
          // A doubled mark is kept as one: "a ""b""" becomes the single word a "b".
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
  // At most seven characters keep the value within int and leave room for the later scaling to
  // pixels: 9999999 * 13 is 129999987.
  if (s.empty() || s.size() > 7) return false;
  char *end = nullptr;
  long v = strtol(s.c_str(), &end, 10);
  if (*end != '\0') return false;
  *out = static_cast<int>(v);
  return true;
}

// A kind from the table gives a window class and a button style, which is added to the control's
// style. Other names pass through unchecked; if no such class is registered, it shows only in
// makeDialog, when the control can't be created.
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

// Adds to the style rather than replacing it, so the words can come in any order; an unknown word
// makes the whole template fail.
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

// Reads one statement per line, skipping empty lines and those that start with #. The single
// dialog line must come before its controls. In control 1 defpushbutton "OK" 10 20 40 14 tabstop,
// the numbers after the text are x, y, width and height, and style words follow from the ninth
// word on. A bad line returns false and can leave the result partly filled.
bool parseTemplate(const char *data, size_t size, DialogTemplate *out) {
  std::string text(data, size);
  size_t pos = 0;
  bool haveDialog = false;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // The last line may lack its newline; pos then passes the end of the text and the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> w;
    if (!splitLine(line, &w)) return false;
    // The first word can be an empty quoted one; index 0 of an empty string is the zero character,
    // so the test still holds and the line is refused further down.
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
  // The resource text needs no terminating zero, since its size bounds the read.
  const char *data = static_cast<const char *>(LockResource(LoadResource(nullptr, r)));
  return data && parseTemplate(data, SizeofResource(nullptr, r), out);
}

// A unit is a quarter of the base width across and an eighth of the base height down: 40 units
// make 40 * 6 / 4 = 60 pixels across, and 14 units make 14 * 13 / 8 = 22 down, the fraction
// dropped.
int unitsToX(int units) {
  return units * kBaseUnitX / 4;
}
int unitsToY(int units) {
  return units * kBaseUnitY / 8;
}

// ---- the dialog window -------------------------------------------------------------------

LRESULT __stdcall dialogWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogState *s = stateOf(window);
  // A nonzero answer from the procedure ends the handling and becomes the message's result; zero
  // lets the default run. WM_NCDESTROY goes past the procedure, so that it can't keep the state
  // from being dropped.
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
      // Declared before the lock guard and so destroyed after it: the state is freed once the lock
      // is released.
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

// Returns null when the template or a control fails, and also when the procedure destroys the
// dialog during WM_INITDIALOG.
HWND makeDialog(LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param, bool modal) {
  platformRegisterDialogClasses();
  DialogTemplate t;
  if (!loadTemplate(templateName, &t)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  RECT ownerRect = {0, 0, 0, 0};
  // Template positions count from the owner's top left corner, or from the screen origin without
  // an owner.
  if (owner) GetWindowRect(owner, &ownerRect);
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
    // The map takes ownership here; s stays valid until the window is destroyed, which also cleans
    // up when a control fails below.
    dialogs()[dialog] = std::move(state);
  }
  HWND focus = nullptr;
  for (const ControlTemplate &c : t.controls) {
    HWND control =
        CreateWindowExA(0, c.className.c_str(), c.text.c_str(), WS_CHILD | WS_VISIBLE | c.style,
                        unitsToX(c.x), unitsToY(c.y), unitsToX(c.width), unitsToY(c.height), dialog,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(c.id)), nullptr, nullptr);
    if (!control) {
      DestroyWindow(dialog);
      return nullptr;
    }
    s->controls.push_back(control);
    // The first enabled tab stop is offered to the procedure as the initial focus.
    if (!focus && (c.style & WS_TABSTOP) && !(c.style & WS_DISABLED)) focus = control;
  }
  // The procedure sees no message before WM_INITDIALOG.
  s->proc = proc;
  // A nonzero answer accepts the offered focus, and zero means the procedure has placed it. The
  // IsWindow tests are needed because the procedure may already have destroyed the dialog or the
  // control.
  if (proc && proc(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param) && focus &&
      IsWindow(focus))
    SetFocus(focus);
  if (IsWindow(dialog)) ShowWindow(dialog, SW_SHOW);
  return IsWindow(dialog) ? dialog : nullptr;
}

// The group of a radio button: the controls from the group's first (the
// nearest one before it with WS_GROUP) up to the next group's first.
std::vector<HWND> radioGroup(HWND button) {
  std::vector<HWND> group;
  HWND dialog = GetParent(button);
  DialogState *s = dialog ? stateOf(dialog) : nullptr;
  if (!s) return group;
  auto &c = s->controls;
  auto at = std::find(c.begin(), c.end(), button);
  if (at == c.end()) return group;
  // With no WS_GROUP at or before the button, the group starts at the first control. For controls
  // 0 to 4 with WS_GROUP on 0 and 3, button 2 yields 0, 1 and 2.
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

// The entry appears with the first call; getCheck reads a missing one as unchecked.
void setCheck(HWND button, UINT check) {
  std::lock_guard<std::mutex> g(dialogsLock);
  buttons()[button].check = check;
}

UINT getCheck(HWND button) {
  std::lock_guard<std::mutex> g(dialogsLock);
  auto it = buttons().find(button);
  return it == buttons().end() ? BST_UNCHECKED : it->second.check;
}

// The check changes before the parent hears BN_CLICKED, so a procedure that asks for it gets the
// new value. Disabled buttons and group boxes ignore the click, and push buttons only notify.
void clickButton(HWND button) {
  if (!IsWindowEnabled(button)) return;
  DWORD kind = buttonKind(button);
  if (kind == BS_GROUPBOX) return;
  if (kind == BS_AUTOCHECKBOX) {
    setCheck(button, getCheck(button) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
  } else if (kind == BS_AUTORADIOBUTTON) {
    // Only radio buttons are cleared; a checkbox in the same group keeps its check. Clicking a
    // radio button that is already checked leaves it checked.
    for (HWND other : radioGroup(button))
      if (buttonKind(other) == BS_AUTORADIOBUTTON) setCheck(other, BST_UNCHECKED);
    setCheck(button, BST_CHECKED);
  }
  HWND parent = GetParent(button);
  if (parent)
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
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
    case WM_PAINT:
      if (buttonKind(window) == BS_OWNERDRAW) return platformPaintOwnerDrawButton(window);
      return DefWindowProcA(window, message, wParam, lParam);
    case WM_LBUTTONUP: {
      RECT r;
      GetClientRect(window, &r);
      POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // Releasing the mouse outside the button cancels the click; the left and top edges count as
      // inside, the right and bottom ones don't.
      if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) clickButton(window);
      return 0;
    }
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> g(dialogsLock);
      // Without this the map would keep the checks of destroyed buttons.
      buttons().erase(window);
      return 0;
    }
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

void notifyParent(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (parent)
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
                 reinterpret_cast<LPARAM>(control));
}

// The plain edit field: 8-bit text, EN_CHANGE on every change.
LRESULT __stdcall editWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(window, message, wParam, lParam);
      notifyParent(window, EN_CHANGE);
      return r;
    }
    // Typing works on the end of the text only. Backspace on an empty field does nothing and sends
    // no EN_CHANGE. Characters from 0x20 to 0xFF are appended while n is below 1023, which leaves
    // room for the new one and its zero.
    case WM_CHAR: {
      char text[1024];
      int n = GetWindowTextA(window, text, sizeof(text));
      if (wParam == VK_BACK) {
        if (n == 0) return 0;
        text[n - 1] = '\0';
      } else if (wParam >= 0x20 && wParam < 0x100 && n < static_cast<int>(sizeof(text)) - 1) {
        text[n] = static_cast<char>(wParam);
        text[n + 1] = '\0';
      } else {
        return 0;
      }
      // Goes straight to the default handler; sending WM_SETTEXT to this window would notify the
      // parent twice.
      DefWindowProcA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
      notifyParent(window, EN_CHANGE);
      return 0;
    }
    case WM_SETFOCUS:
      notifyParent(window, EN_SETFOCUS);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

LRESULT __stdcall staticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// The dialog's default push button: the one with BS_DEFPUSHBUTTON, else
// IDOK's.
HWND defaultButton(HWND dialog) {
  // Of several default buttons the first in template order wins, and one whose id is 0 or less is
  // passed over.
  DialogState *s = stateOf(dialog);
  if (s)
    for (HWND c : s->controls)
      if (buttonKind(c) == BS_DEFPUSHBUTTON && GetWindowLongA(c, GWL_ID) > 0) return c;
  return GetDlgItem(dialog, IDOK);
}

// True for the window itself as well as for its descendants.
bool isInside(HWND window, HWND of) {
  for (HWND w = window; w; w = GetParent(w))
    if (w == of) return true;
  return false;
}

}  // namespace

void platformRegisterDialogClasses() {
  static std::once_flag once;
  // makeDialog comes here for each dialog; the classes are registered the first time, and a second
  // thread waits until that is done.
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

void platformSetModalDialogHook(PlatformDialogHook hook) {
  // A modal dialog that has already taken its copy of the hook isn't affected by the change.
  std::lock_guard<std::mutex> g(dialogsLock);
  dialogHook() = std::move(hook);
}

// The data pointer is kept as given, so it must stay valid as long as the script can be called; a
// null script removes the hook.
void __stdcall TVV_SetDialogScript(TVV_DIALOG_SCRIPT script, void *data) {
  if (!script) {
    platformSetModalDialogHook(nullptr);
    return;
  }
  platformSetModalDialogHook(
      [script, data](HWND dialog, int templateId) { script(dialog, templateId, data); });
}

bool platformHasModalDialogHook() {
  std::lock_guard<std::mutex> g(dialogsLock);
  return static_cast<bool>(dialogHook());
}

// Disables the owner, runs the dialog and returns the value given to EndDialog. The result is -1
// when no dialog was made or it was destroyed before its state could be read, and the state's
// initial 0 when WM_QUIT breaks the loop first.
INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  bool ownerEnabled = owner && IsWindowEnabled(owner);
  if (owner) EnableWindow(owner, FALSE);
  HWND dialog = makeDialog(templateName, owner, proc, param, true);
  INT_PTR result = -1;
  if (dialog) {
    PlatformDialogHook hook;
    {
      std::lock_guard<std::mutex> g(dialogsLock);
      // Copied so that it runs without the lock; a hook that calls EndDialog would otherwise block
      // on it.
      hook = dialogHook();
    }
    int id = IS_INTRESOURCE(templateName)
                 ? static_cast<int>(reinterpret_cast<uintptr_t>(templateName))
                 : 0;
    // The procedure may have ended the dialog during WM_INITDIALOG, and then the hook isn't run. A
    // template named by a string is reported to it as id 0.
    if (hook && stateOf(dialog) && !stateOf(dialog)->ended) hook(dialog, id);
    // The state is looked up anew each round because a handler may have destroyed the dialog.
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
    if (DialogState *s = stateOf(dialog)) result = s->result;
    if (IsWindow(dialog)) DestroyWindow(dialog);
  }
  // An owner that was disabled before the call stays disabled and doesn't get the focus.
  if (owner && ownerEnabled && IsWindow(owner)) {
    EnableWindow(owner, TRUE);
    SetFocus(owner);
  }
  return result;
}

HWND CreateDialogParamA(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  return makeDialog(templateName, owner, proc, param, false);
}

// A modeless dialog is destroyed at once and its result dropped. A modal one is only marked and
// hidden, because DialogBoxParamA still has to read the result from its state before it destroys
// the window.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  DialogState *s = stateOf(dialog);
  if (!s) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!s->modal) return DestroyWindow(dialog);
  s->ended = true;
  s->result = result;
  ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

// TRUE means the message has been dealt with, ordinary ones by being dispatched here, so the
// caller must not dispatch it again. Messages for windows outside the dialog return FALSE
// untouched.
BOOL IsDialogMessageA(HWND dialog, MSG *msg) {
  if (!msg || !msg->hwnd || !stateOf(dialog) || !isInside(msg->hwnd, dialog)) return FALSE;
  if (msg->message == WM_KEYDOWN) {
    if (msg->wParam == VK_RETURN) {
      HWND button = defaultButton(dialog);
      // Enter is used up even when the default button is missing or disabled.
      if (button && IsWindowEnabled(button))
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
      return TRUE;
    }
    if (msg->wParam == VK_ESCAPE) {
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
      return TRUE;
    }
    if (msg->wParam == VK_TAB) {
      DialogState *s = stateOf(dialog);
      std::vector<HWND> stops;
      for (HWND c : s->controls)
        if ((GetWindowLongA(c, GWL_STYLE) & WS_TABSTOP) && IsWindowEnabled(c)) stops.push_back(c);
      if (!stops.empty()) {
        auto at = std::find(stops.begin(), stops.end(), GetFocus());
        bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        size_t i = at == stops.end() ? 0 : static_cast<size_t>(at - stops.begin());
        // Wraps at both ends: of 3 stops, Shift+Tab from 0 gives (0 + 3 - 1) % 3 = 2, and Tab from
        // 2 gives 3 % 3 = 0. Adding the size first keeps the unsigned index from going below zero.
        // Focus outside the stops moves to the first one.
        i = at == stops.end() ? 0 : (back ? i + stops.size() - 1 : i + 1) % stops.size();
        SetFocus(stops[i]);
      }
      return TRUE;
    }
  }
  TranslateMessage(msg);
  DispatchMessageA(msg);
  return TRUE;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  // A missing control gives 0, which looks the same as a control that answers 0.
  return c ? SendMessageA(c, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<BOOL>(SendMessageA(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)))
           : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
  HWND c = GetDlgItem(dialog, id);
  // In these cases the buffer is left as it was.
  if (!c || !buffer || size <= 0) return 0;
  return static_cast<UINT>(
      SendMessageA(c, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

// Reads digits with optional spaces around them and, if signed, a leading minus. Failure returns 0
// like a real zero, so only the translated flag tells them apart. A negative number comes back in
// two's complement: "-5" gives 4294967291.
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
    // Tested after each digit, so v can't overflow 64 bits. The signed limit is 2147483648 to
    // admit the lowest negative number; without a minus that value is refused after the loop.
    if (v > (isSigned ? 0x80000000ull : 0xFFFFFFFFull)) return 0;
  }
  while (*p == ' ') ++p;
  // Anything left after the trailing spaces fails the whole text, so "12a" isn't read as 12.
  if (*p || (isSigned && !negative && v > 0x7FFFFFFF)) return 0;
  if (translated) *translated = TRUE;
  return negative ? static_cast<UINT>(0u - static_cast<UINT>(v)) : static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  SendMessageA(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(SendMessageA(c, BM_GETCHECK, 0, 0)) : 0;
}

// Both ends of the range are included and ids without a control are skipped. A checkId outside the
// range leaves them all unchecked. The buttons are set by BM_SETCHECK, so the procedure gets no
// BN_CLICKED.
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
  for (int id = firstId; id <= lastId; ++id)
    if (HWND c = GetDlgItem(dialog, id))
      SendMessageA(c, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}
