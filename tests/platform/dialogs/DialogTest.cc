#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialogs/WinDialog.h"
#include "support/WindowTestDriver.h"

namespace {

// The Find dialog's resource serves as the template: it has every kind of
// control.
const int kTemplate = 906;

struct Log {
  std::vector<std::pair<int, int>> commands;  // control id, notification code
  LPARAM initParam = 0;
};
Log *current = nullptr;

INT_PTR __stdcall recordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    current->initParam = lParam;
    return TRUE;
  }
  if (message == WM_COMMAND) {
    current->commands.push_back({LOWORD(wParam), HIWORD(wParam)});
    if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 77);
    return TRUE;
  }
  return FALSE;
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override { current = &log; }
  void TearDown() override { current = nullptr; }
  Log log;
  WindowTestDriver driver;
};

TEST_F(DialogTest, ModalDialogRunsItsScriptAndReturnsEndDialogsResult) {
  HWND seen = nullptr;
  driver.onModalDialog(kTemplate, [&](HWND d) {
    seen = d;
    EXPECT_TRUE(IsWindowVisible(d));
    char title[32];
    GetWindowTextA(d, title, sizeof(title));
    EXPECT_STREQ(title, "Find");
    // Escape is the cancel command.
    platformPostInput(GetDlgItem(d, 1152), WM_KEYDOWN, VK_ESCAPE, 1);
  });
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kTemplate), nullptr, recordingProc, 1234),
            77);
  // The dialog ended on the press; the release goes to a window that still
  // lives, so that the thread's key state shows Escape up again for the
  // tests after this one.
  HWND after =
      CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(after, nullptr);
  driver.keyUp(after, VK_ESCAPE);
  EXPECT_FALSE(GetKeyState(VK_ESCAPE) & 0x8000);
  DestroyWindow(after);
  EXPECT_EQ(log.initParam, 1234);
  EXPECT_FALSE(IsWindow(seen));
  ASSERT_FALSE(log.commands.empty());
  EXPECT_EQ(log.commands.back(), (std::pair<int, int>(IDCANCEL, BN_CLICKED)));
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(5555), nullptr, recordingProc, 0), -1);
}

TEST_F(DialogTest, ControlsBehaveByTheirKind) {
  HWND d = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kTemplate), nullptr, recordingProc, 0);
  ASSERT_NE(d, nullptr);
  // An auto check box toggles and reports the click.
  SendDlgItemMessageA(d, 1140, BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(d, 1140), BST_CHECKED);
  SendDlgItemMessageA(d, 1140, BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(d, 1140), BST_UNCHECKED);
  EXPECT_EQ(log.commands.back(), (std::pair<int, int>(1140, BN_CLICKED)));
  // Radio buttons of one group check one at a time; the check box before
  // the group is not touched.
  CheckDlgButton(d, 1141, BST_CHECKED);
  SendDlgItemMessageA(d, 1156, BM_CLICK, 0, 0);
  SendDlgItemMessageA(d, 1157, BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(d, 1156), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(d, 1157), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(d, 1141), BST_CHECKED);
  // A disabled button ignores clicks; Return goes to the default button
  // only while it is enabled.
  log.commands.clear();
  SendDlgItemMessageA(d, IDOK, BM_CLICK, 0, 0);
  MSG m = {GetDlgItem(d, 1152), WM_KEYDOWN, VK_RETURN, 1, 0, {0, 0}};
  EXPECT_TRUE(IsDialogMessageA(d, &m));
  EXPECT_TRUE(log.commands.empty());
  EnableWindow(GetDlgItem(d, IDOK), TRUE);
  EXPECT_TRUE(IsDialogMessageA(d, &m));
  EXPECT_EQ(log.commands, (std::vector<std::pair<int, int>>{{IDOK, BN_CLICKED}}));
  // Messages of other windows are not the dialog's.
  MSG other = {nullptr, WM_KEYDOWN, VK_RETURN, 1, 0, {0, 0}};
  EXPECT_FALSE(IsDialogMessageA(d, &other));
  EXPECT_TRUE(EndDialog(d, 0));  // a modeless dialog goes at once
  EXPECT_FALSE(IsWindow(d));
}

TEST_F(DialogTest, RichEditKeepsUtf16AndReportsChangesOnlyWhenAsked) {
  HWND d = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kTemplate), nullptr, recordingProc, 0);
  ASSERT_NE(d, nullptr);
  HWND field = GetDlgItem(d, 1152);
  const char16_t text[] = u"\u00e9t\u00e9 \u4e2d";
  SETTEXTEX set = {ST_DEFAULT, CP_UNICODE};
  SendMessageA(field, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&set), reinterpret_cast<LPARAM>(text));
  EXPECT_TRUE(log.commands.empty());  // no ENM_CHANGE yet
  char16_t back[16];
  GETTEXTEX get = {sizeof(back), GT_RAWTEXT, CP_UNICODE, nullptr, nullptr};
  EXPECT_EQ(SendMessageA(field, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get),
                         reinterpret_cast<LPARAM>(back)),
            5);
  EXPECT_EQ(std::u16string(back), text);
  // A short buffer gets what fits and the terminator.
  get.cb = 3 * sizeof(char16_t);
  EXPECT_EQ(SendMessageA(field, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get),
                         reinterpret_cast<LPARAM>(back)),
            2);
  EXPECT_EQ(std::u16string(back), u"\u00e9t");
  // 8-bit reads take what has a byte.
  char bytes[16];
  EXPECT_EQ(GetDlgItemTextA(d, 1152, bytes, sizeof(bytes)), 5u);
  EXPECT_STREQ(bytes, "\xe9t\xe9 ?");
  EXPECT_EQ(SendMessageA(field, EM_SETEVENTMASK, 0, ENM_CHANGE), 0);
  SendMessageA(field, WM_CHAR, 'x', 0);
  SendMessageA(field, WM_CHAR, VK_BACK, 0);
  EXPECT_EQ(log.commands, (std::vector<std::pair<int, int>>{{1152, EN_CHANGE}, {1152, EN_CHANGE}}));
  // GetDlgItemInt over a field.
  SetDlgItemTextA(d, 1152, " -42 ");
  BOOL ok = FALSE;
  EXPECT_EQ(static_cast<int>(GetDlgItemInt(d, 1152, &ok, TRUE)), -42);
  EXPECT_TRUE(ok);
  EXPECT_EQ(GetDlgItemInt(d, 1152, &ok, FALSE), 0u);
  EXPECT_FALSE(ok);
  DestroyWindow(d);
}

// ---- how the controls look and take the keys ------------------------------------------

RECT rectIn(HWND dialog, int id) {
  return WindowTestDriver::placeIn(GetDlgItem(dialog, id), dialog);
}

int inkIn(const Surface &s, const RECT &r) {
  return WindowTestDriver::inkIn(s, r);
}

int countIn(const Surface &s, const RECT &r, uint32_t pixel) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += s.pixel(x, y) == pixel;
  return n;
}

// The pixel at (x, y) of a control, as the dialog shows it.
uint32_t controlPixel(HWND dialog, int id, int x, int y) {
  RECT r = rectIn(dialog, id);
  return WindowTestDriver::captureShown(dialog).pixel(r.left + x, r.top + y);
}

// The dialog's own loop: dialog keys first, then the controls.
void pumpDialog(HWND dialog) {
  MSG m;
  while (IsWindow(dialog) && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
    if (!IsDialogMessageA(dialog, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
}

// A key pressed and let go at the focus, with Shift or Alt held.
void press(HWND dialog, int key, bool shift = false, bool alt = false) {
  HWND to = GetFocus();
  UINT down = alt ? WM_SYSKEYDOWN : WM_KEYDOWN, up = alt ? WM_SYSKEYUP : WM_KEYUP;
  if (shift) platformPostInput(to, WM_KEYDOWN, VK_SHIFT, 1);
  platformPostInput(to, down, static_cast<WPARAM>(key), 1 | (alt ? 1 << 29 : 0));
  platformPostInput(to, up, static_cast<WPARAM>(key), static_cast<LPARAM>(0xC0000001u));
  if (shift) platformPostInput(to, WM_KEYUP, VK_SHIFT, static_cast<LPARAM>(0xC0000001u));
  pumpDialog(dialog);
}

// Each dialog of the library shows the text of every control that has one.
TEST_F(DialogTest, EveryDialogShowsTheTextsOfItsControls) {
  for (int id : {906, 907, 908}) {
    SCOPED_TRACE(id);
    HWND d = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(id), nullptr, recordingProc, 0);
    ASSERT_NE(d, nullptr);
    driver.pump();
    const Surface shown = WindowTestDriver::captureShown(d);
    int labelled = 0;
    for (int control = -1; control < 1200; ++control) {
      HWND c = GetDlgItem(d, control);
      char text[64] = "";
      if (!c || GetWindowTextA(c, text, sizeof text) == 0) continue;
      // The Print dialog's layout groups lie over each other; its hook
      // shows one at a time.
      if (id == 907 && control >= 1114 && control <= 1130) continue;
      ++labelled;
      EXPECT_GT(inkIn(shown, WindowTestDriver::placeIn(c, d)), 10) << control << " " << text;
    }
    EXPECT_GT(labelled, 2);
    DestroyWindow(d);
  }
}

TEST_F(DialogTest, ControlsPaintTheirTextsMarksAndStates) {
  HWND d = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kTemplate), nullptr, recordingProc, 0);
  ASSERT_NE(d, nullptr);
  driver.pump();
  Surface shown = WindowTestDriver::captureShown(d);
  // Every label, box and button shows its text.
  for (int id : {-1, 1140, 1141, 1072, 1156, 1157, IDOK, IDCANCEL})
    EXPECT_GT(inkIn(shown, rectIn(d, id)), 15) << "control " << id;
  // Ticking a box draws its mark; checking a radio button, its dot.
  const RECT box = {rectIn(d, 1140).left, rectIn(d, 1140).top, rectIn(d, 1140).left + 13,
                    rectIn(d, 1140).bottom};
  const RECT ring = {rectIn(d, 1156).left, rectIn(d, 1156).top, rectIn(d, 1156).left + 13,
                     rectIn(d, 1156).bottom};
  const int tickBefore = inkIn(shown, box), dotBefore = inkIn(shown, ring);
  CheckDlgButton(d, 1140, BST_CHECKED);
  SendDlgItemMessageA(d, 1156, BM_CLICK, 0, 0);
  driver.pump();
  shown = WindowTestDriver::captureShown(d);
  EXPECT_GT(inkIn(shown, box), tickBefore + 8);
  EXPECT_GT(inkIn(shown, ring), dotBefore + 8);
  // Find Next starts disabled; enabled it is the default button with the
  // deeper frame, until a push button takes the focus.
  const uint32_t defaultFrame = pixelOfColorref(RGB(0, 120, 215));
  EXPECT_NE(controlPixel(d, IDOK, 1, 1), defaultFrame);
  EnableWindow(GetDlgItem(d, IDOK), TRUE);
  driver.pump();
  EXPECT_EQ(controlPixel(d, IDOK, 1, 1), defaultFrame);
  SetFocus(GetDlgItem(d, IDCANCEL));
  driver.pump();
  EXPECT_NE(controlPixel(d, IDOK, 1, 1), defaultFrame);
  EXPECT_EQ(controlPixel(d, IDCANCEL, 1, 1), defaultFrame);
  // A button held down looks pressed; let go outside it, it does nothing.
  const uint32_t face = controlPixel(d, IDCANCEL, 2, 2);
  HWND cancel = GetDlgItem(d, IDCANCEL);
  driver.mouse(cancel, WM_LBUTTONDOWN, 5, 5);
  EXPECT_EQ(controlPixel(d, IDCANCEL, 2, 2), pixelOfColorref(RGB(204, 228, 247)));
  log.commands.clear();
  driver.mouse(cancel, WM_LBUTTONUP, -20, 5);
  EXPECT_EQ(controlPixel(d, IDCANCEL, 2, 2), face);
  EXPECT_TRUE(log.commands.empty());
  DestroyWindow(d);
}

TEST_F(DialogTest, EditFieldShowsItsTextCaretAndSelection) {
  HWND d = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kTemplate), nullptr, recordingProc, 0);
  ASSERT_NE(d, nullptr);
  HWND field = GetDlgItem(d, 1152);
  ASSERT_EQ(GetFocus(), field);
  SetDlgItemTextA(d, 1152, "needle");
  const uint32_t highlight = pixelOfColorref(GetSysColor(COLOR_HIGHLIGHT));
  auto shownField = [&] {
    driver.pump();
    return WindowTestDriver::captureShown(d);
  };
  auto selection = [&] { return SendMessageA(field, EM_GETSEL, 0, 0); };
  // Text and caret at its end, nothing selected.
  Surface s = shownField();
  const RECT area = rectIn(d, 1152);
  const int plain = inkIn(s, area);
  EXPECT_GT(plain, 30);
  EXPECT_EQ(countIn(s, area, highlight), 0);
  EXPECT_EQ(selection(), MAKELONG(6, 6));
  // Shift+Home selects back to the start, shown in the highlight colour.
  driver.keyDown(field, VK_SHIFT);
  driver.key(field, VK_HOME);
  driver.keyUp(field, VK_SHIFT);
  EXPECT_EQ(selection(), MAKELONG(0, 6));
  EXPECT_GT(countIn(shownField(), area, highlight), 30);
  // Typing replaces the selection; the arrows and Delete edit inside.
  driver.typeText(field, "pin");
  driver.key(field, VK_LEFT);
  driver.key(field, VK_LEFT);
  driver.key(field, VK_DELETE);
  driver.typeText(field, "a");
  char text[32];
  GetDlgItemTextA(d, 1152, text, sizeof text);
  EXPECT_STREQ(text, "pan");
  EXPECT_EQ(selection(), MAKELONG(2, 2));
  // A click puts the caret under the pointer: before the first letter.
  driver.mouse(field, WM_LBUTTONDOWN, 1, 5);
  driver.mouse(field, WM_LBUTTONUP, 1, 5);
  EXPECT_EQ(selection(), MAKELONG(0, 0));
  // Without the focus the caret goes.
  s = shownField();
  SetFocus(GetDlgItem(d, IDCANCEL));
  EXPECT_LT(inkIn(shownField(), area), inkIn(s, area));
  DestroyWindow(d);
}

// A procedure that puts the focus on "Match case" itself and answers FALSE.
INT_PTR __stdcall focusingProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return FALSE;
  SetFocus(GetDlgItem(dialog, 1141));
  return FALSE;
}

TEST_F(DialogTest, FocusStartsAtTheFirstTabStopAndMovesByTabArrowsAndLetters) {
  HWND d = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kTemplate), nullptr, recordingProc, 0);
  ASSERT_NE(d, nullptr);
  auto focus = [] { return GetDlgCtrlID(GetFocus()); };
  // The search field is the first tab stop; Find Next is disabled.
  EXPECT_EQ(focus(), 1152);
  const int tabs[] = {1140, 1141, IDCANCEL, 1152};
  for (int want : tabs) {
    press(d, VK_TAB);
    EXPECT_EQ(focus(), want);
  }
  press(d, VK_TAB, true);
  EXPECT_EQ(focus(), IDCANCEL);
  // Alt with an underlined letter: "&Down" takes the focus and is checked;
  // the arrows move to "&Up" and check it.
  press(d, 'D', false, true);
  EXPECT_EQ(focus(), 1157);
  EXPECT_EQ(IsDlgButtonChecked(d, 1157), BST_CHECKED);
  press(d, VK_UP);
  EXPECT_EQ(focus(), 1156);
  EXPECT_EQ(IsDlgButtonChecked(d, 1156), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(d, 1157), BST_UNCHECKED);
  // The letter alone works where the focus takes no characters.
  press(d, 'C');
  EXPECT_EQ(focus(), 1141);
  EXPECT_EQ(IsDlgButtonChecked(d, 1141), BST_CHECKED);
  // A label's letter gives the focus to the field after it; there the
  // letters are text.
  press(d, 'N', false, true);
  EXPECT_EQ(focus(), 1152);
  press(d, 'W');
  char text[8];
  GetDlgItemTextA(d, 1152, text, sizeof text);
  EXPECT_STREQ(text, "w");
  EXPECT_EQ(IsDlgButtonChecked(d, 1140), BST_UNCHECKED);
  // Return at a focused push button is that button's command.
  press(d, VK_TAB, true);
  EXPECT_EQ(focus(), IDCANCEL);
  log.commands.clear();
  press(d, VK_RETURN);
  EXPECT_EQ(log.commands, (std::vector<std::pair<int, int>>{{IDCANCEL, BN_CLICKED}}));
  EXPECT_FALSE(IsWindow(d));
  // A procedure that set the focus itself and answered FALSE keeps it.
  d = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kTemplate), nullptr, focusingProc, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(focus(), 1141);
  DestroyWindow(d);
}

}  // namespace
