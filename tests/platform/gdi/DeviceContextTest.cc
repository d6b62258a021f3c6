/*
 * Draws through GDI calls into a device context laid over an in-memory Surface, then reads the
 * surface's pixels directly, so drawing is checked without trusting GetPixel. Surface pixels are
 * 0xRRGGBB while colours passed to GDI come from RGB(), which keeps red in the low byte. Most
 * expected counts follow from rectangles whose right and bottom edges are exclusive. Pens,
 * brushes, bitmaps and regions are handles the tests own: they are taken out of the DC before
 * being deleted.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/GdiObjects.h"

namespace {

// A 16 x 16 surface DC filled with a known colour for each case.
class SurfaceDC : public ::testing::Test {
 protected:
  // Runs before each test, so the background is 0x101010 and the DC has its default objects,
  // origin and clip.
  void SetUp() override {
    surface_.resize(16, 16, 0x101010);
    dc_ = platformCreateSurfaceDC(&surface_, 96, 96);
    ASSERT_NE(dc_, nullptr);
  }
  void TearDown() override { DeleteDC(dc_); }
  uint32_t at(int x, int y) const { return surface_.pixel(x, y); }
  // Scans the whole surface, so an expected count also catches stray pixels drawn outside the
  // shape.
  int count(uint32_t p) const {
    int n = 0;
    for (int y = 0; y < surface_.height(); ++y)
      for (int x = 0; x < surface_.width(); ++x) n += surface_.pixel(x, y) == p;
    return n;
  }

  // The DC draws into this object by address. TearDown deletes the DC while the surface still
  // exists.
  Surface surface_;
  HDC dc_ = nullptr;
};

TEST_F(SurfaceDC, PatBltModes) {
  HBRUSH brush = CreateSolidBrush(RGB(0x33, 0x66, 0xFF));
  SelectObject(dc_, brush);
  // The inverting modes depend on the background: 0x3366FF ^ 0x101010 is 0x2376EF, and 0x101010
  // with its bits flipped is 0xEFEFEF.
  struct Case {
    DWORD rop;
    uint32_t want;
  } cases[] = {{PATCOPY, 0x3366FF},
               {PATINVERT, 0x3366FF ^ 0x101010},
               {DSTINVERT, 0xEFEFEF},
               {WHITENESS, 0xFFFFFF},
               {BLACKNESS, 0x000000}};
  for (const Case &c : cases) {
    // Resizing to the same size refills the surface, so a case does not see the pixels of the one
    // before it. The DC stays usable across it.
    surface_.resize(16, 16, 0x101010);
    // Covers x 2 to 5 and y 3 to 7, which is 4 x 5 = 20 pixels.
    EXPECT_TRUE(PatBlt(dc_, 2, 3, 4, 5, c.rop));
    EXPECT_EQ(at(2, 3), c.want) << std::hex << c.rop;
    EXPECT_EQ(at(5, 7), c.want);
    EXPECT_EQ(at(6, 7), 0x101010u);  // right edge exclusive
    EXPECT_EQ(at(5, 8), 0x101010u);
    EXPECT_EQ(count(c.want), 20);
  }
  // SRCCOPY needs a source, which PatBlt does not have.
  EXPECT_FALSE(PatBlt(dc_, 0, 0, 1, 1, SRCCOPY));
  // Selecting a stock brush releases the test's own brush from the DC, so that it can be deleted.
  SelectObject(dc_, GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_FALSE(DeleteObject(brush));
}

TEST_F(SurfaceDC, XorShapesUndoThemselves) {
  RECT r = {1, 1, 9, 7};
  const Surface before = surface_;
  InvertRect(dc_, &r);
  // The rectangle is 8 wide and 6 high, and 8 x 6 = 48.
  EXPECT_EQ(count(0xEFEFEF), 48);
  InvertRect(dc_, &r);
  DrawFocusRect(dc_, &r);
  // The second InvertRect has restored the background, so these pixels come from the focus
  // rectangle alone. Its outline is 8 + 8 + 4 + 4 = 24 pixels long.
  int dotted = count(0xEFEFEF);
  EXPECT_GT(dotted, 0);
  EXPECT_LT(dotted, 24);  // every other pixel of the 24-pixel outline
  DrawFocusRect(dc_, &r);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(at(x, y), before.pixel(x, y));
}

TEST_F(SurfaceDC, RectangleLinesAndPixels) {
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HBRUSH fill = CreateSolidBrush(RGB(0, 0, 255));
  SelectObject(dc_, pen);
  SelectObject(dc_, fill);
  Rectangle(dc_, 2, 2, 6, 5);
  EXPECT_EQ(at(2, 2), 0xFF0000u);
  EXPECT_EQ(at(5, 4), 0xFF0000u);
  EXPECT_EQ(at(3, 3), 0x0000FFu);
  EXPECT_EQ(at(6, 5), 0x101010u);
  // The shape is 4 x 3 = 12 pixels: the one-pixel outline takes 10 and leaves 2 for the brush.
  EXPECT_EQ(count(0xFF0000), 10);
  EXPECT_EQ(count(0x0000FF), 2);
  // Lines leave out their end point.
  MoveToEx(dc_, 0, 10, nullptr);
  LineTo(dc_, 8, 10);
  EXPECT_EQ(at(0, 10), 0xFF0000u);
  EXPECT_EQ(at(7, 10), 0xFF0000u);
  EXPECT_EQ(at(8, 10), 0x101010u);
  MoveToEx(dc_, 12, 0, nullptr);
  LineTo(dc_, 12, 4);
  EXPECT_EQ(at(12, 3), 0xFF0000u);
  EXPECT_EQ(at(12, 4), 0x101010u);
  EXPECT_EQ(SetPixel(dc_, 15, 15, RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(dc_, 15, 15), RGB(1, 2, 3));
  // x = 16 is just past the surface, and GetPixel answers CLR_INVALID there.
  EXPECT_EQ(GetPixel(dc_, 16, 0), 0xFFFFFFFFu);
  SelectObject(dc_, GetStockObject(BLACK_PEN));
  SelectObject(dc_, GetStockObject(WHITE_BRUSH));
  DeleteObject(pen);
  DeleteObject(fill);
}

TEST_F(SurfaceDC, ClipRegionsViewportAndSavedStates) {
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RECT all = {0, 0, 16, 16};
  // The returned number is the depth of the saved state, 1 for the first.
  int saved = SaveDC(dc_);
  EXPECT_EQ(saved, 1);
  SetViewportOrgEx(dc_, 4, 4, nullptr);
  // Logical (0, 0, 4, 4) is device (4, 4, 8, 8); exclude its centre.
  IntersectClipRect(dc_, 0, 0, 4, 4);
  ExcludeClipRect(dc_, 1, 1, 3, 3);
  RECT box;
  // The box is in logical units, hence 0 to 4 although the device area starts at 4. Cutting out
  // the centre leaves the bounds alone but makes the region complex.
  EXPECT_EQ(GetClipBox(dc_, &box), COMPLEXREGION);
  RECT wantBox = {0, 0, 4, 4};
  EXPECT_TRUE(EqualRect(&box, &wantBox));
  // With the origin at (4, 4) this is device (0, 0, 16, 16), the whole surface, so the clip alone
  // limits the fill: 4 x 4 less the 2 x 2 centre is 12 pixels.
  RECT logicalAll = {-4, -4, 12, 12};
  FillRect(dc_, &logicalAll, white);
  EXPECT_EQ(count(0xFFFFFF), 12);
  EXPECT_EQ(at(4, 4), 0xFFFFFFu);
  EXPECT_EQ(at(5, 5), 0x101010u);
  // -1 names the most recent saved state. It brings back both the origin and the clip and uses the
  // state up, so the same call fails below.
  ASSERT_TRUE(RestoreDC(dc_, -1));
  POINT org;
  GetViewportOrgEx(dc_, &org);
  EXPECT_EQ(org.x, 0);
  EXPECT_EQ(GetClipBox(dc_, &box), SIMPLEREGION);
  EXPECT_TRUE(EqualRect(&box, &all));
  EXPECT_FALSE(RestoreDC(dc_, -1));

  // A selected region clips in device coordinates, whatever the origin.
  HRGN a = CreateRectRgn(0, 0, 2, 2), b = CreateRectRgn(10, 10, 12, 12);
  // The destination may also be a source. The two separate 2 x 2 squares add up to 8 pixels.
  EXPECT_EQ(CombineRgn(a, a, b, RGN_OR), COMPLEXREGION);
  // Were the region taken as logical, this origin would move it off the surface and the fill below
  // would paint nothing.
  SetViewportOrgEx(dc_, 100, 100, nullptr);
  SelectClipRgn(dc_, a);
  SetViewportOrgEx(dc_, 0, 0, nullptr);
  // Wipes the 12 white pixels of the first half, which would otherwise be counted again.
  surface_.resize(16, 16, 0x101010);
  FillRect(dc_, &all, white);
  EXPECT_EQ(count(0xFFFFFF), 8);
  // A null region removes the clip before the region handles are deleted.
  SelectClipRgn(dc_, nullptr);
  DeleteObject(a);
  DeleteObject(b);
}

TEST_F(SurfaceDC, DibsAndBlits) {
  // A 3 x 2 24-bit DIB, bottom-up: the first row in memory is the bottom.
  std::vector<uint8_t> bits = {1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0,
                               10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
  BITMAPINFO info = {};
  info.bmiHeader = {40, 3, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  EXPECT_EQ(SetDIBitsToDevice(dc_, 5, 5, 3, 2, 0, 0, 0, 2, bits.data(), &info, DIB_RGB_COLORS), 2);
  // Pixels are stored blue, green, red, so bytes 1, 2, 3 read as 0x030201. Rows are 9 bytes padded
  // to 12, which puts the top row at byte 12.
  EXPECT_EQ(at(5, 6), 0x030201u);  // bottom row
  EXPECT_EQ(at(5, 5), 0x0C0B0Au);  // top row
  EXPECT_EQ(at(7, 5), 0x121110u);
  info.bmiHeader.biHeight = -2;  // top-down: the first row is the top
  // Source (1, 1) is the second pixel of the second row in memory, bytes 13, 14, 15. Two pixels
  // are copied, so x = 2 keeps the background.
  SetDIBitsToDevice(dc_, 0, 0, 2, 1, 1, 1, 0, 2, bits.data(), &info, DIB_RGB_COLORS);
  EXPECT_EQ(at(0, 0), 0x0F0E0Du);
  EXPECT_EQ(at(1, 0), 0x121110u);
  EXPECT_EQ(at(2, 0), 0x101010u);

  HDC mem = CreateCompatibleDC(dc_);
  HBITMAP bm = CreateCompatibleBitmap(dc_, 4, 4);
  ASSERT_NE(bm, nullptr);
  SelectObject(mem, bm);
  EXPECT_FALSE(DeleteObject(bm));  // selected into a DC
  EXPECT_TRUE(BitBlt(mem, 0, 0, 4, 4, dc_, 4, 4, SRCCOPY));
  // Memory pixel (1, 2) came from device (5, 6), the DIB's bottom-left pixel.
  EXPECT_EQ(platformBitmapSurface(bm)->pixel(1, 2), 0x030201u);
  // Doubling turns memory pixel (1, 2) into the block x 10 to 11, y 12 to 13.
  EXPECT_TRUE(StretchBlt(dc_, 8, 8, 8, 8, mem, 0, 0, 4, 4, SRCCOPY));
  EXPECT_EQ(at(10, 12), 0x030201u);
  EXPECT_EQ(at(11, 13), 0x030201u);
  EXPECT_EQ(GetDeviceCaps(mem, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(dc_, HORZRES), 16);
  EXPECT_TRUE(GetDeviceCaps(dc_, RASTERCAPS) & RC_STRETCHBLT);
  // Deleting the memory DC lets go of the bitmap, so the deletion refused above now succeeds.
  DeleteDC(mem);
  EXPECT_TRUE(DeleteObject(bm));
}

// Two 10 x 10 squares overlap in 5 x 5. So AND is 25, OR is 100 + 100 - 25 = 175, XOR is 175 - 25
// = 150, DIFF is 100 - 25 = 75, and COPY takes the first square whole.
TEST(Regions, CombineTable) {
  struct Case {
    int mode;
    int kind;
    long long area;
  } cases[] = {{RGN_AND, SIMPLEREGION, 25},
               {RGN_OR, COMPLEXREGION, 175},
               {RGN_XOR, COMPLEXREGION, 150},
               {RGN_DIFF, COMPLEXREGION, 75},
               {RGN_COPY, SIMPLEREGION, 100}};
  for (const Case &c : cases) {
    // CombineRgn writes into an existing region, so the destination starts as an empty one.
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15),
         d = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.kind) << c.mode;
    EXPECT_EQ(platformRegionOf(d)->area(), c.area) << c.mode;
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(d);
  }
  // Left equals right, so the region has no area despite its height.
  HRGN empty = CreateRectRgn(3, 3, 3, 9);
  RECT box;
  EXPECT_EQ(GetRgnBox(empty, &box), NULLREGION);
  DeleteObject(empty);
  EXPECT_EQ(CombineRgn(nullptr, nullptr, nullptr, RGN_OR), ERROR);
}

// The text calls draw in the dialog font: "&" underlines the next letter
// and takes no room, the ink stays inside the rectangle, in the text colour.
TEST(DrawText, PrefixesUnderlineAndTheRectangleClips) {
  Surface a, b;
  a.resize(160, 40, 0xFFFFFF);
  b.resize(160, 40, 0xFFFFFF);
  HDC da = platformCreateSurfaceDC(&a, 96, 96), db = platformCreateSurfaceDC(&b, 96, 96);
  ASSERT_TRUE(da && db);
  RECT marked = {0, 0, 0, 0}, plain = {0, 0, 0, 0}, literal = {0, 0, 0, 0};
  // DT_CALCRECT measures into the rectangle without drawing, so both surfaces are still blank when
  // the comparison below starts.
  EXPECT_GT(DrawTextA(da, "Fi&nd", -1, &marked, DT_SINGLELINE | DT_CALCRECT), 8);
  DrawTextA(da, "Find", -1, &plain, DT_SINGLELINE | DT_CALCRECT);
  DrawTextA(da, "Fi&nd", -1, &literal, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
  EXPECT_EQ(marked.right, plain.right);
  EXPECT_GT(plain.right, 12);
  EXPECT_GT(literal.right, plain.right);
  SIZE size;
  ASSERT_TRUE(GetTextExtentPoint32A(da, "Find", 4, &size));
  EXPECT_EQ(size.cx, plain.right);
  // Drawn alike but for the underline: the pixels that differ are one row
  // below the baseline, under the "n" alone.
  SetTextColor(da, RGB(200, 0, 0));
  SetTextColor(db, RGB(200, 0, 0));
  RECT r = {10, 5, 150, 35};
  DrawTextA(da, "Fi&nd", -1, &r, DT_SINGLELINE);
  DrawTextA(db, "Find", -1, &r, DT_SINGLELINE);
  RECT fi = {0, 0, 0, 0}, fin = {0, 0, 0, 0};
  DrawTextA(da, "Fi", -1, &fi, DT_SINGLELINE | DT_CALCRECT);
  DrawTextA(da, "Fin", -1, &fin, DT_SINGLELINE | DT_CALCRECT);
  int differing = 0, row = -1;
  bool oneRow = true;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 160; ++x) {
      if (a.pixel(x, y) == b.pixel(x, y)) continue;
      ++differing;
      if (row >= 0 && row != y) oneRow = false;
      row = y;
      EXPECT_EQ(a.pixel(x, y), 0xC80000u);
      // The text starts at x = 10, so the "n" runs from the width of "Fi" to the width of "Fin",
      // both shifted by 10.
      EXPECT_GE(x, 10 + fi.right);
      EXPECT_LT(x, 10 + fin.right);
    }
  // The underline fills the whole advance of the letter, with no gaps.
  EXPECT_EQ(differing, fin.right - fi.right);
  EXPECT_TRUE(oneRow);
  // Ink of a long text stays inside its rectangle and is reddish.
  Surface c;
  c.resize(160, 40, 0xFFFFFF);
  HDC dc = platformCreateSurfaceDC(&c, 96, 96);
  SetTextColor(dc, RGB(200, 0, 0));
  // Only 40 pixels wide, too narrow for the text, so the clip has to cut it at x = 60.
  RECT narrow = {20, 10, 60, 30};
  DrawTextA(dc, "Match whole word only", -1, &narrow, DT_SINGLELINE);
  int ink = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 160; ++x) {
      uint32_t p = c.pixel(x, y);
      if (p == 0xFFFFFF) continue;
      ++ink;
      EXPECT_TRUE(x >= 20 && x < 60 && y >= 10 && y < 30) << x << "," << y;
      EXPECT_GE((p >> 16) & 0xFF, p & 0xFF);  // red over white stays red
    }
  EXPECT_GT(ink, 40);
  DeleteDC(da);
  DeleteDC(db);
  DeleteDC(dc);
}

}  // namespace
