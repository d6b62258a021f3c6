/*
 * Turns a sheet number and a page list into placed pages. placeSheet asks layoutSheet for the
 * slots; that pairs the cells of buildSheetCells with the range of getSheetPageRange, and both
 * take their grid from getSheetGrid, so cells and page counts agree. Each slot holding a page goes
 * to placePage, which has computePagePlacement work out rotation, resolution and centring. It then
 * either hands the page to the PostScript writer or renders it and copies the bitmap to the device
 * context.
 */
#include "print/SheetLayout.h"

#include <algorithm>
#include <utility>

#include "print/PrintDocument.h"
#include "raster/SplashBitmapInfo.h"
#include "raster/SplashRasterBitmap.h"

void getSheetGrid(const PrintJobSettings &settings, int *rows, int *columns) {
  *rows = 1;
  *columns = 1;
  switch (settings.layout()) {
    case kLayoutMultiple:
      *rows = std::clamp(settings.rows, 1, kMaxSheetGrid);
      *columns = std::clamp(settings.columns, 1, kMaxSheetGrid);
      break;
    case kLayoutBooklet: {
      const uint32_t binding = settings.pageOptions & kBindingMask;
      if (binding == kBindingTop || binding == kBindingBottom) {
        *rows = 2;
      } else {
        *columns = 2;
      }
      // Orientation 2 turns the pair of cells with the paper: left binding's 1 row by 2 columns
      // becomes 2 rows by 1 column.
      if (settings.orientation == 2) std::swap(*rows, *columns);
      break;
    }
    default:
      break;
  }
}

void getSheetPageRange(const PrintJobSettings &settings, int sheet, int count, int *first,
                       int *last) {
  int rows, columns;
  getSheetGrid(settings, &rows, &columns);
  const int64_t cells = int64_t{rows} * columns;
  // Worked out in 64 bits so that a large sheet number cannot overflow; sheets below 1 count as
  // the first. With a 2 x 2 grid and 10 pages, sheet 3 starts at 8 and ends at min(12, 10) = 10. A
  // sheet past the end gets first == last == count, an empty range.
  const int64_t start = cells * (std::max(sheet, 1) - 1);
  *first = static_cast<int>(std::min<int64_t>(start, count));
  *last = static_cast<int>(std::min<int64_t>(start + cells, count));
}

std::vector<int> buildBookletOrder(int pageCount) {
  std::vector<int> order;
  if (pageCount <= 0) return order;
  int slot = 0;
  // An odd count leaves one blank, placed beside page 1. For 5 pages the list opens with 1, 0 and
  // the loop, starting at slot 2, adds 2, 5, 3, 4.
  if (pageCount % 2 == 1) {
    order.push_back(1);
    order.push_back(0);
    slot = 2;
  }
  const int length = pageCount + (pageCount % 2);
  int high = pageCount;
  for (; slot < length; slot += 2) {
    order.push_back(slot / 2 + 1);
    order.push_back(high--);
  }
  return order;
}

std::vector<RECT> buildSheetCells(const PrintJobSettings &settings, int xOffset, int yOffset,
                                  const RECT &area) {
  int rows, columns;
  getSheetGrid(settings, &rows, &columns);
  // The division's remainder stays unused at the high end of the area: 100 units in 3 columns give
  // cells of 33 and leave 1 over.
  const int cellWidth = (area.right - area.left) / columns;
  const int cellHeight = (area.bottom - area.top) / rows;
  // PostScript's y axis points up, so the top row has the highest index there: of 3 rows,
  // rowFromTop(0) is 2. The filling orders below count from the top and serve both directions.
  const bool upward = settings.postScriptMode();
  auto cell = [&](int c, int r) {
    RECT rect;
    rect.left = xOffset + c * cellWidth;
    rect.top = yOffset + r * cellHeight;
    rect.right = rect.left + cellWidth;
    rect.bottom = rect.top + cellHeight;
    return rect;
  };
  // The row index of the k-th row from the top of the sheet.
  auto rowFromTop = [&](int k) { return upward ? rows - 1 - k : k; };
  std::vector<RECT> cells;
  auto rowsDown = [&](int c) {
    for (int k = 0; k < rows; ++k) cells.push_back(cell(c, rowFromTop(k)));
  };
  auto rowsUp = [&](int c) {
    for (int k = rows - 1; k >= 0; --k) cells.push_back(cell(c, rowFromTop(k)));
  };
  switch (settings.layout()) {
    case kLayoutNone:
    case kLayoutFit:
    case kLayoutShrink:
      cells.push_back(cell(0, 0));
      break;
    case kLayoutMultiple:
      switch (settings.pageOptions & kOrderMask) {
        case kOrderHorizontal:
          for (int k = 0; k < rows; ++k)
            for (int c = 0; c < columns; ++c) cells.push_back(cell(c, rowFromTop(k)));
          break;
        case kOrderHorizontalReversed:
          for (int k = 0; k < rows; ++k)
            for (int c = columns - 1; c >= 0; --c) cells.push_back(cell(c, rowFromTop(k)));
          break;
        case kOrderVertical:
          for (int c = 0; c < columns; ++c) rowsDown(c);
          break;
        case kOrderVerticalReversed:
          for (int c = columns - 1; c >= 0; --c) rowsDown(c);
          break;
        // An unknown order yields no cells, so layoutSheet returns no slots and the sheet stays
        // empty.
        default:
          break;
      }
      break;
    case kLayoutBooklet:
      switch (settings.pageOptions & kBindingMask) {
        case kBindingTop:
        case kBindingLeft:
          for (int c = 0; c < columns; ++c) rowsDown(c);
          break;
        // With two rows, bottom binding fills the lower cell first, the reverse of top binding.
        case kBindingBottom:
          for (int c = 0; c < columns; ++c) rowsUp(c);
          break;
        case kBindingRight:
          for (int c = columns - 1; c >= 0; --c) rowsDown(c);
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return cells;
}

std::vector<SheetSlot> layoutSheet(const PrintJobSettings &settings, int sheet, int xOffset,
                                   int yOffset, const RECT &area, const std::vector<int> &pages,
                                   bool lastSheet) {
  std::vector<SheetSlot> slots;
  const std::vector<RECT> cells = buildSheetCells(settings, xOffset, yOffset, area);
  if (cells.empty()) return slots;
  const bool booklet = settings.layout() == kLayoutBooklet;
  std::vector<int> order;
  if (booklet) order = buildBookletOrder(static_cast<int>(pages.size()));
  // Blanks count as positions in a booklet, so 5 pages make 6 positions and take 3 sheets of two
  // cells.
  const int count = static_cast<int>(booklet ? order.size() : pages.size());
  int first, last;
  getSheetPageRange(settings, sheet, count, &first, &last);
  auto pageAt = [&](int j) {
    if (!booklet) return pages[j];
    // The booklet list holds 1-based positions, hence the minus one; 0 passes through as "no
    // page".
    return order[j] ? pages[order[j] - 1] : 0;
  };
  for (int j = first; j < last && static_cast<size_t>(j - first) < cells.size(); ++j) {
    const int page = pageAt(j);
    // A blank slot is never written and so cannot end the sheet; the page before it must. With 5
    // booklet pages, sheet 1 holds page 1 and a blank, and page 1 carries the end.
    const bool ends =
        page != 0 && !lastSheet && (j == last - 1 || (j + 1 == last - 1 && pageAt(j + 1) == 0));
    slots.push_back({page, cells[j - first], ends});
  }
  return slots;
}

namespace {

// The extra quarter turns of a page whose shape (as shown) differs from its
// cell's; each is an odd number of quarters, so the shape always turns.
int extraRotationFor(bool landscapePage, int rotation) {
  static const int kLandscapeInPortrait[4] = {90, 270, 270, 90};
  static const int kPortraitInLandscape[4] = {270, 270, 270, 90};
  // Brings negative angles into range too: -90 becomes 270, index 3.
  const int index = ((rotation % 360 + 360) % 360) / 90;
  return landscapePage ? kLandscapeInPortrait[index] : kPortraitInLandscape[index];
}

}  // namespace

// Page sizes in hundredths of a point stay below this.
constexpr int32_t kMaxExactPageUnits = 1 << 28;

bool computePagePlacement(const PrintJobSettings &settings, int page, const RECT &cell,
                          PagePlacement *out) {
  PrintDocument *doc = settings.document;
  if (!doc) return false;
  const int cellWidth = cell.right - cell.left;
  const int cellHeight = cell.bottom - cell.top;
  if (cellWidth <= 0 || cellHeight <= 0) return false;
  // The page's size in hundredths of a point, so that the fit is exact for
  // sizes that are no whole number of points; whole points for pages too
  // large for that.
  int32_t w = 0, h = 0;
  double unitsPerPoint = 100;
  if (!doc->getPageSize(page, &w, &h, 72 * unitsPerPoint, 1) || w <= 0 || h <= 0 ||
      w >= kMaxExactPageUnits || h >= kMaxExactPageUnits) {
    unitsPerPoint = 1;
    if (!doc->getPageSize(page, &w, &h, 72, 1) || w <= 0 || h <= 0) return false;
  }
  int rotation = doc->getPageRotate(page);
  if (rotation < 0) rotation = 0;
  const uint32_t layout = settings.layout();
  const bool autoRotate = (settings.pageOptions & kPageAutoRotate) != 0;
  const bool centred = layout == kLayoutMultiple || layout == kLayoutBooklet || autoRotate;
  // The comparisons are strict, so a square page or a square cell never causes a turn.
  const bool turned =
      autoRotate && ((w < h && cellWidth > cellHeight) || (w > h && cellHeight > cellWidth));
  int extra = 0;
  if (turned) {
    extra = extraRotationFor(w > h, rotation);
    // The fit below must measure the page as it will lie in the cell.
    std::swap(w, h);
  }
  // The resolution, in layout units per inch, at which the page just fills the cell's width. A
  // page 612 points wide has w = 61200, so a cell of 2550 gives 2550 * 7200 / 61200 = 300.
  const double fx = cellWidth * 72.0 * unitsPerPoint / w;
  const double fy = cellHeight * 72.0 * unitsPerPoint / h;
  const double fit = std::min(fx, fy);
  double res;
  if (layout == kLayoutFit) {
    res = fit;
  } else if (layout == kLayoutShrink) {
    // The page's own size unless it is larger than the cell.
    res = std::min<double>(fit, settings.unitsPerInch);
  } else if (centred) {
    res = fit;
  } else if (w > h && cellHeight > cellWidth) {
    // The shapes differ but the page is not turned: its shorter side is matched to the cell's
    // shorter side. A 792 x 612 point page in a 2550 x 3300 cell gets 2550 * 7200 / 61200 = 300,
    // where the plain fit would give about 232.
    res = cellWidth * 72.0 * unitsPerPoint / h;
  } else if (w < h && cellWidth > cellHeight) {
    res = cellHeight * 72.0 * unitsPerPoint / w;
  } else {
    res = fit;
  }
  if (!(res > 0)) return false;
  if (!doc->getPageSize(page, &w, &h, res, 1) || w <= 0 || h <= 0) return false;
  // getPageSize answers for the unturned page, so the sides are swapped again at the final
  // resolution.
  if (turned) std::swap(w, h);
  out->extraRotation = extra;
  // The PostScript writer takes this total, while renderPage is given only the extra turn.
  out->rotation = (extra + rotation) % 360;
  out->xRes = res;
  out->yRes = res;
  out->width = w;
  out->height = h;
  out->centreX = centred ? (cellWidth - w) / 2 : 0;
  out->centreY = centred ? (cellHeight - h) / 2 : 0;
  return true;
}

void placePage(HDC dc, int page, const RECT &cell, const PrintJobSettings &settings,
               bool endsSheet) {
  PrintDocument *doc = settings.document;
  PagePlacement placed;
  if (!doc || !computePagePlacement(settings, page, cell, &placed)) return;
  // The PostScript writer gets the cell and the centring offsets unscaled, and the device context
  // is not touched.
  if (settings.postScriptMode()) {
    doc->writePSPage(page, placed.rotation, static_cast<float>(placed.xRes),
                     static_cast<float>(placed.yRes), cell.left, cell.top, cell.right, cell.bottom,
                     placed.centreX, placed.centreY, endsSheet ? 1 : 0);
    return;
  }
  const int left = static_cast<int>((placed.centreX + cell.left) * settings.scaleX);
  const int top = static_cast<int>((placed.centreY + cell.top) * settings.scaleY);
  const int right = left + static_cast<int>(placed.width * settings.scaleX);
  const int bottom = top + static_cast<int>(placed.height * settings.scaleY);
  {
    // Held from rendering until the copy is done, so that no other holder of this lock can render
    // between renderPage and the reading of the bitmap.
    RecursiveLockGuard hold(*doc->getLock());
    doc->renderPage(page, 0, 0, placed.width, placed.height, placed.extraRotation, placed.xRes,
                    placed.yRes, settings.placing ? 2 : 1, PrintCancel::poll, settings.cancel);
    SplashRasterBitmap *bitmap = doc->getBitmap(0);
    if (bitmap && bitmap->width > 0 && bitmap->height > 0) {
      BITMAPINFO info = splashBitmapInfo(*bitmap);
      // Saved so that this page's clip does not carry over to the next page on the same device
      // context.
      const int saved = SaveDC(dc);
      IntersectClipRect(dc, left + 1, top + 1, right - 2, bottom - 2);
      // A device that cannot stretch bitmaps gets no image, only the border if one is set.
      if (GetDeviceCaps(dc, RASTERCAPS) & RC_STRETCHBLT) {
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP image =
            CreateDIBitmap(dc, &info.bmiHeader, CBM_INIT, bitmap->data, &info, DIB_RGB_COLORS);
        if (memory && image) {
          HGDIOBJ old = SelectObject(memory, image);
          StretchBlt(dc, left, top, right - left, bottom - top, memory, 0, 0, bitmap->width,
                     bitmap->height, SRCCOPY);
          if (old) SelectObject(memory, old);
        }
        // The memory DC goes first: a bitmap still selected into a DC is not
        // deleted, and every sheet's bitmap would stay until the job ends.
        if (memory) DeleteDC(memory);
        if (image) DeleteObject(image);
      }
      RestoreDC(dc, saved);
    }
  }
  // Must follow RestoreDC: a clip rectangle excludes its right and bottom edges, and those are
  // exactly where two of the border's sides lie.
  if (settings.pageOptions & kPageBorder) {
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x40, 0x40, 0x40));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, left + 1, top + 1, nullptr);
    LineTo(dc, right - 2, top + 1);
    LineTo(dc, right - 2, bottom - 2);
    LineTo(dc, left + 1, bottom - 2);
    LineTo(dc, left + 1, top + 1);
    SelectObject(dc, old);
    DeleteObject(pen);
  }
}

void placeSheet(HDC dc, int sheet, const PrintJobSettings &settings, int xOffset, int yOffset,
                const RECT &area, const std::vector<int> &pages, bool lastSheet) {
  for (const SheetSlot &slot :
       layoutSheet(settings, sheet, xOffset, yOffset, area, pages, lastSheet)) {
    // Blank slots draw nothing, not even a border.
    if (slot.page) placePage(dc, slot.page, slot.cell, settings, slot.endsSheet);
  }
}
