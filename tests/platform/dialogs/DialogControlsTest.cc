/*
 * Exercises the dialog layer's drop-down list, owner-drawn button and up-down control through
 * window messages and simulated input. Each test creates a modeless dialog from the same template,
 * acts on one or two of its controls, checks the results and destroys the dialog. Two dialog
 * procedures record what the controls send to their parent in vectors that outlive a single test.
 * A test that reads such a vector therefore clears it first, and pumps the message loop wherever
 * it depends on painting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialogs/WinDialog.h"
#include "support/WindowTestDriver.h"

namespace {

// The Print dialog's resource serves as the template: it has drop-down
// lists, an up-down control and an owner-drawn button.
const int kTemplate = 907;
const int kList = 1012;
const int kUpDown = 1008;
const int kOwnerDrawn = 1158;
const int kBuddy = 1131;  // the field before the up-down control

// Item rectangles from the draw requests, oldest first. The first test also runs drawingProc and
// may leave entries here without reading them.
std::vector<RECT> drawn;

// The DRAWITEMSTRUCT belongs to the sender and is good only during the message, so the rectangle
// is copied out. The expectations are non-fatal: a mismatch fails the test but still records the
// request.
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
  // TRUE for WM_INITDIALOG leaves the initial focus to the dialog manager; FALSE for the rest asks
  // for default handling.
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
  // A null string must be refused with CB_ERR rather than added as an empty item.
  EXPECT_EQ(SendMessageA(list, CB_ADDSTRING, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(list, CB_SETCURSEL, 1, 0), 1);
  char text[16] = "";
  GetWindowTextA(list, text, sizeof text);
  EXPECT_STREQ(text, "Two");
  // The length leaves out the terminator, so "Three" gives 5.
  EXPECT_EQ(SendMessageA(list, CB_GETLBTEXTLEN, 2, 0), 5);
  SendMessageA(list, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Three");
  // Starting at -1 searches from the first item. The match covers the whole string but ignores
  // case, so "three" finds index 2.
  EXPECT_EQ(SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>("three")),
            2);
  // Out of range: no selection, and no text.
  EXPECT_EQ(SendMessageA(list, CB_SETCURSEL, 3, 0), CB_ERR);
  // The failed call also drops the earlier selection of index 1, which is why the window text is
  // empty below.
  EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(list, CB_GETLBTEXT, 7, reinterpret_cast<LPARAM>(text)), CB_ERR);
  EXPECT_EQ(GetWindowTextA(list, text, sizeof text), 0);
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 0);

  HWND upDown = GetDlgItem(dialog, kUpDown);
  // The low word is the upper limit and the high word the lower one, so this sets 1 to 9.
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
  // A client rectangle starts at 0, 0, so right and bottom are the button's full width and height.
  EXPECT_EQ(drawn.back().right, client.right);
  EXPECT_EQ(drawn.back().bottom, client.bottom);
  drawn.clear();
  InvalidateRect(GetDlgItem(dialog, kOwnerDrawn), nullptr, FALSE);
  driver.pump();
  // One invalidation must lead to exactly one request; the clear above drops those from the first
  // painting.
  EXPECT_EQ(drawn.size(), 1u);
  DestroyWindow(dialog);
}

std::vector<std::pair<int, int>> commands;  // control id, notification code

INT_PTR __stdcall loggingProc(HWND, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND) commands.push_back({LOWORD(wParam), HIWORD(wParam)});
  return message == WM_INITDIALOG;
}

// Measures the whole window, so an open drop-down list counts towards the height.
int heightOf(HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  return r.bottom - r.top;
}

TEST(DialogControls, DropDownListOpensChoosesAndCloses) {
  WindowTestDriver driver;
  HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kTemplate), nullptr, loggingProc, 0);
  ASSERT_NE(dialog, nullptr);
  HWND list = GetDlgItem(dialog, kList);
  for (const char *item : {"One", "Two", "Three"})
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendMessageA(list, CB_SETCURSEL, 0, 0);
  driver.pump();
  // Closed, the list keeps its field's height, short of the template's.
  const int field = heightOf(list);
  // Integer arithmetic: 780 / 8 gives 97, so the field must be at most 96 pixels high.
  EXPECT_LT(field, 60 * 13 / 8);
  // A click opens it over the controls below, on top of them; a click on
  // the third item chooses it and closes the list.
  driver.mouse(list, WM_LBUTTONDOWN, 10, 5);
  driver.mouse(list, WM_LBUTTONUP, 10, 5);
  const int open = heightOf(list);
  // Fatal, because the row height below is worked out from this difference.
  ASSERT_GT(open, field + 20);
  EXPECT_EQ(GetCapture(), list);
  driver.pump();
  RECT below = WindowTestDriver::placeIn(list, dialog);
  // Cuts the field off the top of the rectangle, so that only ink in the dropped part is counted.
  below.top += field;
  EXPECT_GT(WindowTestDriver::inkIn(WindowTestDriver::captureShown(dialog), below), 40);
  // Two pixels go to the border, the rest to three equal rows. With field 21 and open 62, a row is
  // (62 - 21 - 2) / 3 = 13, and the click lands at 21 + 1 + 26 + 6 = 54, the middle of the third
  // row.
  const int row = (open - field - 2) / 3;
  commands.clear();
  driver.mouse(list, WM_LBUTTONDOWN, 10, field + 1 + 2 * row + row / 2);
  driver.mouse(list, WM_LBUTTONUP, 10, field + 1 + 2 * row + row / 2);
  EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 2);
  // Comparing the whole vector also proves that nothing else was reported between the press and
  // the close.
  EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{kList, CBN_SELCHANGE}}));
  EXPECT_EQ(heightOf(list), field);
  EXPECT_EQ(GetCapture(), nullptr);
  // Closed, the arrows choose; F4 opens, the arrows move in the open list
  // and Return chooses; a click outside closes without a choice.
  commands.clear();
  driver.key(list, VK_UP);
  EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 1);
  driver.key(list, VK_F4);
  EXPECT_EQ(heightOf(list), open);
  driver.key(list, VK_DOWN);
  driver.key(list, VK_RETURN);
  EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 2);
  // One entry is for the Up key on the closed list, the other for the choice made in the open one;
  // F4 adds none.
  EXPECT_EQ(commands,
            (std::vector<std::pair<int, int>>{{kList, CBN_SELCHANGE}, {kList, CBN_SELCHANGE}}));
  driver.key(list, VK_F4);
  // Negative coordinates lie above and to the left of the list, outside both the field and the
  // rows.
  driver.mouse(list, WM_LBUTTONDOWN, -30, -30);
  EXPECT_EQ(heightOf(list), field);
  EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 2);
  // The field shows the chosen item's text (dark while the list has not the
  // focus).
  SetFocus(GetDlgItem(dialog, 1013));
  driver.pump();
  EXPECT_GT(WindowTestDriver::inkIn(WindowTestDriver::captureShown(dialog),
                                    WindowTestDriver::placeIn(list, dialog)),
            20);
  DestroyWindow(dialog);
}

TEST(DialogControls, UpDownArrowsStepTheBuddyFieldWithinTheRange) {
  WindowTestDriver driver;
  HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kTemplate), nullptr, loggingProc, 0);
  ASSERT_NE(dialog, nullptr);
  HWND arrows = GetDlgItem(dialog, kUpDown);
  SendMessageA(arrows, UDM_SETRANGE, 0, MAKELONG(3, 1));
  SetDlgItemTextA(dialog, kBuddy, "1");
  RECT r;
  GetClientRect(arrows, &r);
  // Presses two pixels inside the top edge for up, or two inside the bottom edge for down, to stay
  // clear of the middle where the arrows meet.
  auto click = [&](bool up) {
    int y = up ? 2 : r.bottom - 2;
    driver.mouse(arrows, WM_LBUTTONDOWN, 3, y);
    driver.mouse(arrows, WM_LBUTTONUP, 3, y);
  };
  auto shown = [&] {
    char text[16];
    GetDlgItemTextA(dialog, kBuddy, text, sizeof text);
    return std::string(text);
  };
  // Drops anything logged while the dialog was created and the field was filled.
  commands.clear();
  click(true);
  EXPECT_EQ(shown(), "2");
  // The notification carries the buddy field's id, not the up-down control's.
  EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{kBuddy, EN_CHANGE}}));
  click(true);
  click(true);  // the range ends at 3
  EXPECT_EQ(shown(), "3");
  SetDlgItemTextA(dialog, kBuddy, "2");  // typed into the field
  // From 2, the first click reaches the lower limit of 1 and the second must leave it there.
  click(false);
  click(false);
  EXPECT_EQ(shown(), "1");
  // The high word of the result flags an error, so a plain 1 means both position 1 and success.
  EXPECT_EQ(SendMessageA(arrows, UDM_GETPOS, 0, 0), 1);
  DestroyWindow(dialog);
}

}  // namespace
