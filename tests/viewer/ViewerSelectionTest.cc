/*
 * Selects text by rectangle, by whole document and by extending word by word, then checks the
 * selection boxes, the copied text and the painted highlight. Selection areas and boxes are in
 * page space, where y grows upwards, so a RECT's top holds the lower edge and its bottom the upper
 * one. Copied text is read back from the clipboard, which later steps of a test still find as the
 * last successful copy left it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/windows/WinClipboard.h"
#include "viewer/ViewerTestSupport.h"
#include "platform/testing/PlatformTesting.h"

namespace {

using viewertest::textDocument;
using viewertest::ViewerFixture;

// The clipboard's UTF-16 text as ASCII (other characters as '?').
std::string clipboardText() {
  // The first call, without a buffer, only asks for the size in bytes; the second must deliver
  // exactly that many, or the text counts as empty.
  size_t n = TVV_ReadClipboard(CF_UNICODETEXT, nullptr, 0);
  std::string bytes(n, '\0');
  if (!n || TVV_ReadClipboard(CF_UNICODETEXT, bytes.data(), n) != n) return "";
  std::string out;
  for (size_t i = 0; i + 1 < n; i += 2) {
    // Joins two bytes, low one first: 0x48 and 0x00 give 'H'. The unsigned casts keep a byte above
    // 0x7F from being sign-extended into the other half.
    uint16_t c = static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8);
    if (!c) break;
    out += c < 128 ? static_cast<char>(c) : '?';
  }
  return out;
}

// Logs the wParam of each progress message into the vector whose address is in the window's user
// data. That address must be set before the copy starts, and the vector must outlive the messages.
LRESULT __stdcall countingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  static_cast<void>(w);
  static_cast<void>(lp);
  if (m == WM_USER + 100) {
    auto *log = reinterpret_cast<std::vector<WPARAM> *>(GetWindowLongPtrA(w, GWLP_USERDATA));
    log->push_back(wp);
  }
  return DefWindowProcA(w, m, wp, lp);
}

TEST(ViewerSelection, SelectAllCopiesEveryPageWithProgress) {
  ViewerFixture f(500, 500);
  ASSERT_NE(f.open(textDocument({"BT /F1 12 Tf 72 700 Td (Hello World) Tj ET",
                                 "BT /F1 12 Tf 72 700 Td (Second page) Tj ET"})),
            0);
  f.send(WM_USER + 21, 0x35);
  f.send(WM_USER + 5, 1, 72);
  EXPECT_EQ(f.send(WM_USER + 9), 0);
  EXPECT_EQ(f.send(WM_USER + 10, 1), 1);
  // -1 stands for every page. The rectangles of a page are made only when it is painted, so the
  // per-page counts are checked after the pump.
  EXPECT_EQ(f.entry()->selectionPage, -1);
  f.driver().pump();
  // Page 1 was painted and so selected; page 2 is below the window.
  EXPECT_GT(f.entry()->pageLayout[0].selCount, 0);
  EXPECT_EQ(f.entry()->pageLayout[1].selCount, 0);
  EXPECT_EQ(f.send(WM_USER + 9), 1);

  WNDCLASSA wc = {};
  wc.lpfnWndProc = countingProc;
  wc.lpszClassName = "SelectionProgress";
  RegisterClassA(&wc);
  HWND progress = CreateWindowExA(0, "SelectionProgress", "", 0, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
  std::vector<WPARAM> steps;
  SetWindowLongPtrA(progress, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&steps));
  LRESULT bytes = f.send(WM_USER + 11, WM_USER + 100, reinterpret_cast<LPARAM>(progress));
  std::string text = clipboardText();
  EXPECT_NE(text.find("Hello World"), std::string::npos) << text;
  EXPECT_NE(text.find("Second page"), std::string::npos) << text;
  // For a selection of the whole document the returned count leaves out the two-byte terminator
  // that the clipboard data includes.
  EXPECT_EQ(bytes, static_cast<LRESULT>(TVV_ReadClipboard(CF_UNICODETEXT, nullptr, 0)) - 2);
  // One message for each page copied, then 0 for the end.
  std::vector<WPARAM> wantSteps = {1, 2, 0};
  EXPECT_EQ(steps, wantSteps);
  DestroyWindow(progress);

  // Clearing leaves nothing selected; copying then leaves the clipboard.
  EXPECT_EQ(f.send(WM_USER + 10, 0), 1);
  EXPECT_EQ(f.send(WM_USER + 9), 0);
  EXPECT_EQ(f.send(WM_USER + 11), 0);
  EXPECT_EQ(clipboardText(), text);
}

TEST(ViewerSelection, RectangleSelectionBoxesTextAndBuffers) {
  ViewerFixture f(700, 900);
  ASSERT_NE(
      f.open(textDocument({"BT /F1 20 Tf 72 700 Td (Hello World) Tj 0 -40 Td (Other) Tj ET"})), 0);
  f.send(WM_USER + 5, 1, 72);
  f.driver().pump();
  // The first baseline, at 700, lies between 690 and 730; the second, 40 points lower at 660, does
  // not.
  RECT area = {60, 690, 300, 730};  // page space: the first line only
  EXPECT_EQ(f.send(WM_USER + 29, 1, reinterpret_cast<LPARAM>(&area)), 0);
  EXPECT_EQ(f.entry()->pageLayout[0].selCount, 1);
  RECT box;
  EXPECT_EQ(f.send(WM_USER + 28, 0, reinterpret_cast<LPARAM>(&box)), 1);
  EXPECT_GE(box.left, 70);
  EXPECT_LE(box.left, 74);
  EXPECT_GT(box.right, 150);
  EXPECT_GT(box.top, 690);
  EXPECT_LT(box.bottom, 730);

  char buffer[64];
  LRESULT n = f.send(WM_USER + 31, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
  ASSERT_GT(n, 10);
  EXPECT_EQ(buffer[0], 'H');  // UTF-16 little-endian
  EXPECT_EQ(buffer[2], 'e');
  char small[4];
  memset(small, 'x', sizeof small);
  // Four bytes hold one UTF-16 character and its terminator. The buffer was filled with 'x', so a
  // zero in the last byte shows that the terminator was written in full.
  EXPECT_EQ(f.send(WM_USER + 31, sizeof small, reinterpret_cast<LPARAM>(small)), 4);
  EXPECT_EQ(small[0], 'H');
  EXPECT_EQ(small[3], 0);
  SetLastError(0);
  EXPECT_EQ(f.send(WM_USER + 31, 0, reinterpret_cast<LPARAM>(small)), 0);
  EXPECT_EQ(GetLastError(), 87u);

  LRESULT copied = f.send(WM_USER + 11);
  EXPECT_EQ(clipboardText().rfind("Hello World", 0), 0u) << clipboardText();
  EXPECT_EQ(clipboardText().find("Other"), std::string::npos);
  // The count takes the terminator in for a page selection.
  EXPECT_EQ(copied, static_cast<LRESULT>(TVV_ReadClipboard(CF_UNICODETEXT, nullptr, 0)));
  // A clipboard that cannot be opened fails the copy.
  platformFailClipboardOpens(1);
  EXPECT_EQ(f.send(WM_USER + 11), -1);
  struct Bad {
    WPARAM page;
    bool null;
    DWORD error;
  } bad[] = {{1, true, 87}, {2, false, 7005}, {0, false, 7005}};
  // The document has one page, so both 2 and 0 are out of range. The last error is cleared each
  // time so that a code from the previous case cannot pass.
  for (const Bad &b : bad) {
    SetLastError(0);
    EXPECT_EQ(f.send(WM_USER + 29, b.page, b.null ? 0 : reinterpret_cast<LPARAM>(&area)), -1);
    EXPECT_EQ(GetLastError(), b.error);
  }
}

TEST(ViewerSelection, HighlightShowsOnceHoweverOftenThePageIsPainted) {
  ViewerFixture f(700, 900);
  ASSERT_NE(f.open(textDocument({"BT /F1 20 Tf 72 700 Td (Hello World) Tj ET"})), 0);
  f.send(WM_USER + 5, 1, 72);
  f.driver().pump();
  Surface plain = WindowTestDriver::captureClient(f.viewer());
  RECT area = {60, 690, 300, 730};
  f.send(WM_USER + 29, 1, reinterpret_cast<LPARAM>(&area));
  // Repaints the whole window without erasing it. A highlight that was applied on top of the one
  // already there would make the second capture differ from the first.
  InvalidateRect(f.viewer(), nullptr, FALSE);
  f.driver().pump();
  Surface once = WindowTestDriver::captureClient(f.viewer());
  InvalidateRect(f.viewer(), nullptr, FALSE);
  f.driver().pump();
  Surface twice = WindowTestDriver::captureClient(f.viewer());
  int changed = 0, differ = 0;
  for (int y = 0; y < once.height(); ++y)
    for (int x = 0; x < once.width(); ++x) {
      changed += once.pixel(x, y) != plain.pixel(x, y);
      differ += once.pixel(x, y) != twice.pixel(x, y);
    }
  // Without this check the test would also pass if no highlight were drawn at all.
  EXPECT_GT(changed, 100);
  EXPECT_EQ(differ, 0);
}

TEST(ViewerSelection, ExtendByWordsGrowsTheSelectionAlongItsLine) {
  ViewerFixture f(700, 900);
  // "three" starts about 148 points in and ends about 193 (Helvetica 20).
  ASSERT_NE(f.open(textDocument({"BT /F1 20 Tf 72 700 Td (one two three four five) Tj ET"})), 0);
  f.send(WM_USER + 5, 1, 72);
  EXPECT_EQ(f.send(WM_USER + 32, 0, 1), 0);  // no selection yet
  // Covers only the middle of "three", from 160 to 180, yet the selection takes the whole word,
  // from 148 to 193.
  RECT area = {160, 702, 180, 708};
  f.send(WM_USER + 29, 1, reinterpret_cast<LPARAM>(&area));
  RECT word = {0, 0, 0, 0};
  ASSERT_EQ(f.send(WM_USER + 28, 0, reinterpret_cast<LPARAM>(&word)), 1);
  EXPECT_NEAR(word.left, 148, 3);
  EXPECT_NEAR(word.right, 193, 3);
  // One word each side, merged into the line's one rectangle.
  EXPECT_EQ(f.send(WM_USER + 32, 0, 1), 1);
  RECT wider = {0, 0, 0, 0};
  f.send(WM_USER + 28, 0, reinterpret_cast<LPARAM>(&wider));
  EXPECT_NEAR(wider.left, 111, 3);   // "two"
  EXPECT_NEAR(wider.right, 233, 3);  // "four"
  EXPECT_NEAR(wider.top, word.top, 1);
  // More words than the line has stop at its ends.
  EXPECT_EQ(f.send(WM_USER + 32, 0, 50), 1);
  f.send(WM_USER + 28, 0, reinterpret_cast<LPARAM>(&wider));
  // 72 is where the line starts, so the left edge has stopped at "one".
  EXPECT_NEAR(wider.left, 72, 2);
  f.close();
  EXPECT_EQ(f.send(WM_USER + 32, 0, 1), -1);
  EXPECT_EQ(GetLastError(), 7004u);
}

TEST(ViewerSelection, ShowSelectionGoesToItsPageAndScrollsItIntoView) {
  ViewerFixture f(400, 300);
  ASSERT_NE(f.open(textDocument({"BT /F1 20 Tf 300 400 Td (Low) Tj ET", "BT ET", "BT ET"})), 0);
  f.send(WM_USER + 5, 3, 144);
  RECT area = {290, 390, 400, 430};
  f.send(WM_USER + 29, 1, reinterpret_cast<LPARAM>(&area));
  // The wParam names a page that may stay in view if it is already shown; with 0 the viewer goes
  // to the selection's own page.
  EXPECT_EQ(f.send(WM_USER + 30, 3), 0);  // page 3 is shown: it stays
  EXPECT_EQ(f.entry()->firstPage, 3);
  EXPECT_EQ(f.send(WM_USER + 30, 0), 0);
  EXPECT_EQ(f.entry()->firstPage, 1);
  // The selection's top-left corner is at the client area's top-left.
  RECT box = {0, 0, 0, 0};
  f.send(WM_USER + 28, 0, reinterpret_cast<LPARAM>(&box));
  // With y growing upwards, the upper left corner is left and bottom. The message below turns it
  // into client pixels in place, which should give about 0, 0.
  POINT corner = {box.left, box.bottom};
  f.send(WM_USER + 14, 1, reinterpret_cast<LPARAM>(&corner));
  EXPECT_NEAR(corner.x, 0, 2);
  EXPECT_NEAR(corner.y, 0, 2);
}

}  // namespace
