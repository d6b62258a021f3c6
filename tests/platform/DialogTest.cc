#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/WinDialog.h"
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
    platformPostInput(GetDlgItem(d, 1152), WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0000001u));
  });
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kTemplate), nullptr, recordingProc, 1234),
            77);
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

}  // namespace
