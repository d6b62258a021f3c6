/*
 * Creates a dialog from a resource template and checks how its drop-down list, up-down control and
 * owner-drawn button answer messages. The dialogs share drawingProc, which records the rectangle
 * of each draw request in drawn; the second test pumps messages and then reads that vector.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/WinDialog.h"
#include "support/WindowTestDriver.h"

namespace {

// The Print dialog's resource serves as the template: it has drop-down
// lists, an up-down control and an owner-drawn button.
const int kTemplate = 907;
// These ids have to match controls in the template, as GetDlgItem() looks them up there.
const int kList = 1012;
const int kUpDown = 1008;
const int kOwnerDrawn = 1158;

// A dialog procedure is a plain function and cannot capture a test's locals, so it reports through
// this vector. It outlives a test and has to be cleared before use.
std::vector<RECT> drawn;

INT_PTR __stdcall drawingProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DRAWITEM) {
    const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
    EXPECT_EQ(static_cast<int>(wParam), kOwnerDrawn);
    EXPECT_EQ(item->CtlType, static_cast<UINT>(ODT_BUTTON));
    EXPECT_EQ(item->itemAction, static_cast<UINT>(ODA_DRAWENTIRE));
    EXPECT_NE(item->hDC, nullptr);
    drawn.push_back(item->rcItem);
    return TRUE;
  }
  return message == WM_INITDIALOG;
}

TEST(DialogControls, DropDownListKeepsItemsAndSelection) {
  WindowTestDriver driver;
  HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kTemplate), nullptr, drawingProc, 0);
  ASSERT_NE(dialog, nullptr);
  HWND list = GetDlgItem(dialog, kList);
  EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), CB_ERR);
  for (const char *item : {"One", "Two", "Three"})
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 3);
  // A null string is refused and adds no item: index 3 is still out of range below.
  EXPECT_EQ(SendMessageA(list, CB_ADDSTRING, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(list, CB_SETCURSEL, 1, 0), 1);
  char text[16] = "";
  GetWindowTextA(list, text, sizeof text);
  EXPECT_STREQ(text, "Two");
  // The length leaves out the terminator. CB_GETLBTEXT takes no buffer size, so the text must be
  // known to fit.
  EXPECT_EQ(SendMessageA(list, CB_GETLBTEXTLEN, 2, 0), 5);
  SendMessageA(list, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Three");
  // A start index of -1 searches from the top, and case is ignored.
  EXPECT_EQ(SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>("three")),
            2);
  // Out of range: no selection, and no text.
  EXPECT_EQ(SendMessageA(list, CB_SETCURSEL, 3, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(list, CB_GETLBTEXT, 7, reinterpret_cast<LPARAM>(text)), CB_ERR);
  EXPECT_EQ(GetWindowTextA(list, text, sizeof text), 0);
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 0);

  HWND upDown = GetDlgItem(dialog, kUpDown);
  // The low word is the upper limit, 9, and the high word the lower one, 1.
  SendMessageA(upDown, UDM_SETRANGE, 0, MAKELONG(9, 1));
  EXPECT_EQ(SendMessageA(upDown, UDM_GETRANGE, 0, 0), MAKELONG(9, 1));
  DestroyWindow(dialog);
}

TEST(DialogControls, OwnerDrawnButtonAsksItsParentToDraw) {
  WindowTestDriver driver;
  drawn.clear();
  HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kTemplate), nullptr, drawingProc, 0);
  ASSERT_NE(dialog, nullptr);
  driver.pump();
  // Fatal, because back() on an empty vector is undefined.
  ASSERT_FALSE(drawn.empty());
  RECT client;
  GetClientRect(GetDlgItem(dialog, kOwnerDrawn), &client);
  // A client rectangle starts at 0,0, so its right and bottom are the button's full size.
  EXPECT_EQ(drawn.back().right, client.right);
  EXPECT_EQ(drawn.back().bottom, client.bottom);
  drawn.clear();
  InvalidateRect(GetDlgItem(dialog, kOwnerDrawn), nullptr, FALSE);
  driver.pump();
  // One invalidation leads to exactly one draw request.
  EXPECT_EQ(drawn.size(), 1u);
  DestroyWindow(dialog);
}

}  // namespace
