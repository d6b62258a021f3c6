// Puts pages on a sheet: the layout area is divided into cells by the
// settings' layout, the pages of the sheet are chosen from the page list
// (booklet order for booklets), and each page is rotated, scaled and centred
// in its cell, then drawn as a bitmap or handed to the PostScript device.
// Units are layout units: points in PostScript jobs, 1/300 (or 1/100) inch
// in bitmap jobs, preview pixels in the dialog.
#pragma once

#include <vector>

#include "platform/gdi/WinGdi.h"
#include "print/PrintJobSettings.h"

// Rows and columns of the sheet grid: 1 x 1 for one page a sheet, the
// settings' own (1..64) for several, and for booklets two cells by the
// binding (side by side for left and right binding on portrait paper).
void getSheetGrid(const PrintJobSettings &settings, int *rows, int *columns);

// The page-list positions from first (inclusive) to last (exclusive) that
// one sheet (1-based) holds.
void getSheetPageRange(const PrintJobSettings &settings, int sheet, int count, int *first,
                       int *last);

// The booklet's slots for n pages: 1-based page-list positions, 0 for a
// blank slot; for 8 pages 1, 8, 2, 7, 3, 6, 4, 5.
std::vector<int> buildBookletOrder(int pageCount);

// The cells of a sheet in filling order; none for an order or binding value
// that builds none.  In PostScript mode rows run up the page.
std::vector<RECT> buildSheetCells(const PrintJobSettings &settings, int xOffset, int yOffset,
                                  const RECT &area);

struct SheetSlot {
  int page;  // 0 for a blank slot
  RECT cell;
  bool endsSheet;
};
// The pages of one sheet with their cells.  A page ends its sheet in a
// PostScript job when it is the sheet's last, or the slot after it is the
// sheet's last and blank, and the sheet is not the job's last (the job's
// closing page end ends that one).
std::vector<SheetSlot> layoutSheet(const PrintJobSettings &settings, int sheet, int xOffset,
                                   int yOffset, const RECT &area, const std::vector<int> &pages,
                                   bool lastSheet);

struct PagePlacement {
  int extraRotation;  // added to the page's own
  int rotation;       // the page's own plus the extra, modulo 360
  double xRes, yRes;  // layout units per inch of page
  int width, height;  // the page at that resolution, in layout units
  int centreX, centreY;
};
// How one page sits in its cell; false for a page of no size or an empty
// cell.
bool computePagePlacement(const PrintJobSettings &settings, int page, const RECT &cell,
                          PagePlacement *out);

// Draws or writes one page into its cell.
void placePage(HDC dc, int page, const RECT &cell, const PrintJobSettings &settings,
               bool endsSheet);
// Draws or writes one sheet.
void placeSheet(HDC dc, int sheet, const PrintJobSettings &settings, int xOffset, int yOffset,
                const RECT &area, const std::vector<int> &pages, bool lastSheet);
