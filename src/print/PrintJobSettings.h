// The record of one print job: which pages in which order, how many on a
// sheet, how they are scaled and bound, which sheets, and how the printer is
// driven; and the functions that turn its range texts into page and sheet
// lists.  Pages are named by their labels.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class PrintDocument;

// Page options word.
enum : uint32_t {
  kPageAutoRotate = 0x1,
  kPageBorder = 0x2,
  kPageReverse = 0x4,
  kSubsetMask = 0xF0,
  kSubsetAll = 0x10,
  kSubsetOdd = 0x20,   // the 1st, 3rd ... entries
  kSubsetEven = 0x40,  // the 2nd, 4th ... entries
  kLayoutMask = 0xF00,
  kLayoutNone = 0,
  kLayoutFit = 0x100,
  kLayoutShrink = 0x200,
  kLayoutMultiple = 0x400,
  kLayoutBooklet = 0x800,
  kOrderMask = 0xF000,
  kOrderHorizontal = 0x1000,
  kOrderHorizontalReversed = 0x2000,
  kOrderVertical = 0x4000,
  kOrderVerticalReversed = 0x8000,
  kSideMask = 0xF0000,
  kSideBoth = 0x10000,
  kSideFront = 0x20000,
  kSideBack = 0x40000,
  kBindingMask = 0xF00000,
  kBindingTop = 0x100000,
  kBindingBottom = 0x200000,
  kBindingLeft = 0x400000,
  kBindingRight = 0x800000,
};

// Printer options word (low 16 bits).
enum : uint32_t {
  kPrintBitmaps = 0x1,
  kPrintPostScript = 0x2,
  kPrintPostScriptAlt = 0x4,
  kPrintLowResolution = 0x8,
  kPrintLevelMask = 0x70,
  kPrintLevel1 = 0x10,
  kPrintLevel2 = 0x20,
  kPrintLevel3 = 0x40,
  kPrintSeparations = 0x80,
  kPrintEmbedType1 = 0x100,
  kPrintEmbedTrueType = 0x200,
  kPrintEmbedCIDTrueType = 0x400,
  kPrintEmbedCIDPostScript = 0x800,
  kPrintOPI = 0x1000,
  kPrintASCIIHex = 0x2000,
  kPrintDuplex = 0x4000,
  kPrintLandscape = 0x8000,
  kPrintDefaultOptions = 3874,
};

// The most entries a page or sheet list holds, and the longest range text
// kept; longer texts are cut.
constexpr size_t kMaxPrintListEntries = 1 << 20;
constexpr size_t kMaxRangeText = 1 << 20;
// Rows and columns of a sheet lie in 1..kMaxSheetGrid.
constexpr int kMaxSheetGrid = 64;

// One print job's request to stop.  Its Printing dialog's Cancel and a
// WM_QUIT met while the job pumps messages set it; only that job reads it,
// between sheets and through the abort check of its page renders, which
// never clear it: no other render's poll can take it, and no other cancel
// stops the job.
struct PrintCancel {
  std::atomic<bool> requested{false};
  // The abort check of the job's renders; data is the PrintCancel.
  static int poll(void *data);
};

struct PrintJobSettings {
  std::string pageRange;
  std::string sheetRange;
  uint32_t pageOptions = 0;
  int32_t rows = 1;
  int32_t columns = 1;
  // Device pixels per layout unit, across and down; 1.0 until a bitmap job
  // sets them.
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  // Layout units per inch: 72 in PostScript jobs (points), 300 or 100 in
  // bitmap jobs, the preview's own in the dialog.
  float unitsPerInch = 72.0f;
  uint32_t printerOptions = 0;
  // One label per page, entry k-1 for page k.
  std::vector<std::string> pageLabels;
  PrintDocument *document = nullptr;
  int32_t orientation = 1;        // 1 portrait, 2 landscape
  bool placing = false;           // pages render for print while set
  PrintCancel *cancel = nullptr;  // the job's own; printJob makes one when null

  uint32_t layout() const { return pageOptions & kLayoutMask; }
  // PostScript passthrough is chosen by 0x2 or 0x4, but bitmaps (0x1) win.
  bool postScriptMode() const {
    return (printerOptions & kPrintBitmaps) == 0 &&
           (printerOptions & (kPrintPostScript | kPrintPostScriptAlt)) != 0;
  }
  void setPageRange(const std::string &text) { pageRange = text.substr(0, kMaxRangeText); }
  void setSheetRange(const std::string &text) { sheetRange = text.substr(0, kMaxRangeText); }
  // Rows and columns clamped to 1..kMaxSheetGrid.
  void setGrid(long rowCount, long columnCount);
};

// The document's labels, or page numbers in decimal where a page has none.
std::vector<std::string> buildPageLabels(PrintDocument *document);
// A label as the range grammar names it: between double quotes when it
// holds "-", else bare.
std::string rangeTextOfLabel(const std::string &label);

// The 1-based number of the first page whose label equals the text; 0 when
// none does.
int findPageByLabel(const PrintJobSettings &settings, const std::string &label);
// The pages to print, in print order.
std::vector<int> buildPageList(const PrintJobSettings &settings);
// The sheets the layout needs for that many pages.
int countPrintSheets(const PrintJobSettings &settings, int pageCount);
// The sheets to print, in print order, for the page list's count.
std::vector<int> buildSheetList(const PrintJobSettings &settings, int pageCount);
